#include "player/mpv/MPVRenderContext.hpp"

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
    std::lock_guard lock(m_lock);
    if (m_context == nullptr) return;
    auto* context = m_context;
    m_context = nullptr;
    std::function<void()> restore;
    if (m_activator) restore = m_activator();
    m_api.renderContextSetUpdateCallback(context, nullptr, nullptr);
    m_api.renderContextFree(context);
    if (restore) restore();
}

bool MPVRenderContext::isLive() const {
    std::lock_guard lock(m_lock);
    return m_context != nullptr;
}

void MPVRenderContext::setContextActivator(ContextActivator activator) {
    std::lock_guard lock(m_lock);
    m_activator = std::move(activator);
}

}  // namespace pellora::player
