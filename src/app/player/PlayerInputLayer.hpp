#pragma once
// The transparent layer over the video: a single click (after the double-click interval), a double
// click (at once) and dragging the window by the video (outside full screen). It draws nothing and
// never takes keyboard focus, so keys go to the player window; a press takes the focus back from a
// control that had it. Main thread only.

#include <memory>

#include <qqmlintegration.h>
#include <QQuickItem>

namespace pellora::ui {
class Scheduler;
}

namespace pellora::app {

class ClickGestures;

class PlayerInputLayer : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT

public:
    explicit PlayerInputLayer(QQuickItem* parent = nullptr);
    ~PlayerInputLayer() override;

    // The clock of the held-back click; the Qt timers unless a test or scene sets another.
    void setScheduler(std::shared_ptr<ui::Scheduler> scheduler);

Q_SIGNALS:
    void clicked();
    void doubleClicked();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    std::unique_ptr<ClickGestures> m_gestures;
    QPointF m_pressPosition;
};

}  // namespace pellora::app
