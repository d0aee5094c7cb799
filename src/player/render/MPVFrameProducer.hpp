#pragma once
// Draws one engine's video on a thread of its own ("pellora.mpv-gl"), with an OpenGL context of its
// own that shares its textures with the scene graph's (through QOpenGLContext::globalShareContext()),
// into three textures in turn: the one the scene graph shows, the newest finished one, and the one
// being drawn. The render context is made as soon as the producer has its engine (given at creation,
// or later by the thread that made the engine), so a load the engine parked starts before any window
// has drawn, and libmpv's drawing and shader compiling never hold up a window's render thread.
//
// That thread is the render context's owner: every libmpv render call runs there, and so does its
// free, whoever asks for it; the thread frees the render context before it takes no more work, so a
// free handed to it always completes. It makes no libmpv client call.
//
// Made and dropped on any thread but the producer's own; the offscreen surface is made on the main
// thread. The last holder's drop stops the thread after freeing the render context and the
// textures with the context current there, so a scene-graph node that shows a texture keeps the
// producer alive.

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
        // Taken by this call: it was not shown before.
        bool fresh = false;
    };

    // `frameReady` is called on the producer's thread after each finished frame. Main thread.
    // None without a shared OpenGL context to draw in.
    static std::shared_ptr<MPVFrameProducer> create(std::shared_ptr<MPVPlaybackEngine> engine,
                                                    std::function<void()> frameReady);
    // One whose engine comes later (`attach`): its thread makes its OpenGL context meanwhile, and
    // the render context as soon as the engine is given. Main thread; none without a shared
    // OpenGL context.
    static std::shared_ptr<MPVFrameProducer> create(std::function<void()> frameReady);
    ~MPVFrameProducer();
    MPVFrameProducer(const MPVFrameProducer&) = delete;
    MPVFrameProducer& operator=(const MPVFrameProducer&) = delete;

    // The engine drawn; none until one is attached. Any thread.
    std::shared_ptr<MPVPlaybackEngine> engine() const;
    // Gives the producer its engine, once: later calls, and calls once the producer is retired,
    // do nothing. Any thread.
    void attach(std::shared_ptr<MPVPlaybackEngine> engine);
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
    // Whether the frame the next `takeNewest` gives holds decoded video. Any thread.
    bool hasVideoFrame() const;
    // A window has put the frame last taken on the screen: libmpv hears of it (on the producer's
    // thread), which it uses to time the frames that follow. Any thread.
    void framePresented();

    // How many frames have been drawn, and how many presentations passed on to libmpv (for tests).
    std::uint64_t drawnFrames() const;
    std::uint64_t reportedSwaps() const;

    struct Private;
    // What the producer's thread waits on, shared with the work the render context hands it.
    struct Shared;

private:
    explicit MPVFrameProducer(std::function<void()> frameReady);
    void run();
    void draw();
    void requestDraw();
    static void onUpdate(void* context);

    struct Buffer {
        unsigned texture = 0;
        unsigned framebuffer = 0;
        QSize size;
        bool hasVideo = false;
    };

    std::unique_ptr<Private> m_gl;
    QOffscreenSurface* m_surface = nullptr;
    std::shared_ptr<MPVRenderContext> m_render;  // the producer's thread alone
    std::shared_ptr<Shared> m_shared;
    // Under m_shared's mutex:
    Buffer m_buffers[3];
    int m_shown = -1;
    int m_ready = -1;

    std::thread m_thread;
};

}  // namespace pellora::player
