#pragma once
// Holds a Qt Quick window's update requests while its render thread is still drawing the frame
// before, and sends them on once that frame has been swapped. In the threaded render loop the main
// thread's next sync waits for the frame being drawn; where one frame is slow (software OpenGL
// compiling what a new context has never drawn), an animation step or a new video frame would hold
// the main thread for the rest of it. A frame that has not ended after `kLimit` no longer holds
// anything back. Made and used on the main thread; lives as long as its window (its parent).

#include <atomic>
#include <chrono>

#include <QObject>
#include <QTimer>

class QQuickWindow;

namespace pellora::ui {

class FramePacing final : public QObject {
public:
    static constexpr std::chrono::milliseconds kLimit{500};

    explicit FramePacing(QQuickWindow& window);

    // Whether an update request is being held for the end of the frame being drawn.
    bool holding() const noexcept { return m_held; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void frameEnded();
    void release();

    QQuickWindow& m_window;
    std::atomic<bool> m_drawing{false};  // set and cleared on the render thread
    bool m_held = false;
    QTimer m_limit;
};

}  // namespace pellora::ui
