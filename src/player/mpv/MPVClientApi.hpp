#pragma once
// The parts of libmpv's public client and render interfaces (client API 2.x) that the player calls,
// declared here because libmpv is opened at run time rather than linked. Layouts and numbers follow
// libmpv's documented C interface.

#include <cstdint>

namespace pellora::player::mpvapi {

struct Handle;         // mpv_handle
struct RenderContext;  // mpv_render_context

// mpv_format
enum Format : int { formatNone = 0, formatString = 1, formatFlag = 3, formatDouble = 5 };

// mpv_event_id
enum EventId : int {
    eventNone = 0,
    eventShutdown = 1,
    eventLogMessage = 2,
    eventStartFile = 6,
    eventEndFile = 7,
    eventFileLoaded = 8,
    eventPropertyChange = 22,
};

// mpv_end_file_reason
enum EndFileReason : int { endFileEof = 0, endFileStop = 2, endFileQuit = 3, endFileError = 4, endFileRedirect = 5 };

// mpv_error codes the player gives its own sentences to.
enum ErrorCode : int {
    errorLoadingFailed = -13,
    errorAudioOutputInitFailed = -14,
    errorVideoOutputInitFailed = -15,
    errorNothingToPlay = -16,
    errorUnknownFormat = -17,
};

struct Event {  // mpv_event
    int eventId;
    int error;
    std::uint64_t replyUserdata;
    void* data;
};

struct EventProperty {  // mpv_event_property
    const char* name;
    int format;
    void* data;
};

struct EventLogMessage {  // mpv_event_log_message
    const char* prefix;
    const char* level;
    const char* text;
    int logLevel;
};

struct EventEndFile {  // mpv_event_end_file (the leading members only)
    int reason;
    int error;
};

// mpv_render_param_type
enum RenderParamType : int {
    renderParamInvalid = 0,
    renderParamApiType = 1,
    renderParamOpenGLInitParams = 2,
    renderParamOpenGLFbo = 3,
    renderParamFlipY = 4,
    renderParamX11Display = 8,
    renderParamWaylandDisplay = 9,
};

// mpv_render_update_flag: mpv_render_context_update's answer holds a new video frame to draw.
constexpr std::uint64_t renderUpdateFrame = 1;

struct RenderParam {  // mpv_render_param
    int type;
    void* data;
};

struct OpenGLInitParams {  // mpv_opengl_init_params
    void* (*getProcAddress)(void* context, const char* name);
    void* getProcAddressContext;
};

struct OpenGLFbo {  // mpv_opengl_fbo
    int fbo;
    int w;
    int h;
    int internalFormat;
};

using WakeupFunction = void (*)(void* context);
using RenderUpdateFunction = void (*)(void* context);

constexpr unsigned long makeVersion(unsigned long major, unsigned long minor) { return (major << 16) | minor; }

}  // namespace pellora::player::mpvapi
