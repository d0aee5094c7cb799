#pragma once
// The application's lasting objects and the order in which they go at quit. The main-thread
// context is made first, then the QML engine, the model (with its services) and what the windows
// reach (the shell's context and the menu commands). `quit` takes them down so that no task
// outlives what it uses: what the views are still making is finished, then the windows and the
// engine go, then the shell, then the player's engines; then every worker pool of the process, so
// no decode or background job still runs; then the main thread's pending work and parked waits,
// while the services they refer to still exist; then the model and its services. The program and
// the quit test share it. Main thread only.

#include <memory>

#include "ui/MainExecutor.hpp"

class QQmlEngine;

namespace pellora::app {

class AppCommands;
class AppContext;
class AppModel;

class AppLifetime {
public:
    // After the QGuiApplication.
    AppLifetime();
    // Quits when quit() has not run.
    ~AppLifetime();
    AppLifetime(const AppLifetime&) = delete;
    AppLifetime& operator=(const AppLifetime&) = delete;

    void setEngine(std::unique_ptr<QQmlEngine> engine);
    QQmlEngine* engine() const { return m_engine.get(); }
    void setModel(std::unique_ptr<AppModel> model);
    AppModel* model() const { return m_model.get(); }
    // Either may be null: the command-line player has commands and no shell.
    void setShell(std::unique_ptr<AppContext> context, std::unique_ptr<AppCommands> commands);
    AppContext* context() const { return m_context.get(); }
    AppCommands* commands() const { return m_commands.get(); }

    // After the event loop has returned; once.
    void quit();

private:
    ui::MainContext m_mainContext;
    std::unique_ptr<QQmlEngine> m_engine;
    std::unique_ptr<AppModel> m_model;
    std::unique_ptr<AppContext> m_context;
    std::unique_ptr<AppCommands> m_commands;
    bool m_quit = false;
};

}  // namespace pellora::app
