#include "player/mpv/MPVRenderContext.hpp"

#include <utility>

namespace pellora::player {

MPVRenderContext::MPVRenderContext(MPVLibrary api, OwnerThread owner)
    : m_owner(std::move(owner)), m_slot(std::make_shared<Slot>()) {
    m_slot->api = api;
}

void MPVRenderContext::adopt(mpvapi::RenderContext* context, mpvapi::RenderUpdateFunction update, void* updateContext) {
    std::lock_guard lock(m_slot->lock);
    m_slot->context = context;
    m_slot->api.renderContextSetUpdateCallback(context, update, updateContext);
}

bool MPVRenderContext::render(int fbo, int width, int height, bool flipY) {
    Slot& slot = *m_slot;
    std::lock_guard lock(slot.lock);
    if (slot.context == nullptr) return false;
    // Every draw renders; the flags only tell whether a decoded frame is among what is drawn.
    const bool newFrame = (slot.api.renderContextUpdate(slot.context) & mpvapi::renderUpdateFrame) != 0;
    mpvapi::OpenGLFbo target{fbo, width, height, 0};
    int flip = flipY ? 1 : 0;
    mpvapi::RenderParam params[] = {
        {mpvapi::renderParamOpenGLFbo, &target},
        {mpvapi::renderParamFlipY, &flip},
        {mpvapi::renderParamInvalid, nullptr},
    };
    const bool rendered = slot.api.renderContextRender(slot.context, params) >= 0;
    if (rendered && newFrame) slot.drewVideoFrame = true;
    return rendered;
}

bool MPVRenderContext::hasDrawnVideoFrame() const {
    std::lock_guard lock(m_slot->lock);
    return m_slot->drewVideoFrame;
}

void MPVRenderContext::reportSwap() {
    std::lock_guard lock(m_slot->lock);
    if (m_slot->context != nullptr) m_slot->api.renderContextReportSwap(m_slot->context);
}

void MPVRenderContext::Slot::releaseHere() {
    mpvapi::RenderContext* gone = nullptr;
    {
        // Waits for a frame being drawn; no later one draws with it.
        std::unique_lock guard(lock);
        freed.wait(guard, [this] { return !releasing; });
        if (context == nullptr) return;
        gone = std::exchange(context, nullptr);
        releasing = true;
    }
    api.renderContextSetUpdateCallback(gone, nullptr, nullptr);
    api.renderContextFree(gone);
    {
        std::lock_guard guard(lock);
        releasing = false;
    }
    freed.notify_all();
}

void MPVRenderContext::free() {
    if (!m_owner.post || std::this_thread::get_id() == m_owner.id) {
        m_slot->releaseHere();
        return;
    }
    {
        std::lock_guard guard(m_slot->lock);
        if (m_slot->context == nullptr && !m_slot->releasing) return;
    }
    if (!m_owner.post([slot = m_slot] { slot->releaseHere(); })) {
        // An owner that takes no more work has freed the context first, or is freeing it now: this
        // finds nothing left to free, or waits for that free to end.
        m_slot->releaseHere();
    }
    std::unique_lock guard(m_slot->lock);
    m_slot->freed.wait(guard, [this] { return m_slot->context == nullptr && !m_slot->releasing; });
}

bool MPVRenderContext::isLive() const {
    std::lock_guard lock(m_slot->lock);
    return m_slot->context != nullptr;
}

}  // namespace pellora::player
