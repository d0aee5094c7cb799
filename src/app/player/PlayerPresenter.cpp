#include "app/player/PlayerPresenter.hpp"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QTimer>

#include "app/player/PlayerWindow.hpp"
#include "app/player/PlayerWindowController.hpp"
#include "base/FreeMemory.hpp"
#include "ui/diagnostics/PerfLog.hpp"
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
// A window being prepared that has not drawn the card by then is kept as it is.
constexpr int kPreparationLimit = 5000;  // milliseconds
// The frames with the card that end a preparation: the first may have been drawn before the card's
// image was decoded.
constexpr int kFramesWithCard = 2;

}  // namespace

struct PlayerPresenter::Preparation {
    std::unique_ptr<PlayerWindow> window;
    Qt::WindowFlags flags;
    QPointer<QQuickItem> card;
    QMetaObject::Connection frames;
    bool cardShown = false;
    int framesWithCard = 0;
    QTimer limit;
    ui::PerfLog::Clock::time_point started = ui::PerfLog::Clock::now();
};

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

void PlayerPresenter::prepareWindow(const QUrl& card, const QVariantMap& properties) {
    if (m_preparing || m_controller || m_keptWindow || QGuiApplication::platformName() != u"xcb") return;
    auto preparation = std::make_unique<Preparation>();
    auto window = std::make_unique<PlayerWindow>();
    preparation->flags = window->flags();
    // Out of the window manager's hands (no taskbar entry, no placement, no focus) and of the
    // pointer's; Qt draws a window once the server has mapped it, wherever it lies.
    window->setFlags(preparation->flags | Qt::BypassWindowManagerHint | Qt::WindowTransparentForInput |
                     Qt::WindowDoesNotAcceptFocus);
    QRect frame = PlayerWindowController::initialFrame(m_preferences.get()).toRect();
    frame.moveTo(-2 * frame.width() - 64, -2 * frame.height() - 64);
    window->setGeometry(frame);

    QQmlComponent component(&m_engine, card);
    QObject* made = component.isReady() ? component.createWithInitialProperties(properties) : nullptr;
    auto* item = qobject_cast<QQuickItem*>(made);
    if (!item) {
        delete made;
        return;
    }
    // Made now, put in the window after its first frame: that frame, which the main thread waits
    // for, only makes the context and clears it; the card's first drawing holds no one but the
    // window's render thread.
    item->setParent(window->contentItem());
    item->setSize(frame.size());
    preparation->card = item;

    PlayerWindow& shown = *window;
    preparation->window = std::move(window);
    m_preparing = std::move(preparation);
    // Swaps are told on the render thread; the window (on the main thread) receives them queued.
    m_preparing->frames = QObject::connect(&shown, &QQuickWindow::frameSwapped, &shown, [this] {
        Preparation* p = m_preparing.get();
        if (!p) return;
        if (!p->cardShown) {
            p->cardShown = true;
            if (p->card) p->card->setParentItem(p->window->contentItem());
            return;
        }
        if (++p->framesWithCard >= kFramesWithCard) endPreparation();
    });
    m_preparing->limit.setSingleShot(true);
    // Ended from the event loop, not inside the timer's own signal: the timer goes with it.
    m_preparing->limit.callOnTimeout(&shown, [this, window = &shown] {
        QMetaObject::invokeMethod(
            window, [this] { endPreparation(); }, Qt::QueuedConnection);
    });
    m_preparing->limit.start(kPreparationLimit);
    shown.show();
}

void PlayerPresenter::endPreparation() {
    std::unique_ptr<Preparation> preparation = std::move(m_preparing);
    if (!preparation) return;
    PlayerWindow& window = *preparation->window;
    QObject::disconnect(preparation->frames);
    delete preparation->card.data();
    window.hide();
    window.setFlags(preparation->flags);
    ui::PerfLog::record("player.window.prepared", ui::PerfLog::seconds(preparation->started));
    m_keptWindow = std::move(preparation->window);
}

void PlayerPresenter::present(PlayerRequest request) {
    endPreparation();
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
    // Shown from the event loop's next turn: the main thread waits for a shown window's first
    // frame, and making the session and the views before it is a wait of its own, not part of it.
    QTimer::singleShot(0, controller, [made] {
        if (!made || made->isClosed() || !made->hasWindow()) return;
        PlayerWindow& shown = made->window();
        ui::bringToFront(shown);
        if (made->shouldOpenFullScreen && !shown.isFullScreen()) {
            made->shouldOpenFullScreen = false;
            shown.toggleFullScreen();
        }
    });
}

void PlayerPresenter::retire(PlayerWindowController* controller) {
    if (!controller) return;
    controller->onWindowClosed = nullptr;
    if (auto window = controller->releaseWindow()) m_keptWindow = std::move(window);
    m_retired.emplace_back(controller);
    controller->deleteLater();
}

void PlayerPresenter::shutdown() {
    endPreparation();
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
