/*
 * Runs a render thread that draws an engine's video into one of three textures and hands finished
 * ones to the scene graph by index. Other threads only change state under the mutex in Shared and
 * wake the thread; run() sleeps on it, takes what is pending, and does the OpenGL and libmpv
 * render work with the mutex released. draw() publishes a buffer as m_ready, and takeNewest()
 * turns that into m_shown. Shutdown has a fixed order: free the render context, refuse further
 * work, run what was still queued, then delete the textures while the context is current.
 */
#include "player/render/MPVFrameProducer.hpp"

#include <utility>

#include <QtGui/qguiapplication_platform.h>
#include <QtCore/QThread>
#include <QtGui/QGuiApplication>
#include <QtGui/QOffscreenSurface>
#include <QtGui/QOpenGLContext>
#include <QtGui/QOpenGLExtraFunctions>

#include "base/NamedThread.hpp"
#include "player/mpv/MPVPlaybackEngine.hpp"
#include "player/mpv/MPVRenderContext.hpp"

namespace pellora::player {

// Both members are set and used on the producer's thread alone. A null `gl` after setup means the
// context could not be created or made current.
struct MPVFrameProducer::Private {
    std::unique_ptr<QOpenGLContext> context;
    QOpenGLExtraFunctions* gl = nullptr;
};

namespace {

// Looks the name up in whatever context is current on the calling thread, so run() makes its own
// current before it asks the engine for a render context.
void* glProcAddress(void*, const char* name) {
    if (name == nullptr) return nullptr;
    auto* context = QOpenGLContext::currentContext();
    return context ? reinterpret_cast<void*>(context->getProcAddress(name)) : nullptr;
}

// Off X11, or without a QGuiApplication, the result keeps its default values.
MPVPlaybackEngine::NativeDisplay nativeDisplay() {
    MPVPlaybackEngine::NativeDisplay display;
    if (auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr) {
        display.x11 = x11->display();
    }
    return display;
}

}  // namespace

// Held by shared_ptr because the `post` function given to the render context keeps a copy and may
// be called after the producer is gone. The mutex also guards the producer's m_buffers, m_shown
// and m_ready.
struct MPVFrameProducer::Shared {
    std::mutex mutex;
    std::condition_variable wake;
    std::function<void()> frameReady;
    std::shared_ptr<MPVPlaybackEngine> engine;
    bool stopping = false;
    bool closed = false;  // the render context is freed and no more work is taken
    bool drawRequested = false;
    QSize size;
    std::uint64_t presented = 0;  // presentations not yet passed on
    std::uint64_t drawn = 0;
    std::uint64_t reported = 0;
    std::vector<std::function<void()>> tasks;

    // Work is still accepted after `stopping` is set; only `closed` turns it away, and by then the
    // render context has been freed.
    bool post(std::function<void()> work) {
        {
            std::lock_guard lock(mutex);
            if (closed) return false;
            tasks.push_back(std::move(work));
        }
        wake.notify_all();
        return true;
    }
};

std::shared_ptr<MPVFrameProducer> MPVFrameProducer::create(std::shared_ptr<MPVPlaybackEngine> engine,
                                                           std::function<void()> frameReady) {
    if (!engine) return nullptr;
    auto producer = create(std::move(frameReady));
    if (producer) producer->attach(std::move(engine));
    return producer;
}

std::shared_ptr<MPVFrameProducer> MPVFrameProducer::create(std::function<void()> frameReady) {
    if (QOpenGLContext::globalShareContext() == nullptr) return nullptr;
    // The constructor is private, out of std::make_shared's reach, hence the plain new.
    return std::shared_ptr<MPVFrameProducer>(new MPVFrameProducer(std::move(frameReady)));
}

MPVFrameProducer::MPVFrameProducer(std::function<void()> frameReady)
    : m_gl(std::make_unique<Private>()), m_shared(std::make_shared<Shared>()) {
    m_shared->frameReady = std::move(frameReady);
    QOpenGLContext* share = QOpenGLContext::globalShareContext();
    m_surface = new QOffscreenSurface;
    m_surface->setFormat(share->format());
    m_surface->create();
    // Started last: run() reads m_gl, m_shared and m_surface straight away.
    m_thread = base::startNamedThread("pellora.mpv-gl", [this] { run(); });
}

std::shared_ptr<MPVPlaybackEngine> MPVFrameProducer::engine() const {
    std::lock_guard lock(m_shared->mutex);
    return m_shared->engine;
}

void MPVFrameProducer::attach(std::shared_ptr<MPVPlaybackEngine> engine) {
    if (!engine) return;
    {
        std::lock_guard lock(m_shared->mutex);
        // An engine attached just before retire() is still picked up by run(), which makes its
        // render context and then frees it without drawing.
        if (m_shared->engine || m_shared->stopping) return;
        m_shared->engine = std::move(engine);
    }
    m_shared->wake.notify_all();
}

void MPVFrameProducer::retire() {
    {
        std::lock_guard lock(m_shared->mutex);
        m_shared->stopping = true;
    }
    m_shared->wake.notify_all();
}

MPVFrameProducer::~MPVFrameProducer() {
    retire();
    // The join comes before the surface goes, since the thread has its context current on that
    // surface until run() ends.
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
        std::lock_guard lock(m_shared->mutex);
        // The item calls this at each sync. Without the early return each sync would request a
        // draw, whose frameReady queues another update, and so on without end.
        if (pixels == m_shared->size) return;
        m_shared->size = pixels;
        m_shared->drawRequested = true;
    }
    m_shared->wake.notify_all();
}

