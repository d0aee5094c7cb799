#include "player/render/MPVVideoItem.hpp"

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <utility>

#include <QtGui/qguiapplication_platform.h>
#include <QtCore/QPointer>
#include <QtCore/QRunnable>
#include <QtCore/QThread>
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

// Runs work on the calling render thread, where the window's OpenGL context is current: from there
// at once, from another thread as a render job of the window, waited for. The job does not run
// when the window is no longer exposed (it is then deleted unrun), nor after the wait has given up.
MPVRenderContext::OwnerThread renderThreadOf(QQuickWindow* window) {
    struct Handoff {
        std::mutex mutex;
        std::condition_variable changed;
        bool ran = false;
        bool ended = false;      // the job has run or was deleted unrun
        bool abandoned = false;  // the waiter gave up: the job must not run
    };
    struct Job final : QRunnable {
        Job(std::function<void()> work, std::shared_ptr<Handoff> handoff)
            : work(std::move(work)), handoff(std::move(handoff)) {}
        ~Job() override {
            std::lock_guard lock(handoff->mutex);
            handoff->ended = true;
            handoff->changed.notify_all();
        }
        Job(const Job&) = delete;
        Job& operator=(const Job&) = delete;
        void run() override {
            std::lock_guard lock(handoff->mutex);
            if (handoff->abandoned) return;
            work();
            handoff->ran = true;
        }
        std::function<void()> work;
        std::shared_ptr<Handoff> handoff;
    };
    return [window = QPointer<QQuickWindow>(window),
            thread = QThread::currentThread()](const std::function<void()>& work) {
        if (QThread::currentThread() == thread) {
            work();
            return true;
        }
        // The window is the main thread's, as is every caller but the render thread.
        if (!window || QThread::currentThread() != window->thread()) return false;
        auto handoff = std::make_shared<Handoff>();
        window->scheduleRenderJob(new Job(work, handoff), QQuickWindow::NoStage);
        std::unique_lock lock(handoff->mutex);
        // The render thread finishes the frame it is drawing first.
        handoff->changed.wait_for(lock, std::chrono::seconds(2), [&] { return handoff->ran || handoff->ended; });
        if (!handoff->ran) handoff->abandoned = true;
        return handoff->ran;
    };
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
                m_context->setOwnerThread(renderThreadOf(m_window));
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
