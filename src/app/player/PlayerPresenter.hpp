#pragma once
// The one entry that turns a player request into a running session in the one player window: the
// first request opens the window (in full screen, once), a later one replaces the running session
// in the same window, and closing the window ends the session and lets the next request open the
// window again. The closed window is kept, hidden, with its scene and OpenGL context, so a later
// play makes no window and compiles no shader again. Playback and the command-line harness call it.
//
// Main thread only. `shared()` lives for the whole process and takes the application's
// environment and QML engine; tests make their own over fakes.

#include <functional>
#include <memory>
#include <vector>

#include <QPointer>

#include "app/player/PlayerPresenting.hpp"
#include "app/player/PlayerSession.hpp"
#include "app/player/PlayerWindow.hpp"

class QQmlEngine;
class QWindow;

namespace pellora::app {

class PlayerWindowController;

class PlayerPresenter final : public PlayerPresenting {
public:
    // The windows are made in `engine`, which outlives the presenter; `environment` is asked once
    // per session; `preferences` keep the window's frame (may be null).
    PlayerPresenter(QQmlEngine& engine, std::function<PlayerEnvironment()> environment,
                    std::shared_ptr<base::Preferences> preferences);
    ~PlayerPresenter() override;
    PlayerPresenter(const PlayerPresenter&) = delete;
    PlayerPresenter& operator=(const PlayerPresenter&) = delete;

    // The application's presenter, over libmpv, the standard preferences and the session bus, in
    // the application's QML engine. The program installs it once, before anything presents.
    static void installShared(QQmlEngine& engine);
    static PlayerPresenter& shared();

    void present(PlayerRequest request) override;

    // Called with the player window each time a request opens it (a new one or the kept one), so
    // the program can give it the application's keys.
    std::function<void(QWindow*)> onWindowMade;

    // The open window's controller; none when no player window is open.
    PlayerWindowController* controller() const;
    // The closed window kept for the next play; none while a window is open or before the first.
    PlayerWindow* keptWindow() const { return m_keptWindow.get(); }
    // Closes the open window as the user would, and lets go of every window (before the
    // application quits).
    void shutdown();

private:
    void retire(PlayerWindowController* controller);

    std::function<PlayerEnvironment()> m_environment;
    std::shared_ptr<base::Preferences> m_preferences;
    QQmlEngine& m_engine;
    QPointer<PlayerWindowController> m_controller;
    // Closed windows wait here for the event loop to delete them (a window can't go inside its own
    // close handling); the presenter deletes what is left when it shuts down.
    std::vector<QPointer<PlayerWindowController>> m_retired;
    std::unique_ptr<PlayerWindow> m_keptWindow;
};

}  // namespace pellora::app
