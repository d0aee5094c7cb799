#include "app/player/PlayerPresenter.hpp"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QQmlEngine>
#include <QTimer>

#include "app/player/PlayerWindow.hpp"
#include "app/player/PlayerWindowController.hpp"
#include "base/FreeMemory.hpp"
#include "ui/window/BringToFront.hpp"

namespace pellora::app {

PlayerPresenter::PlayerPresenter(QQmlEngine& engine, std::function<PlayerEnvironment()> environment,
                                 std::shared_ptr<base::Preferences> preferences)
    : m_environment(std::move(environment)), m_preferences(std::move(preferences)), m_engine(engine) {}

PlayerPresenter::~PlayerPresenter() { shutdown(); }

namespace {

// Never destroyed: it must not outlive the application object in a static destructor. Its window
// goes when the application is about to quit, before the engine does.
PlayerPresenter* sharedPresenter = nullptr;

constexpr int kReturnMemoryDelay = 2000;  // milliseconds

}  // namespace

void PlayerPresenter::installShared(QQmlEngine& engine) {
    if (sharedPresenter) qFatal("The application's player presenter is installed once.");
    sharedPresenter = new PlayerPresenter(
        engine, [] { return PlayerEnvironment::standard(); }, base::Preferences::standard());
    QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit,
                     [p = sharedPresenter] { p->shutdown(); });
}

PlayerPresenter& PlayerPresenter::shared() {
    if (!sharedPresenter) qFatal("The application's player presenter is used before the program installed it.");
    return *sharedPresenter;
}

PlayerWindowController* PlayerPresenter::controller() const { return m_controller.data(); }

void PlayerPresenter::present(PlayerRequest request) {
    // The session starts resolving and loading before it is on screen.
    auto session = PlayerSession::create(std::move(request), m_environment());
    if (auto* controller = m_controller.data()) {
        auto previous = controller->session();
        controller->showRootView(session);
        controller->bind(session);
        // After the new session has started: the old one reports its last position, never its
        // close, and its Now Playing release can no longer touch the new session's.
        if (previous) previous->close(false);
        return;
    }
    auto* controller = new PlayerWindowController(session, m_engine, m_preferences, std::move(m_keptWindow));
    const QPointer<PlayerWindowController> made(controller);
    controller->onWindowClosed = [this, made] {
        if (m_controller == made) {
            m_controller = nullptr;
        }
        retire(made.data());
        // What the play freed (libmpv's decoders and cache, the video's frames) goes back to the
        // system once the views have gone and the render thread has let go of its textures.
        QTimer::singleShot(kReturnMemoryDelay, QCoreApplication::instance(),
                           [] { base::returnFreeMemoryInBackground(); });
    };
    m_controller = controller;
    PlayerWindow& window = controller->window();
    if (onWindowMade) onWindowMade(&window);
    ui::bringToFront(window);
    if (controller->shouldOpenFullScreen && !window.isFullScreen()) {
        controller->shouldOpenFullScreen = false;
        window.toggleFullScreen();
    }
}

void PlayerPresenter::retire(PlayerWindowController* controller) {
    if (!controller) return;
    controller->onWindowClosed = nullptr;
    if (auto window = controller->releaseWindow()) m_keptWindow = std::move(window);
    m_retired.emplace_back(controller);
    controller->deleteLater();
}

void PlayerPresenter::shutdown() {
    if (auto* controller = m_controller.data()) controller->closeWindow();
    if (auto* controller = m_controller.data()) {
        // A window that refused to close goes all the same.
        m_controller = nullptr;
        retire(controller);
    }
    for (auto& retired : m_retired) delete retired.data();
    m_retired.clear();
    m_keptWindow.reset();
}

}  // namespace pellora::app