// With m_shown 0 and m_ready 2, the call makes 2 the shown buffer, sets m_ready to -1 and leaves 0
// free for a later draw. A second call before another frame is finished returns buffer 2 again
// with `fresh` false.
std::optional<MPVFrameProducer::Frame> MPVFrameProducer::takeNewest() {
    std::lock_guard lock(m_shared->mutex);
    const bool fresh = m_ready >= 0;
    if (fresh) m_shown = std::exchange(m_ready, -1);
    if (m_shown < 0) return std::nullopt;
    const Buffer& shown = m_buffers[m_shown];
    return Frame{.texture = shown.texture, .size = shown.size, .hasVideo = shown.hasVideo, .fresh = fresh};
}

bool MPVFrameProducer::hasVideoFrame() const {
    std::lock_guard lock(m_shared->mutex);
    const int newest = m_ready >= 0 ? m_ready : m_shown;
    return newest >= 0 && m_buffers[newest].hasVideo;
}

void MPVFrameProducer::framePresented() {
    {
        std::lock_guard lock(m_shared->mutex);
        if (m_shared->stopping) return;
        // Counted, not flagged: two presentations before the thread wakes still become two swap
        // reports.
        ++m_shared->presented;
    }
    m_shared->wake.notify_all();
}

std::uint64_t MPVFrameProducer::drawnFrames() const {
    std::lock_guard lock(m_shared->mutex);
    return m_shared->drawn;
}

std::uint64_t MPVFrameProducer::reportedSwaps() const {
    std::lock_guard lock(m_shared->mutex);
    return m_shared->reported;
}

// `context` is the producer itself. It stays valid because the thread unregisters this callback
// when it frees the render context, before the destructor's join returns.
void MPVFrameProducer::onUpdate(void* context) {
    // On a libmpv thread: only a wake-up of the producer's thread.
    static_cast<MPVFrameProducer*>(context)->requestDraw();
}

void MPVFrameProducer::requestDraw() {
    {
        std::lock_guard lock(m_shared->mutex);
        m_shared->drawRequested = true;
    }
    m_shared->wake.notify_all();
}

