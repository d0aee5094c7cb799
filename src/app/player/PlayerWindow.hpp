#pragma once
// The player's own top-level window: frameless (the player draws its own buttons), black, with the
// keyboard offered to the player before the views see it. A plain Escape leaves full screen, or
// closes the window outside it, unless a menu is open (the menu closes); a control the keyboard
// focused keeps Space and Return for itself; every pointer move is reported as activity. Main
// thread only; owned by its window controller, then kept by the presenter for the next play.
//
// Closing only hides the window: Qt would destroy its platform window, and with it the scene graph,
// the OpenGL context and every shader compiled for them, which the next play would pay again on the
// main thread.

#include <functional>

#include <QQuickWindow>

class QKeyEvent;

namespace pellora::app {

class PlayerWindow final : public QQuickWindow {
    Q_OBJECT

public:
    explicit PlayerWindow(QWindow* parent = nullptr);

    // Offered every key press except a plain Escape, and Space and Return while a control has the
    // keyboard focus; true consumes it.
    std::function<bool(QKeyEvent*)> keyHandler;
    // Called for every pointer move, with or without a button held.
    std::function<void()> activityHandler;
    // True while a menu or popover of the window is open: it takes the keys, Escape included.
    std::function<bool()> menuOpen;
    // Called when the window is about to close (and hide), whoever closes it.
    std::function<void()> closeHandler;

    // The state the window was last put in. Its visibility follows only after the state's change
    // has been signalled, and a window system that never confirms the state (X without a window
    // manager) sends no second signal: whoever reads the window then must read its state.
    bool isFullScreen() const { return windowStates().testFlag(Qt::WindowFullScreen); }
    // Enters full screen, or leaves it for the window's former frame.
    void toggleFullScreen();

protected:
    // Keys and pointer moves are looked at here, before the scene's delivery sees them.
    bool event(QEvent* event) override;

private:
    bool handleKeyPress(QKeyEvent* event);
    // A plain Space or Return while a control reached by Tab has the focus: the control's press.
    bool belongsToFocusedControl(const QKeyEvent* event) const;
};

}  // namespace pellora::app
