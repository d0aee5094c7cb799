#include "player/render/MPVFrameProducer.hpp"

#include <chrono>
#include <utility>

#include <QtGui/qguiapplication_platform.h>
#include <QtCore/QThread>
#include <QtGui/QGuiApplication>
#include <QtGui/QOffscreenSurface>
#include <QtGui/QOpenGLContext>
#include <QtGui/QOpenGLExtraFunctions>

#include "player/mpv/MPVPlaybackEngine.hpp"
#include "player/mpv/MPVRenderContext.hpp"

namespace pellora::player {

struct MPVFrameProducer::Private {
    std::unique_ptr<QOpenGLContext> context;
    QOpenGLExtraFunctions* gl = nullptr;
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

}  // namespace

std::shared_ptr<MPVFrameProducer> MPVFrameProducer::create(std::shared_ptr<MPVPlaybackEngine> engine,
                                                           std::function<void()> frameReady) {
    if (!engine || QOpenGLContext::globalShareContext() == nullptr) return nullptr;
    return std::shared_ptr<MPVFrameProducer>(new MPVFrameProducer(std::move(engine), std::move(frameReady)));
}

MPVFrameProducer::MPVFrameProducer(std::shared_ptr<MPVPlaybackEngine> engine, std::function<void()> frameReady)
    : m_engine(std::move(engine)), m_frameReady(std::move(frameReady)), m_gl(std::make_unique<Private>()) {
    QOpenGLContext* share = QOpenGLContext::globalShareContext();
    m_surface = new QOffscreenSurface;
    m_surface->setFormat(share->format());
    m_surface->create();
    m_thread = std::thread([this] { run(); });
}

void MPVFrameProducer::retire() {
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_all();
}

MPVFrameProducer::~MPVFrameProducer() {
    retire();
    if (m_thread.joinable()) m_thread.join();
    // The surface belongs to the main thread.
    if (QThread::currentThread() == m_surface->thread()) {
        delete m_surface;
    } else {
        m_surface->deleteLater();
    }
}

void MPVFrameProducer::setSize(QSize pixels) {
    {
        std::lock_guard lock(m_mutex);
        if (pixels == m_size) return;
        m_size = pixels;
        m_drawRequested = true;
    }
    m_wake.notify_all();
}

std::optional<MPVFrameProducer::Frame> MPVFrameProducer::takeNewest() {
    std::lock_guard lock(m_mutex);
    if (m_ready >= 0) {
        m_shown = std::exchange(m_ready, -1);
    }
    if (m_shown < 0) return std::nullopt;
    const Buffer& shown = m_buffers[m_shown];
    return Frame{.texture = shown.texture, .size = shown.size, .hasVideo = shown.hasVideo};
}

void MPVFrameProducer::onUpdate(void* context) {
    // On a libmpv thread: only a wake-up of the producer's thread.
    static_cast<MPVFrameProducer*>(context)->requestDraw();
}

void MPVFrameProducer::requestDraw() {
    {
        std::lock_guard lock(m_mutex);
        m_drawRequested = true;
    }
    m_wake.notify_all();
}

bool MPVFrameProducer::runHere(const std::function<void()>& work) {
    if (std::this_thread::get_id() == m_threadId.load()) {
        work();
        return true;
    }
    struct Handoff {
        std::mutex mutex;
        std::condition_variable done;
        bool ran = false;
        bool abandoned = false;  // the caller gave up and does the work itself: it must not run here
    };
    auto handoff = std::make_shared<Handoff>();
    {
        std::lock_guard lock(m_mutex);
        if (m_finished) return false;
        m_tasks.emplace_back([work, handoff] {
            std::lock_guard lock(handoff->mutex);
            if (handoff->abandoned) return;
            work();
            handoff->ran = true;
            handoff->done.notify_all();
        });
    }
    m_wake.notify_all();
    std::unique_lock lock(handoff->mutex);
    if (!handoff->done.wait_for(lock, std::chrono::seconds(2), [&] { return handoff->ran; })) handoff->abandoned = true;
    return handoff->ran;
}

void MPVFrameProducer::run() {
    m_threadId = std::this_thread::get_id();
    auto& gl = *m_gl;
    gl.context = std::make_unique<QOpenGLContext>();
    QOpenGLContext* share = QOpenGLContext::globalShareContext();
    gl.context->setShareContext(share);
    gl.context->setFormat(share->format());
    if (gl.context->create() && gl.context->makeCurrent(m_surface)) {
        gl.gl = gl.context->extraFunctions();
        try {
            m_render = m_engine->makeRenderContext(&glProcAddress, &MPVFrameProducer::onUpdate, this, nativeDisplay());
            m_render->setOwnerThread([this](const std::function<void()>& work) { return runHere(work); });
        } catch (const MPVPlaybackEngine::EngineError&) {
            // Nothing to draw: the item stays black, as for an engine that draws nothing.
            m_render.reset();
        }
    }

    for (;;) {
        std::vector<std::function<void()>> tasks;
        bool drawNow = false;
        {
            std::unique_lock lock(m_mutex);
            m_wake.wait(lock,
                        [this] { return m_stopping || !m_tasks.empty() || (m_drawRequested && !m_size.isEmpty()); });
            tasks = std::exchange(m_tasks, {});
            if (m_stopping && tasks.empty()) break;
            drawNow = m_drawRequested && !m_size.isEmpty();
            if (drawNow) m_drawRequested = false;
        }
        for (auto& task : tasks) task();
        if (drawNow) draw();
    }

    if (m_render) {
        m_engine->releaseRenderContext(m_render);
        m_render->free();
        // An engine shutting down at this moment may have taken the context first and be handing
        // its free to this thread: it holds the context until then, so wait for that, briefly.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
        while (m_render.use_count() > 1 && std::chrono::steady_clock::now() < until) {
            std::vector<std::function<void()>> tasks;
            {
                std::unique_lock lock(m_mutex);
                m_wake.wait_for(lock, std::chrono::milliseconds(5), [this] { return !m_tasks.empty(); });
                tasks = std::exchange(m_tasks, {});
            }
            for (auto& task : tasks) task();
        }
        m_render.reset();
    }
    std::vector<std::function<void()>> last;
    {
        std::lock_guard lock(m_mutex);
        last = std::exchange(m_tasks, {});
        m_finished = true;
    }
    for (auto& task : last) task();
    if (gl.gl == nullptr) {
        gl.context.reset();
        return;
    }
    {
        // The scene graph may still look for a frame: it finds none.
        std::lock_guard lock(m_mutex);
        for (Buffer& buffer : m_buffers) {
            if (buffer.framebuffer != 0) gl.gl->glDeleteFramebuffers(1, &buffer.framebuffer);
            if (buffer.texture != 0) gl.gl->glDeleteTextures(1, &buffer.texture);
            buffer = Buffer{};
        }
        m_shown = -1;
        m_ready = -1;
    }
    gl.context->doneCurrent();
    gl.context.reset();
}

void MPVFrameProducer::draw() {
    if (!m_render) return;
    auto* gl = m_gl->gl;
    int target = -1;
    QSize size;
    std::function<void()> ready;
    {
        std::lock_guard lock(m_mutex);
        for (int i = 0; i < 3 && target < 0; ++i) {
            if (i != m_shown && i != m_ready) target = i;
        }
        size = m_size;
    }
    Buffer& buffer = m_buffers[target];
    if (buffer.size != size) {
        if (buffer.framebuffer == 0) gl->glGenFramebuffers(1, &buffer.framebuffer);
        if (buffer.texture != 0) gl->glDeleteTextures(1, &buffer.texture);
        gl->glGenTextures(1, &buffer.texture);
        gl->glBindTexture(GL_TEXTURE_2D, buffer.texture);
        gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        gl->glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, size.width(), size.height(), 0, GL_RGBA, GL_UNSIGNED_BYTE,
                         nullptr);
        gl->glBindTexture(GL_TEXTURE_2D, 0);
        gl->glBindFramebuffer(GL_FRAMEBUFFER, buffer.framebuffer);
        gl->glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, buffer.texture, 0);
        gl->glBindFramebuffer(GL_FRAMEBUFFER, 0);
        buffer.size = size;
    }
    // The scene graph samples the texture with its first row at the top of the item, so libmpv
    // draws the rows in memory order, top first.
    if (!m_render->render(static_cast<int>(buffer.framebuffer), size.width(), size.height(), false)) return;
    // The scene graph's context reads the texture next: it must be complete there.
    gl->glFinish();
    m_render->reportSwap();
    buffer.hasVideo = m_render->hasDrawnVideoFrame();
    {
        std::lock_guard lock(m_mutex);
        m_ready = target;
        ready = m_frameReady;
    }
    if (ready) ready();
}

void MPVFrameProducer::setFrameReady(std::function<void()> frameReady) {
    std::lock_guard lock(m_mutex);
    m_frameReady = std::move(frameReady);
}

}  // namespace pellora::player
