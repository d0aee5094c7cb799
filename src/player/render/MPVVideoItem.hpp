#pragma once
// The Qt Quick item that shows what an MPVPlaybackEngine decodes: a QQuickFramebufferObject drawn
// by libmpv's OpenGL render interface (the OpenGL scene graph is required). The item lives on the
// main thread; its renderer lives on Qt's render thread, creates the render context there at its
// first frame (which also releases a load the engine parked) and frees it there when it goes.
// libmpv's new-frame callback only schedules one update() on the main thread at a time. Once the
// renderer has drawn the engine's first decoded frame, the item says so (`videoFrameShown`).
//
// The render context is freed on the render thread, with the window's OpenGL context current, so
// that libmpv's textures go with it: when the renderer goes, or when the engine shuts down first
// while the window is still shown (it waits for the render thread then).

#include <memory>

#include <QtQuick/QQuickFramebufferObject>

namespace pellora::player {

class MPVPlaybackEngine;

class MPVVideoItem : public QQuickFramebufferObject {
    Q_OBJECT

public:
    explicit MPVVideoItem(QQuickItem* parent = nullptr);
    ~MPVVideoItem() override;

    // The engine to draw; an absent engine tears the renderer's render context down and draws
    // nothing (black). Main thread.
    void setEngine(std::shared_ptr<MPVPlaybackEngine> engine);
    const std::shared_ptr<MPVPlaybackEngine>& engine() const noexcept { return m_engine; }

    Renderer* createRenderer() const override;

Q_SIGNALS:
    // The current engine's first decoded video frame has been drawn; once per engine, main thread.
    void videoFrameShown();

public:
    // Shared with the renderer and handed to libmpv as the update callback's context.
    struct RedrawBox;

private:
    std::shared_ptr<MPVPlaybackEngine> m_engine;
    std::shared_ptr<RedrawBox> m_box;
};

}  // namespace pellora::player
