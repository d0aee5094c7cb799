/*
 * Filters the window's events before the scene gets them. A key press goes through the open-menu
 * test, plain Escape, the focused control's claim and the installed key handler, in that order;
 * what none of them consumes goes on to QQuickWindow. Pointer moves are reported and passed on,
 * while a close ends here with the window hidden.
 */
#include "app/player/PlayerWindow.hpp"

#include <QKeyEvent>
#include <QQuickItem>

#include "ui/design/Tokens.hpp"
#include "ui/window/FramePacing.hpp"

namespace pellora::app {

PlayerWindow::PlayerWindow(QWindow* parent) : QQuickWindow(parent) {
    setFlags(Qt::Window | Qt::FramelessWindowHint);
    setColor(QColor::fromRgba(ui::tokens::color::mediaBackground));
    new ui::FramePacing(*this);
}

void PlayerWindow::toggleFullScreen() {
    if (isFullScreen()) {
        showNormal();
    } else {
        showFullScreen();
    }
}

bool PlayerWindow::event(QEvent* event) {
    switch (event->type()) {
        case QEvent::KeyPress: {
            auto* key = static_cast<QKeyEvent*>(event);
            if (handleKeyPress(key)) return true;
            // Moving the focus brings the controls back, as the mouse does, so the focused one shows.
            if ((key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) && activityHandler) activityHandler();
            break;
        }
        case QEvent::MouseMove:
            if (activityHandler) activityHandler();
            break;
        case QEvent::Close:
            // Runs before the window is hidden, so the handler still finds it in its last shown
            // state.
            if (closeHandler) closeHandler();
            // Accepted, so that the application's quit (which asks every shown window to close)
            // goes on, but handled here: QWindow's own handling would destroy the platform window.
            event->accept();
            hide();
            return true;
        default:
            break;
    }
    return QQuickWindow::event(event);
}

namespace {

// The keypad modifier is left out, so Enter on the keypad still counts as a plain key.
constexpr auto kModifiers = Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier;

}  // namespace

bool PlayerWindow::belongsToFocusedControl(const QKeyEvent* event) const {
    const int key = event->key();
    if ((event->modifiers() & kModifiers) || (key != Qt::Key_Space && key != Qt::Key_Return && key != Qt::Key_Enter))
        return false;
    const QQuickItem* focused = activeFocusItem();
    // The content item can hold the focus when no control does, so it does not count as one.
    return focused && focused != contentItem() && focused->activeFocusOnTab() && focused->isEnabled() &&
           focused->isVisible();
}

bool PlayerWindow::handleKeyPress(QKeyEvent* event) {
    // Tested before Escape, which would otherwise close the window under an open menu.
    if (menuOpen && menuOpen()) return false;
    if (event->key() == Qt::Key_Escape && !(event->modifiers() & kModifiers)) {
        event->accept();
        if (isFullScreen()) {
            toggleFullScreen();
        } else {
            // Comes back through event() as a Close, which runs closeHandler and hides the window.
            close();
        }
        return true;
    }
    if (belongsToFocusedControl(event)) return false;
    if (keyHandler && keyHandler(event)) {
        event->accept();
        return true;
    }
    return false;
}

}  // namespace pellora::app
