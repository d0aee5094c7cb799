#pragma once
// Owns the player window and drives it for the session it shows: hosts the session's root view
// (and swaps it when a new request reuses the window), sizes the window on first open (or to the
// frame kept in the preference `SettingKeys::playerWindowFrame`) and again to the video's aspect
// ratio, keeps that ratio while the user resizes, fades the window's own buttons with the player
// controls, hides the pointer with them, mirrors full screen into the session, and closes the
// session when the window closes.
//
// Main thread only. Owned by the player presenter. The callbacks it installs into the session hold
// it weakly, and the window's handlers hold the session weakly.

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <qqmlintegration.h>
#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QRectF>
#include <QUrl>

#include "app/player/PlayerWindowButtons.hpp"
#include "base/Preferences.hpp"

class QQmlEngine;

namespace pellora::app {

class PlayerSession;
class PlayerWindow;

class PlayerWindowController final : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the player presenter")

public:
    // `preferences` keep the window's frame between runs; may be null. `window` is a closed player
    // window to show the session in again; without one a new window is made.
    PlayerWindowController(std::shared_ptr<PlayerSession> session, QQmlEngine& engine,
                           std::shared_ptr<base::Preferences> preferences,
                           std::unique_ptr<PlayerWindow> window = nullptr);
    ~PlayerWindowController() override;

    // The QML files the window's views are made from: compiled ahead, the first Play makes them
    // as fast as every later one.
    static std::vector<QUrl> viewUrls();

    PlayerWindow& window() const { return *m_window; }
    // False once the window has been handed over.
    bool hasWindow() const { return m_window != nullptr; }
    // Hands the closed window over for the next play, with nothing of this controller left in it
    // (its chrome hidden, its handlers gone); the controller then drives no window. None when the
    // window was handed over already.
    std::unique_ptr<PlayerWindow> releaseWindow();
    const std::shared_ptr<PlayerSession>& session() const { return m_session; }
    // The view the window shows for its session; none once the window has closed.
    QQuickItem* rootView() const { return m_rootView; }

    // Shows `session`'s root view in place of the current one (which is released later, with the
    // session it showed, so a view may replace itself from one of its own handlers).
    void showRootView(const std::shared_ptr<PlayerSession>& session);
    // Makes `session` the one the window shows and drives. The previous session is released, not
    // closed: closing it is the presenter's job.
    void bind(std::shared_ptr<PlayerSession> session);
    void setTrafficLights(bool visible, bool animated);
    // Adopts the video's aspect ratio and, outside full screen, fits the frame to it.
    void fitToVideo(double width, double height);
    // The frame kept from the last run when it still lies on a screen, else the first frame for
    // the primary screen.
    QRectF initialFrame() const { return initialFrame(m_preferences.get()); }
    // The same for the frame kept in `preferences` (may be null).
    static QRectF initialFrame(const base::Preferences* preferences);

    // Called last when the window has closed; the presenter installs it.
    std::function<void()> onWindowClosed;
    // A new window goes to full screen the first time it is shown; the presenter clears it.
    bool shouldOpenFullScreen = true;

    // The window's own close, minimise and full-screen buttons are shown (they fade with the
    // controls); `buttonsAnimated` says whether the change is to be animated.
    bool buttonsVisible() const { return m_buttons.buttonsVisible(); }
    bool buttonsAnimated() const { return m_buttons.buttonsAnimated(); }
    bool isFullScreen() const;
    bool isClosed() const { return m_closed; }

    // What the window's own buttons and edges do.
    void closeWindow();
    void minimise();
    void toggleFullScreen();
    // `edges` is a Qt::Edges value.
    void startResize(int edges);

private:
    void windowClosing();
    void windowStateChanged();
    void sizeChanged();
    void frameChanged();
    void saveFrame();
    QQuickItem* createItem(const QString& file, const QVariantMap& properties);
    void releaseRootView();

    QQmlEngine& m_engine;
    std::shared_ptr<base::Preferences> m_preferences;
    std::unique_ptr<PlayerWindow> m_window;
    std::shared_ptr<PlayerSession> m_session;
    QPointer<QQuickItem> m_rootView;
    std::shared_ptr<PlayerSession> m_rootSession;
    // What the chrome shows and asks for.
    PlayerWindowButtons m_buttons;
    QPointer<QQuickItem> m_chrome;
    bool m_closed = false;
    bool m_cursorHidden = false;
    std::optional<double> m_aspect;
    bool m_adjusting = false;
    bool m_wasFullScreen = false;
    bool m_leftFullScreen = false;
    QSizeF m_lastSize;
    QRectF m_windowedFrame;
};

}  // namespace pellora::app