// Sets up the context, waits for an engine, makes the render context, serves requests until told
// to stop, then tears down. If the OpenGL setup fails it skips the engine but still serves the
// loop, so posted work is run and retire() ends it.
void MPVFrameProducer::run() {
    auto& gl = *m_gl;
    Shared& shared = *m_shared;
    gl.context = std::make_unique<QOpenGLContext>();
    QOpenGLContext* share = QOpenGLContext::globalShareContext();
    gl.context->setShareContext(share);
    gl.context->setFormat(share->format());
    std::shared_ptr<MPVPlaybackEngine> engine;
    if (gl.context->create() && gl.context->makeCurrent(m_surface)) {
        gl.gl = gl.context->extraFunctions();
        {
            std::unique_lock lock(shared.mutex);
            shared.wake.wait(lock, [&shared] { return shared.stopping || shared.engine; });
            engine = shared.engine;
        }
    }
    if (engine) {
        try {
            // This thread owns the render context from its creation: a free asked for anywhere runs
            // here, with the context current.
            MPVRenderContext::OwnerThread owner{
                .id = std::this_thread::get_id(),
                .post = [box = m_shared](std::function<void()> work) { return box->post(std::move(work)); }};
            m_render = engine->makeRenderContext(&glProcAddress, &MPVFrameProducer::onUpdate, this, nativeDisplay(),
                                                 std::move(owner));
        } catch (const MPVPlaybackEngine::EngineError&) {
            // Nothing to draw: the item stays black, as for an engine that draws nothing.
            m_render.reset();
        }
    }

    for (;;) {
        std::vector<std::function<void()>> tasks;
        bool drawNow = false;
        std::uint64_t presented = 0;
        bool stop = false;
        {
            std::unique_lock lock(shared.mutex);
            shared.wake.wait(lock, [&shared] {
                // A draw request made while the size is empty stays pending and is served once
                // setSize gives a real size.
                return shared.stopping || !shared.tasks.empty() || shared.presented > 0 ||
                       (shared.drawRequested && !shared.size.isEmpty());
            });
            tasks = std::exchange(shared.tasks, {});
            // Taken even when there is no render context, because a count left above zero would
            // keep the wait from ever blocking.
            presented = std::exchange(shared.presented, 0);
            stop = shared.stopping;
            drawNow = !stop && shared.drawRequested && !shared.size.isEmpty();
            // Cleared before drawing, so an update that arrives during the draw causes another
            // pass, while several that arrive before it share one draw.
            if (drawNow) shared.drawRequested = false;
        }
        // Run without the mutex, which post() and libmpv's update callback also take. Tasks come
        // before the stop check, so a free handed over is not held up by a draw.
        for (auto& task : tasks) task();
        if (m_render) {
            for (std::uint64_t i = 0; i < presented; ++i) m_render->reportSwap();
            std::lock_guard lock(shared.mutex);
            shared.reported += presented;
        }
        if (stop) break;
        if (drawNow) draw();
    }

    if (m_render) {
        // `engine` is non-null here, since m_render is only set in the branch that had one.
        engine->releaseRenderContext(m_render);
        // Freed here, or by a free the engine handed over and that ran above: either way it is gone
        // when this returns.
        m_render->free();
        m_render.reset();
    }
    std::vector<std::function<void()>> last;
    {
        std::lock_guard lock(shared.mutex);
        // Emptying the queue and setting `closed` under one lock leaves no gap: work is either in
        // `last` and run below, or refused by post(). Nobody waits for work that was dropped.
        last = std::exchange(shared.tasks, {});
        shared.closed = true;
    }
    // Frees handed over meanwhile find the render context gone.
    for (auto& task : last) task();
    // Without a current context no render context was made and draw() never filled a buffer, so
    // there is nothing to delete.
    if (gl.gl == nullptr) {
        gl.context.reset();
        return;
    }
    {
        // The scene graph may still look for a frame: it finds none.
        std::lock_guard lock(shared.mutex);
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

// Draws one frame into the free buffer and publishes it. When libmpv fails to render, nothing is
// published and the same buffer stays free for the next try.
void MPVFrameProducer::draw() {
    if (!m_render) return;
    auto* gl = m_gl->gl;
    int target = -1;
    QSize size;
    std::function<void()> ready;
    {
        std::lock_guard lock(m_shared->mutex);
        for (int i = 0; i < 3 && target < 0; ++i) {
            // Shown and ready take up at most two of the three buffers, so one is found: with
            // m_shown 0 and m_ready 1 the target is 2. A ready frame not yet taken is replaced,
            // and its buffer becomes free. takeNewest() may run meanwhile, but it only moves
            // m_ready to m_shown and cannot pick the target.
            if (i != m_shown && i != m_ready) target = i;
        }
        size = m_shared->size;
    }
    Buffer& buffer = m_buffers[target];
    // Only the target is reallocated; the other buffers keep their old size until their turn,
    // which is why each frame carries its own. This needs no lock, as nothing else reads a buffer
    // that is neither shown nor ready.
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
    // The scene graph's context reads the texture next: it must be complete there. The swap is
    // libmpv's to hear of once a window has shown the frame (framePresented), not here.
    gl->glFinish();
    const bool hasVideo = m_render->hasDrawnVideoFrame();
    {
        std::lock_guard lock(m_shared->mutex);
        buffer.hasVideo = hasVideo;
        m_ready = target;
        ++m_shared->drawn;
        // Copied so that it is called with the mutex released: a callback that asks the producer
        // something, such as hasVideoFrame(), would otherwise deadlock.
        ready = m_shared->frameReady;
    }
    if (ready) ready();
}

void MPVFrameProducer::setFrameReady(std::function<void()> frameReady) {
    // A draw that has already copied the former callback may still call it once after this
    // returns.
    std::lock_guard lock(m_shared->mutex);
    m_shared->frameReady = std::move(frameReady);
}

}  // namespace pellora::player
