#include "player/render/MPVVideoItem.hpp"

#include <cmath>
#include <mutex>
#include <utility>

#include <QtQuick/qsgtexture_platform.h>
#include <QtQuick/QQuickWindow>
#include <QtQuick/QSGSimpleTextureNode>
#include <QtQuick/QSGTexture>

#include "player/mpv/MPVPlaybackEngine.hpp"
#include "player/render/MPVFrameProducer.hpp"

namespace pellora::player {

struct MPVVideoItem::RedrawBox {
    std::mutex mutex;
    MPVVideoItem* item = nullptr;  // cleared when the item goes
    bool redrawPending = false;    // an update() is on its way to the main thread
    // The producer whose fresh frame the window's frame now being drawn shows; told once that frame
    // is on the screen (render thread, between the sync and the window's frameSwapped).
    std::weak_ptr<MPVFrameProducer> showing;

    void framePresented() {
        std::shared_ptr<MPVFrameProducer> producer;
        {
            std::lock_guard lock(mutex);
            producer = std::exchange(showing, {}).lock();
        }
        if (producer) producer->framePresented();
    }

    // On the producer's thread: however many frames it finishes, one update() is queued. The first
    // with video is told of before the update, so that the window's next frame both shows it and
    // has what covered the video gone.
    void frameReady() {
        std::lock_guard lock(mutex);
        if (item == nullptr || redrawPending) return;
        redrawPending = true;
        auto* target = item;
        QMetaObject::invokeMethod(
            target,
            [target] {
                {
                    std::lock_guard pending(target->m_box->mutex);
                    target->m_box->redrawPending = false;
                }
                if (target->m_producer && target->m_producer->hasVideoFrame()) target->announceVideoFrame();
                target->update();
            },
            Qt::QueuedConnection);
    }

    // On the render thread: `engine`'s first frame is about to be drawn; the item hears of it while
    // that engine is still the one it shows.
    void announceVideoFrame(const MPVPlaybackEngine* engine) {
        std::lock_guard lock(mutex);
        if (item == nullptr) return;
        auto* target = item;
        QMetaObject::invokeMethod(
            target,
            [target, engine] {
                if (target->engine().get() == engine) target->announceVideoFrame();
            },
            Qt::QueuedConnection);
    }
};

namespace {

// Shows one producer's frames, and holds the producer: the texture it shows lives as long as its producer.
class FrameNode final : public QSGSimpleTextureNode {
public:
    std::shared_ptr<MPVFrameProducer> producer;
    unsigned texture = 0;
    QSize size;
    bool announced = false;
};

}  // namespace

MPVVideoItem::MPVVideoItem(QQuickItem* parent) : QQuickItem(parent), m_box(std::make_shared<RedrawBox>()) {
    m_box->item = this;
    setFlag(ItemHasContents, true);
    // A parent given here put the item in its window before itemChange was this class's.
    watchSwaps(window());
}

MPVVideoItem::~MPVVideoItem() {
    QObject::disconnect(m_swapConnection);
    if (m_producer) m_producer->retire();
    std::lock_guard lock(m_box->mutex);
    m_box->item = nullptr;
    m_box->showing.reset();
}

void MPVVideoItem::itemChange(ItemChange change, const ItemChangeData& value) {
    QQuickItem::itemChange(change, value);
    if (change == ItemSceneChange) watchSwaps(value.window);
}

void MPVVideoItem::watchSwaps(QQuickWindow* target) {
    QObject::disconnect(m_swapConnection);
    m_swapConnection = {};
    if (target == nullptr) return;
    // Emitted where the window swaps its buffers (its render thread), after the frame it drew.
    m_swapConnection = connect(
        target, &QQuickWindow::frameSwapped, this, [box = m_box] { box->framePresented(); }, Qt::DirectConnection);
}

void MPVVideoItem::announceVideoFrame() {
    if (std::exchange(m_videoAnnounced, true)) return;
    Q_EMIT videoFrameShown();
}

QSize MPVVideoItem::pixelSize() const {
    const double ratio = window() ? window()->effectiveDevicePixelRatio() : 1.0;
    return {static_cast<int>(std::lround(width() * ratio)), static_cast<int>(std::lround(height() * ratio))};
}

void MPVVideoItem::setEngine(std::shared_ptr<MPVPlaybackEngine> engine, std::shared_ptr<MPVFrameProducer> prepared) {
    if (engine == m_engine) return;
    m_engine = std::move(engine);
    m_videoAnnounced = false;
    // The former producer's memory goes now; its node, if any, goes at the window's next sync.
    if (m_producer) m_producer->retire();
    auto frameReady = [box = m_box] { box->frameReady(); };
    if (m_engine && prepared && prepared->engine() == m_engine) {
        m_producer = std::move(prepared);
        m_producer->setFrameReady(std::move(frameReady));
    } else {
        m_producer = MPVFrameProducer::create(m_engine, std::move(frameReady));
    }
    if (m_producer) m_producer->setSize(pixelSize());
    update();
    // A producer made before the item may have a picture already.
    if (m_producer && m_producer->hasVideoFrame()) announceVideoFrame();
}

void MPVVideoItem::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) {
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    if (m_producer) m_producer->setSize(pixelSize());
    update();
}

QSGNode* MPVVideoItem::updatePaintNode(QSGNode* old, UpdatePaintNodeData*) {
    auto* node = static_cast<FrameNode*>(old);
    const auto frame = m_producer ? m_producer->takeNewest() : std::nullopt;
    if (!frame || width() <= 0 || height() <= 0) {
        delete node;
        return nullptr;
    }
    m_producer->setSize(pixelSize());
    if (node == nullptr) node = new FrameNode;
    if (node->producer != m_producer) {
        node->producer = m_producer;
        node->announced = false;
        node->texture = 0;
    }
    if (node->texture != frame->texture || node->size != frame->size) {
        node->setTexture(QNativeInterface::QSGOpenGLTexture::fromNative(frame->texture, window(), frame->size,
                                                                        QQuickWindow::TextureIsOpaque));
        node->setOwnsTexture(true);
        node->setFiltering(QSGTexture::Linear);
        node->texture = frame->texture;
        node->size = frame->size;
    }
    node->setRect(boundingRect());
    node->markDirty(QSGNode::DirtyMaterial);
    if (frame->fresh) {
        std::lock_guard lock(m_box->mutex);
        m_box->showing = m_producer;
    }
    if (frame->hasVideo && !node->announced) {
        node->announced = true;
        m_box->announceVideoFrame(m_producer->engine().get());
    }
    return node;
}

}  // namespace pellora::player
