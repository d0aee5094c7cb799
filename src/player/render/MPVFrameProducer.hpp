#pragma once
// Draws one engine's video on a thread of its own, with an OpenGL context of its own that shares
// its textures with the scene graph's (through QOpenGLContext::globalShareContext()), into three
// textures in turn: the one the scene graph shows, the newest finished one, and the one being
// drawn. The render context is made at once, so a load the engine parked starts before any window
// has drawn, and libmpv's drawing and shader compiling never hold up a window's render thread.
//
// Made and dropped on any thread but the producer's own; the offscreen surface is made on the main
// thread. The last holder's drop stops the thread after freeing the render context and the
// textures with the context current there, so a scene-graph node that shows a texture keeps the
// producer alive.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include <QtCore/QSize>

class QOffscreenSurface;

namespace pellora::player {

class MPVPlaybackEngine;
class MPVRenderContext;

class MPVFrameProducer {
public:
    // A finished frame: an RGBA texture of the shared group, its first row the picture's top.
    struct Frame {
        unsigned texture = 0;
        QSize size;
        // A decoded video frame is in it (not only the black drawn before the first).
        bool hasVideo = false;
    };

    // `frameReady` is called on the producer's thread after each finished frame. Main thread.
    // None without a shared OpenGL context to draw in.
    static std::shared_ptr<MPVFrameProducer> create(std::shared_ptr<MPVPlaybackEngine> engine,
                                                    std::function<void()> frameReady);
    ~MPVFrameProducer();
    MPVFrameProducer(const MPVFrameProducer&) = delete;
    MPVFrameProducer& operator=(const MPVFrameProducer&) = delete;

    const std::shared_ptr<MPVPlaybackEngine>& engine() const noexcept { return m_engine; }
    // Stops drawing and frees the render context and the textures now, without waiting for it: for
    // an item that goes, or changes engine, while a node of a window that may not draw again (a
    // hidden one) still holds the producer. That node is dropped before its window draws again.
    void retire();
    // What is called after each finished frame from now on, in place of the one given at creation:
    // for the item that shows a producer made before it. Any thread.
    void setFrameReady(std::function<void()> frameReady);
    // The size in pixels to draw at; a change draws again. Any thread.
    void setSize(QSize pixels);
    // The newest finished frame becomes the shown one, which the producer leaves alone until the
    // next call; none before the first. The scene graph's render thread, during its sync.
    std::optional<Frame> takeNewest();

    struct Private;

private:
    MPVFrameProducer(std::shared_ptr<MPVPlaybackEngine> engine, std::function<void()> frameReady);
    void run();
    void draw();
    void requestDraw();
    // Runs `work` on the producer's thread and waits for it; false when it did not run.
    bool runHere(const std::function<void()>& work);
    static void onUpdate(void* context);

    struct Buffer {
        unsigned texture = 0;
        unsigned framebuffer = 0;
        QSize size;
        bool hasVideo = false;
    };

    std::shared_ptr<MPVPlaybackEngine> m_engine;
    std::function<void()> m_frameReady;  // under m_mutex
    std::unique_ptr<Private> m_gl;
    QOffscreenSurface* m_surface = nullptr;
    std::shared_ptr<MPVRenderContext> m_render;

    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_stopping = false;
    bool m_finished = false;  // no task runs any more
    bool m_drawRequested = false;
    std::vector<std::function<void()>> m_tasks;
    QSize m_size;
    Buffer m_buffers[3];
    int m_shown = -1;
    int m_ready = -1;

    std::thread m_thread;
    std::atomic<std::thread::id> m_threadId;
};

}  // namespace pellora::player
