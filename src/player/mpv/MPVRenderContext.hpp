#pragma once
// The one owner of a libmpv OpenGL render context, shared by the video item's frame producer (which
// draws with it on its own thread) and the engine (which frees it at shutdown if the item has not).
// libmpv's render functions must run where the OpenGL context the render context was made with is
// current, its free too (it deletes its textures and framebuffers there): the owner thread, named
// when the render context is made, before it exists. A free asked for elsewhere is handed to that
// thread and waited for; the owner promises to run what it is handed, or to free the render
// context itself, before it stops taking work, so the wait always ends and never frees elsewhere.
// Rendering, swap reports and the free exclude each other, so no frame is drawn with a freed context.

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "player/mpv/MPVLibrary.hpp"

namespace pellora::player {

class MPVRenderContext {
public:
    // The thread where the render context's OpenGL context is current, and how to hand it work:
    // `post` queues the work there and returns at once; false when that thread takes no more work.
    struct OwnerThread {
        std::thread::id id;
        std::function<bool(std::function<void()> work)> post;
    };

    // Without an owner, every call runs where it is made.
    explicit MPVRenderContext(MPVLibrary api, OwnerThread owner = {});
    ~MPVRenderContext() { free(); }
    MPVRenderContext(const MPVRenderContext&) = delete;
    MPVRenderContext& operator=(const MPVRenderContext&) = delete;

    // Draws the newest frame into framebuffer `fbo` of `width` by `height` pixels; true when libmpv
    // rendered. `flipY` asks libmpv to draw with the rows reversed. The owner thread.
    bool render(int fbo, int width, int height, bool flipY);
    // True once a render has drawn a decoded video frame (not only the black before the first).
    bool hasDrawnVideoFrame() const;
    // Tells libmpv a rendered frame was presented. The owner thread.
    void reportSwap();
    // Unregisters the update callback and frees the libmpv context on the owner thread (here when
    // this is it, or when there is none); returns once it is freed, by whichever call did it.
    // Harmless when already freed. Never called with a lock the owner thread may wait for.
    void free();
    bool isLive() const;

private:
    friend class MPVPlaybackEngine;
    // Takes the context libmpv made and registers libmpv's new-frame callback on it.
    void adopt(mpvapi::RenderContext* context, mpvapi::RenderUpdateFunction update, void* updateContext);

    // What a handed-over free needs, kept alive by the work handed over: the object may be gone by
    // the time the owner runs it.
    struct Slot {
        MPVLibrary api;
        std::mutex lock;
        std::condition_variable freed;
        mpvapi::RenderContext* context = nullptr;
        bool releasing = false;  // a free is running outside the lock
        bool drewVideoFrame = false;

        // Frees the context here unless it is gone already; then wakes every waiter.
        void releaseHere();
    };

    OwnerThread m_owner;
    std::shared_ptr<Slot> m_slot;
};

}  // namespace pellora::player
