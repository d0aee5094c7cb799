#include "app/player/PlayerWindowController.hpp"

#include <charconv>
#include <cmath>
#include <string>
#include <utility>

#include <QGuiApplication>
#include <QKeyEvent>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QScreen>

#include "app/player/PlayerSession.hpp"
#include "app/player/PlayerWindow.hpp"
#include "app/player/PlayerWindowGeometry.hpp"
#include "base/SettingKeys.hpp"
#include "ui/diagnostics/FirstFrameMark.hpp"
#include "ui/diagnostics/PerfLog.hpp"
#include "ui/window/FinishIncubations.hpp"

namespace pellora::app {

namespace {

constexpr const char* kChromeFile = "PlayerWindowChrome.qml";
constexpr const char* kRootViewFile = "PlayerRootView.qml";

QUrl viewUrl(const QString& file) { return QUrl(QStringLiteral("qrc:/Pellora/App/player/") + file); }

std::string frameText(const QRect& frame) {
    return std::to_string(frame.x()) + ' ' + std::to_string(frame.y()) + ' ' + std::to_string(frame.width()) + ' ' +
           std::to_string(frame.height());
}

// "x y width height" in whole numbers, as `frameText` writes it.
std::optional<QRect> parseFrame(const std::string& text) {
    int values[4];
    const char* p = text.data();
    const char* end = text.data() + text.size();
    for (int& value : values) {
        while (p < end && *p == ' ') ++p;
        const auto [next, error] = std::from_chars(p, end, value);
        if (error != std::errc()) return std::nullopt;
        p = next;
    }
    if (p != end) return std::nullopt;
    return QRect(values[0], values[1], values[2], values[3]);
}

}  // namespace

PlayerWindowController::PlayerWindowController(std::shared_ptr<PlayerSession> session, QQmlEngine& engine,
                                               std::shared_ptr<base::Preferences> preferences,
                                               std::unique_ptr<PlayerWindow> window)
    : m_engine(engine),
      m_preferences(std::move(preferences)),
      m_window(window ? std::move(window) : std::make_unique<PlayerWindow>()) {
    // A new window's first frame is the card: what the viewer sees from the moment the window is
    // there, never a black window waiting for its views.
    m_aspect = geometry::kDefaultAspect;
    // A window kept from an earlier play opens as a new one would.
    m_window->setWindowStates(Qt::WindowNoState);
    m_window->setMinimumSize(
        QSize(static_cast<int>(geometry::kMinimumWidth), static_cast<int>(geometry::kMinimumHeight)));
    const QRect frame = initialFrame().toRect();
    m_window->setGeometry(frame);
    m_windowedFrame = frame;
    m_lastSize = frame.size();

    m_window->closeHandler = [this] { windowClosing(); };
    m_buttons.setFullScreen(isFullScreen());
    connect(&m_buttons, &PlayerWindowButtons::closeRequested, this, [this] { closeWindow(); });
    connect(&m_buttons, &PlayerWindowButtons::minimiseRequested, this, [this] { minimise(); });
    connect(&m_buttons, &PlayerWindowButtons::fullScreenToggleRequested, this, [this] { toggleFullScreen(); });
    connect(&m_buttons, &PlayerWindowButtons::resizeRequested, this, [this](int edges) { startResize(edges); });
    connect(m_window.get(), &QWindow::windowStateChanged, this, [this] { windowStateChanged(); });
    connect(m_window.get(), &QWindow::widthChanged, this, [this] { sizeChanged(); });
    connect(m_window.get(), &QWindow::heightChanged, this, [this] { sizeChanged(); });
    connect(m_window.get(), &QWindow::xChanged, this, [this] { frameChanged(); });
    connect(m_window.get(), &QWindow::yChanged, this, [this] { frameChanged(); });
    connect(m_window.get(), &QWindow::activeChanged, this, [this] {
        if (m_window->isActive() && m_session && !m_closed) m_session->showControls(true);
    });

    // What the views make a piece at a time between frames needs the engine's incubation
    // controller: the main window's, or with the player alone this window's.
    if (m_engine.incubationController() == nullptr) m_engine.setIncubationController(m_window->incubationController());

    // The start of playing as the log shows it: the window's views made, then its first frame.
    const auto viewsStarted = ui::PerfLog::Clock::now();
    showRootView(session);
    m_chrome =
        createItem(QLatin1String(kChromeFile), {{QStringLiteral("controller"), QVariant::fromValue(&m_buttons)}});
    if (m_chrome) m_chrome->setZ(1);
    ui::PerfLog::record("player.window.views", ui::PerfLog::seconds(viewsStarted));
    ui::markFirstFrame(*m_window, "player.window.firstFrame");
    bind(std::move(session));
}

std::unique_ptr<PlayerWindow> PlayerWindowController::releaseWindow() {
    if (!m_window) return nullptr;
    QObject::disconnect(m_window.get(), nullptr, this, nullptr);
    m_window->closeHandler = nullptr;
    m_window->keyHandler = nullptr;
    m_window->activityHandler = nullptr;
    m_window->menuOpen = nullptr;
    m_window->unsetCursor();
    // The chrome may be running the handler that closed the window: it goes with the controller.
    if (QQuickItem* chrome = m_chrome.data()) {
        chrome->setVisible(false);
        chrome->setParentItem(nullptr);
    }
    releaseRootView();
    return std::move(m_window);
}

PlayerWindowController::~PlayerWindowController() {
    // The views go before the window whose scene holds them, and before the sessions they show,
    // never halfway made.
    if (m_rootView) ui::finishIncubations(m_engine);
    delete m_chrome.data();
    delete m_rootView.data();
    m_window.reset();
}

std::vector<QUrl> PlayerWindowController::viewUrls() {
    return {viewUrl(QLatin1String(kChromeFile)), viewUrl(QLatin1String(kRootViewFile))};
}

QQuickItem* PlayerWindowController::createItem(const QString& file, const QVariantMap& properties) {
    QQmlComponent component(&m_engine, viewUrl(file));
    // (Qt 6.4 crashes creating a component that failed to load.)
    QObject* object = component.isReady() ? component.createWithInitialProperties(properties) : nullptr;
    auto* item = qobject_cast<QQuickItem*>(object);
    if (!item) {
        qWarning("The player's %s couldn't be shown: %s", qPrintable(file), qPrintable(component.errorString()));
        delete object;
        return nullptr;
    }
    item->setParent(m_window->contentItem());
    item->setParentItem(m_window->contentItem());
    return item;
}

void PlayerWindowController::showRootView(const std::shared_ptr<PlayerSession>& session) {
    releaseRootView();
    if (!session) return;
    QQmlEngine::setObjectOwnership(session.get(), QQmlEngine::CppOwnership);
    m_rootSession = session;
    m_rootView =
        createItem(QLatin1String(kRootViewFile), {{QStringLiteral("session"), QVariant::fromValue(session.get())}});
}

void PlayerWindowController::releaseRootView() {
    if (QQuickItem* old = m_rootView.data()) {
        // A view that goes while its transport is still being made is finished first (see
        // FinishIncubations): seldom more than the first moments of a play.
        ui::finishIncubations(m_engine);
        old->setVisible(false);
        old->setParentItem(nullptr);
        // The view may be running one of its own handlers (an episode chosen in the strip asks for
        // the next request): it goes once that has returned, and its session stays until then.
        connect(old, &QObject::destroyed, [keep = m_rootSession] {});
        old->deleteLater();
    }
    m_rootView = nullptr;
    m_rootSession.reset();
}

void PlayerWindowController::bind(std::shared_ptr<PlayerSession> session) {
    m_session = std::move(session);
    if (!m_session) return;
    const QPointer<PlayerWindowController> self(this);
    m_session->toggleFullScreenHandler = [self] {
        if (self && self->m_window) self->m_window->toggleFullScreen();
    };
    m_session->requestCloseHandler = [self] {
        if (self && self->m_window) self->m_window->close();
    };
    m_session->controlsVisibilityChanged = [self](bool visible) {
        if (!self || !self->m_window) return;
        self->setTrafficLights(visible, true);
        if (!visible && !self->m_cursorHidden) {
            self->m_window->setCursor(Qt::BlankCursor);
            self->m_cursorHidden = true;
        }
    };
    m_session->videoSizeKnown = [self](QSizeF size) {
        if (self && self->m_window) self->fitToVideo(size.width(), size.height());
    };
    m_session->setFullScreen(isFullScreen());

    const std::weak_ptr<PlayerSession> weak = m_session;
    m_window->keyHandler = [weak](QKeyEvent* event) {
        auto s = weak.lock();
        return s && s->handleKey(event->key(), event->modifiers(), event->text());
    };
    m_window->menuOpen = [weak] {
        auto s = weak.lock();
        return s && s->menuDepth() > 0;
    };
    m_window->activityHandler = [weak, self] {
        if (self && self->m_cursorHidden) {
            self->m_window->unsetCursor();
            self->m_cursorHidden = false;
        }
        if (auto s = weak.lock()) s->showControls(true);
    };
    m_window->setTitle(m_session->title());
    setTrafficLights(true, false);
}

void PlayerWindowController::setTrafficLights(bool visible, bool animated) { m_buttons.setButtons(visible, animated); }

bool PlayerWindowController::isFullScreen() const { return m_window && m_window->isFullScreen(); }

void PlayerWindowController::fitToVideo(double width, double height) {
    const auto aspect = geometry::videoAspect(width, height);
    if (!aspect) return;
    m_aspect = aspect;
    if (isFullScreen()) return;
    QScreen* screen = m_window->screen() ? m_window->screen() : QGuiApplication::primaryScreen();
    const QRectF area = screen ? QRectF(screen->availableGeometry()) : QRectF(m_window->geometry());
    const QRectF frame = geometry::fittedFrame(*aspect, QRectF(m_window->geometry()), area);
    m_adjusting = true;
    // A tall video may fit only below the smallest size the user can drag to.
    m_window->setMinimumSize(QSize(static_cast<int>(std::min(geometry::kMinimumWidth, frame.width())),
                                   static_cast<int>(std::min(geometry::kMinimumHeight, frame.height()))));
    m_window->setGeometry(frame.toRect());
    m_adjusting = false;
    m_lastSize = frame.size();
}

QRectF PlayerWindowController::initialFrame(const base::Preferences* preferences) {
    if (preferences) {
        if (const auto text = preferences->value(base::SettingKeys::playerWindowFrame)) {
            if (const auto saved = parseFrame(*text);
                saved && saved->width() >= geometry::kMinimumWidth && saved->height() >= geometry::kMinimumHeight) {
                for (const QScreen* screen : QGuiApplication::screens()) {
                    if (screen->availableGeometry().intersects(*saved)) return QRectF(*saved);
                }
            }
        }
    }
    const QScreen* screen = QGuiApplication::primaryScreen();
    return geometry::initialContentRect(screen ? std::optional<QRectF>(screen->availableGeometry()) : std::nullopt);
}

void PlayerWindowController::sizeChanged() {
    const QSizeF size = m_window->size();
    // The size this controller set itself (window systems report it later), and the frame full
    // screen gives back, are kept as they are.
    const bool restored = std::exchange(m_leftFullScreen, false) || m_wasFullScreen;
    if (m_adjusting || restored || size == m_lastSize || !m_aspect || m_window->visibility() == QWindow::FullScreen ||
        m_window->visibility() == QWindow::Maximized) {
        m_lastSize = size;
        frameChanged();
        return;
    }
    // Qt has no content aspect ratio of its own: a size the user drags to is brought back to it.
    const QSizeF constrained = geometry::constrainedToAspect(size, m_lastSize, *m_aspect);
    m_lastSize = constrained;
    if (std::abs(constrained.width() - size.width()) >= 1 || std::abs(constrained.height() - size.height()) >= 1) {
        m_adjusting = true;
        m_window->resize(constrained.toSize());
        m_adjusting = false;
    }
    frameChanged();
}

void PlayerWindowController::frameChanged() {
    if (m_window->visibility() == QWindow::Windowed) m_windowedFrame = m_window->geometry();
}

void PlayerWindowController::windowStateChanged() {
    const bool fullScreen = isFullScreen();
    // The frame full screen gives back may come before this or after it.
    if (m_wasFullScreen && !fullScreen && m_window->size() != m_lastSize) m_leftFullScreen = true;
    m_wasFullScreen = fullScreen;
    if (m_session && !m_closed) m_session->setFullScreen(fullScreen);
    m_buttons.setFullScreen(fullScreen);
}

void PlayerWindowController::saveFrame() {
    if (!m_preferences || !m_windowedFrame.isValid()) return;
    m_preferences->set(base::SettingKeys::playerWindowFrame, frameText(m_windowedFrame.toRect()));
}

void PlayerWindowController::windowClosing() {
    if (m_closed) return;
    m_closed = true;
    saveFrame();
    if (m_cursorHidden) {
        m_window->unsetCursor();
        m_cursorHidden = false;
    }
    m_window->keyHandler = nullptr;
    m_window->activityHandler = nullptr;
    m_window->menuOpen = nullptr;
    if (auto session = m_session) session->close(true);
    releaseRootView();
    if (onWindowClosed) {
        auto closed = onWindowClosed;
        closed();
    }
}

void PlayerWindowController::closeWindow() {
    if (!m_window) return;
    m_window->close();
    // A window that was never shown gets no close event; it closes all the same.
    if (!m_closed) windowClosing();
}

void PlayerWindowController::minimise() {
    if (m_window) m_window->showMinimized();
}

void PlayerWindowController::toggleFullScreen() {
    if (m_window) m_window->toggleFullScreen();
}

void PlayerWindowController::startResize(int edges) {
    if (m_window) m_window->startSystemResize(Qt::Edges(edges));
}

}  // namespace pellora::app
