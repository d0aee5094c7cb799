#include "app/player/PlayerInputLayer.hpp"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QQuickWindow>
#include <QStyleHints>

#include "app/player/ClickGestures.hpp"
#include "ui/Scheduler.hpp"

namespace pellora::app {

namespace {

std::shared_ptr<ui::Scheduler> qtScheduler() {
    static auto scheduler = std::make_shared<ui::QtScheduler>();
    return scheduler;
}

}  // namespace

PlayerInputLayer::PlayerInputLayer(QQuickItem* parent) : QQuickItem(parent) {
    setAcceptedMouseButtons(Qt::LeftButton);
    setActiveFocusOnTab(false);
    setScheduler(qtScheduler());
}

PlayerInputLayer::~PlayerInputLayer() = default;

void PlayerInputLayer::setScheduler(std::shared_ptr<ui::Scheduler> scheduler) {
    m_gestures = std::make_unique<ClickGestures>(
        std::move(scheduler),
        [] { return std::chrono::milliseconds(QGuiApplication::styleHints()->mouseDoubleClickInterval()); },
        QGuiApplication::styleHints()->mouseDoubleClickDistance());
    m_gestures->onClick = [this] { Q_EMIT clicked(); };
    m_gestures->onDoubleClick = [this] { Q_EMIT doubleClicked(); };
}

void PlayerInputLayer::mousePressEvent(QMouseEvent* event) {
    // A click on the video takes the keyboard focus back from a control, so Space pauses again.
    if (QQuickWindow* w = window()) {
        if (QQuickItem* focused = w->activeFocusItem(); focused && focused != w->contentItem()) {
            focused->setFocus(false, Qt::MouseFocusReason);
        }
    }
    m_pressPosition = event->scenePosition();
    m_gestures->press(event->globalPosition());
    event->accept();
}

void PlayerInputLayer::mouseMoveEvent(QMouseEvent* event) {
    event->accept();
    if (m_gestures->dragged()) return;
    if ((event->scenePosition() - m_pressPosition).manhattanLength() <
        QGuiApplication::styleHints()->startDragDistance())
        return;
    QQuickWindow* w = window();
    const bool canDrag = w && w->visibility() != QWindow::FullScreen;
    if (m_gestures->drag(canDrag)) w->startSystemMove();
}

void PlayerInputLayer::mouseReleaseEvent(QMouseEvent* event) {
    event->accept();
    m_gestures->release();
}

// Qt reports the second press of a pair as a double-click event; the gestures count presses
// themselves, so it is just a press.
void PlayerInputLayer::mouseDoubleClickEvent(QMouseEvent* event) { mousePressEvent(event); }

}  // namespace pellora::app
