#include "player/render/MPVVideoItem.hpp"

#include <mutex>

#include <QtGui/qguiapplication_platform.h>
#include <QtGui/QGuiApplication>
#include <QtGui/QOpenGLContext>
#include <QtGui/QOpenGLFunctions>
#include <QtOpenGL/QOpenGLFramebufferObject>
#include <QtQuick/QQuickOpenGLUtils>
#include <QtQuick/QQuickWindow>

#include "player/mpv/MPVPlaybackEngine.hpp"
#include "player/mpv/MPVRenderContext.hpp"

namespace pellora::player {

// Outlives the registration of libmpv's update callback: the item and its renderer both hold it,
// and the renderer unregisters the callback before it lets go.
struct MPVVideoItem::RedrawBox {
    std::mutex mutex;
    MPVVideoItem* item = nullptr;  // cleared when the item goes
    bool redrawPending = false;    // an update() is on its way to the main thread

    // On a libmpv thread: however many frames libmpv announces, one update() is queued.
    static void onNewFrame(void* context) {
        auto* box = static_cast<RedrawBox*>(context);
        if (box == nullptr) return;
        std::lock_guard lock(box->mutex);
        if (box->item == nullptr || box->redrawPending) return;
        box->redrawPending = true;
        auto* item = box->item;
        QMetaObject::invokeMethod(
            item, [item] { item->update(); }, Qt::QueuedConnection);
    }

    // On the render thread: `engine`'s first frame is drawn; the item hears of it while that engine
    // is still the one it shows.
    void announceVideoFrame(const MPVPlaybackEngine* engine) {
        std::lock_guard lock(mutex);
        if (item == nullptr) return;
        auto* target = item;
        QMetaObject::invokeMethod(
            target,
            [target, engine] {
                if (target->engine().get() == engine) Q_EMIT target->videoFrameShown();
            },
            Qt::QueuedConnection);
    }
};

namespace {

void* glProcAddress(void*, const char* name) {
    if (name == nullptr) return nullptr;
    auto* context = QOpenGLContext::currentContext();
    return context ? reinterpret_cast<void*>(context->getProcAddress(name)) : nullptr;
}

MPVPlaybackEngine::NativeDisplay nativeDisplay() {
    MPVPlaybackEngine::NativeDisplay display;
    if (auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr) {
        display.x11 = x11->display();
    }
    return display;
}

class MPVVideoRenderer final : public QQuickFramebufferObject::Renderer {
public:
    explicit MPVVideoRenderer(std::shared_ptr<MPVVideoItem::RedrawBox> box) : m_box(std::move(box)) {}
    ~MPVVideoRenderer() override { teardown(); }

    // Render thread, main thread blocked.
    void synchronize(QQuickFramebufferObject* item) override {
        auto* video = static_cast<MPVVideoItem*>(item);
        m_window = video->window();
        if (video->engine() != m_engine) {
            teardown();
            m_engine = video->engine();
        }
    }

    // Render thread, with the item's framebuffer bound and the scene graph's context current.
    void render() override {
        {
            std::lock_guard lock(m_box->mutex);
            m_box->redrawPending = false;
        }
        auto* fbo = framebufferObject();
        auto* gl = QOpenGLContext::currentContext()->functions();
        gl->glViewport(0, 0, fbo->width(), fbo->height());
        gl->glClearColor(0, 0, 0, 1);
        gl->glClear(GL_COLOR_BUFFER_BIT);
        if (!m_engine) return;
        if (!m_context) {
            try {
                m_context = m_engine->makeRenderContext(&glProcAddress, &MPVVideoItem::RedrawBox::onNewFrame,
                                                        m_box.get(), nativeDisplay());
            } catch (const MPVPlaybackEngine::EngineError&) {
                // Black until a later frame manages to create it.
                return;
            }
        }
        // The framebuffer's texture is sampled with its first row at the top of the item.
        m_context->render(static_cast<int>(fbo->handle()), fbo->width(), fbo->height(), false);
        m_context->reportSwap();
        if (!m_announced && m_context->hasDrawnVideoFrame()) {
            m_announced = true;
            m_box->announceVideoFrame(m_engine.get());
        }
        if (m_window) QQuickOpenGLUtils::resetOpenGLState();
    }

    QOpenGLFramebufferObject* createFramebufferObject(const QSize& size) override {
        return new QOpenGLFramebufferObject(size, QOpenGLFramebufferObject::NoAttachment);
    }

private:
    void teardown() {
        if (m_context && m_engine) m_engine->releaseRenderContext(m_context);
        if (m_context) m_context->free();
        m_context.reset();
        m_engine.reset();
        m_announced = false;
    }

    std::shared_ptr<MPVVideoItem::RedrawBox> m_box;
    std::shared_ptr<MPVPlaybackEngine> m_engine;
    std::shared_ptr<MPVRenderContext> m_context;
    QQuickWindow* m_window = nullptr;
    bool m_announced = false;
};

}  // namespace

MPVVideoItem::MPVVideoItem(QQuickItem* parent) : QQuickFramebufferObject(parent), m_box(std::make_shared<RedrawBox>()) {
    m_box->item = this;
}

MPVVideoItem::~MPVVideoItem() {
    std::lock_guard lock(m_box->mutex);
    m_box->item = nullptr;
}

void MPVVideoItem::setEngine(std::shared_ptr<MPVPlaybackEngine> engine) {
    if (engine == m_engine) return;
    m_engine = std::move(engine);
    update();
}

QQuickFramebufferObject::Renderer* MPVVideoItem::createRenderer() const { return new MPVVideoRenderer(m_box); }

}  // namespace pellora::player
