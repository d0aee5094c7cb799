#pragma once
// The Qt Quick item that shows what an MPVPlaybackEngine decodes (the OpenGL scene graph is
// required, with Qt's application-wide shared context, QOpenGLContext::globalShareContext(), there
// before any window is shown). libmpv draws on a
// thread of its own (MPVFrameProducer), made as soon as the item is given an engine, so a load the
// engine parked starts before the window has drawn anything; the item shows the newest finished
// frame as a texture, and tells libmpv of each new frame once the window has swapped it onto the
// screen. When the engine's first decoded frame is about to be drawn, the item says so
// (`videoFrameShown`) before the window's next frame, so that what lies over the video can give way
// in the very frame that shows the picture. An absent engine, or one without a shared context to
// draw in, is black.

#include <memory>

#include <QtQuick/QQuickItem>

class QQuickWindow;

namespace pellora::player {

class MPVPlaybackEngine;
class MPVFrameProducer;

class MPVVideoItem : public QQuickItem {
    Q_OBJECT

public:
    explicit MPVVideoItem(QQuickItem* parent = nullptr);
    ~MPVVideoItem() override;

    // The engine to draw; an absent engine stops the drawing and shows nothing (black). A producer
    // already made for that engine is taken over, so its render context made earlier serves.
    // Main thread.
    void setEngine(std::shared_ptr<MPVPlaybackEngine> engine, std::shared_ptr<MPVFrameProducer> prepared = {});
    const std::shared_ptr<MPVPlaybackEngine>& engine() const noexcept { return m_engine; }

Q_SIGNALS:
    // The current engine's first decoded video frame is drawn with the window's next frame (or, if
    // a frame the window drew for another reason took it first, has been drawn); once per engine,
    // main thread.
    void videoFrameShown();

public:
    // Shared with the producer's callback: how its thread reaches the item while it lives.
    struct RedrawBox;

protected:
    QSGNode* updatePaintNode(QSGNode* old, UpdatePaintNodeData* data) override;
    void geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) override;
    void itemChange(ItemChange change, const ItemChangeData& value) override;

private:
    QSize pixelSize() const;
    // Tells of the current engine's first video frame, once.
    void announceVideoFrame();
    void watchSwaps(QQuickWindow* target);

    std::shared_ptr<MPVPlaybackEngine> m_engine;
    std::shared_ptr<MPVFrameProducer> m_producer;
    std::shared_ptr<RedrawBox> m_box;
    QMetaObject::Connection m_swapConnection;
    bool m_videoAnnounced = false;
};

}  // namespace pellora::player
