#include "player/mpv/MPVRenderContext.hpp"

#include <utility>

namespace pellora::player {

void MPVRenderContext::adopt(mpvapi::RenderContext* context, mpvapi::RenderUpdateFunction update, void* updateContext) {
    std::lock_guard lock(m_lock);
    m_context = context;
    m_api.renderContextSetUpdateCallback(context, update, updateContext);
}

bool MPVRenderContext::render(int fbo, int width, int height, bool flipY) {
    std::lock_guard lock(m_lock);
    if (m_context == nullptr) return false;
    // Every draw renders; the flags only tell whether a decoded frame is among what is drawn.
    const bool newFrame = (m_api.renderContextUpdate(m_context) & mpvapi::renderUpdateFrame) != 0;
    mpvapi::OpenGLFbo target{fbo, width, height, 0};
    int flip = flipY ? 1 : 0;
    mpvapi::RenderParam params[] = {
        {mpvapi::renderParamOpenGLFbo, &target},
        {mpvapi::renderParamFlipY, &flip},
        {mpvapi::renderParamInvalid, nullptr},
    };
    const bool rendered = m_api.renderContextRender(m_context, params) >= 0;
    if (rendered && newFrame) m_drewVideoFrame = true;
    return rendered;
}

bool MPVRenderContext::hasDrawnVideoFrame() const {
    std::lock_guard lock(m_lock);
    return m_drewVideoFrame;
}

void MPVRenderContext::reportSwap() {
    std::lock_guard lock(m_lock);
    if (m_context != nullptr) m_api.renderContextReportSwap(m_context);
}

void MPVRenderContext::free() {
    mpvapi::RenderContext* context = nullptr;
    OwnerThread owner;
    {
        // Waits for a frame being drawn; no later one draws with it.
        std::lock_guard lock(m_lock);
        if (m_context == nullptr) return;
        context = std::exchange(m_context, nullptr);
        owner = m_owner;
    }
    const auto release = [api = m_api, context] {
        api.renderContextSetUpdateCallback(context, nullptr, nullptr);
        api.renderContextFree(context);
    };
    if (!owner || !owner(release)) release();
}

bool MPVRenderContext::isLive() const {
    std::lock_guard lock(m_lock);
    return m_context != nullptr;
}

void MPVRenderContext::setOwnerThread(OwnerThread owner) {
    std::lock_guard lock(m_lock);
    m_owner = std::move(owner);
}

}  // namespace pellora::player
