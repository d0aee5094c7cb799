#pragma once
// The one owner of a libmpv OpenGL render context, shared by the video item's frame producer (which
// draws with it on its own thread) and the engine (which frees it at shutdown if the item has not). Its mutex
// guards the libmpv context across rendering, swap reports and freeing, so a shutdown on another
// thread never frees it while a frame is drawn. libmpv deletes its textures and framebuffers when
// the context is freed, which only reaches the OpenGL context the render context was made with
// when that is current: the producer names the thread where it is, and a free from elsewhere runs there.

#include <functional>
#include <mutex>

#include "player/mpv/MPVLibrary.hpp"

namespace pellora::player {

class MPVRenderContext {
public:
    // Runs `work` on the thread where the OpenGL context the render context was made with is current,
    // and returns once it has run there; false when it could not (the work has not run and never
    // will).
    using OwnerThread = std::function<bool(const std::function<void()>& work)>;

    explicit MPVRenderContext(MPVLibrary api) : m_api(api) {}
    ~MPVRenderContext() { free(); }
    MPVRenderContext(const MPVRenderContext&) = delete;
    MPVRenderContext& operator=(const MPVRenderContext&) = delete;

    // Draws the newest frame into framebuffer `fbo` of `width` by `height` pixels; true when libmpv
    // rendered. `flipY` asks libmpv to draw with the rows reversed.
    bool render(int fbo, int width, int height, bool flipY);
    // True once a render has drawn a decoded video frame (not only the black before the first).
    bool hasDrawnVideoFrame() const;
    // Tells libmpv a rendered frame was presented.
    void reportSwap();
    // Unregisters the update callback and frees the libmpv context, on the owner thread when one is
    // set and it can run it there, else here; harmless when already freed.
    void free();
    bool isLive() const;

    void setOwnerThread(OwnerThread owner);

private:
    friend class MPVPlaybackEngine;
    // Takes the context libmpv made and registers libmpv's new-frame callback on it.
    void adopt(mpvapi::RenderContext* context, mpvapi::RenderUpdateFunction update, void* updateContext);

    MPVLibrary m_api;
    mutable std::mutex m_lock;
    mpvapi::RenderContext* m_context = nullptr;
    OwnerThread m_owner;
    bool m_drewVideoFrame = false;
};

}  // namespace pellora::player
