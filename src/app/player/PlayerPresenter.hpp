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
#include <QUrl>
#include <QVariantMap>

#include "app/player/PlayerPresenting.hpp"
#include "app/player/PlayerSession.hpp"
#include "app/player/PlayerWindow.hpp"

class QQmlEngine;
class QQuickItem;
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
    // Makes the window the first play opens ahead of it, where nobody sees it: out of the screens'
    // area and out of the window manager's hands, it draws one empty frame, then `card` (made in
    // the engine with `properties`) until a frame of it is on the window; then it is hidden and
    // kept as a closed window is. The first play thus shows a window whose OpenGL context is made
    // and has drawn the card, as every later play does, instead of holding the main thread while a
    // new context draws its first frames. Only on X11 (elsewhere a shown window cannot be kept out
    // of sight) and only before any window exists; a play asked for meanwhile takes the window as
    // it is.
    void prepareWindow(const QUrl& card, const QVariantMap& properties);
    // Whether a window is being prepared.
    bool isPreparingWindow() const { return m_preparing != nullptr; }

    // The closed window kept for the next play; none while a window is open or before the first.
    PlayerWindow* keptWindow() const { return m_keptWindow.get(); }
    // Closes the open window as the user would, and lets go of every window (before the
    // application quits).
    void shutdown();

private:
    struct Preparation;

    void retire(PlayerWindowController* controller);
    // Ends the preparation: the card goes, the window is hidden, given back its flags and kept.
    void endPreparation();

    std::function<PlayerEnvironment()> m_environment;
    std::shared_ptr<base::Preferences> m_preferences;
    QQmlEngine& m_engine;
    QPointer<PlayerWindowController> m_controller;
    // Closed windows wait here for the event loop to delete them (a window can't go inside its own
    // close handling); the presenter deletes what is left when it shuts down.
    std::vector<QPointer<PlayerWindowController>> m_retired;
    std::unique_ptr<PlayerWindow> m_keptWindow;
    std::unique_ptr<Preparation> m_preparing;
};

}  // namespace pellora::app
