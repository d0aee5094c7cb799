/*
 * Builds the process-wide table of FFmpeg function pointers by opening four shared libraries at
 * run time and looking up each entry by its name. The first call of shared() runs openTable(),
 * which opens all four libraries before it resolves the first symbol. A failure at either stage
 * leaves through unavailable() as an exception, so a caller gets a completely filled table or
 * none.
 */
#include "core/media/Ffmpeg.hpp"

#include <dlfcn.h>

#include <string>

extern "C" {
#include <libavcodec/version_major.h>
#include <libavformat/version_major.h>
#include <libavutil/macros.h>
#include <libavutil/version.h>
#include <libswscale/version_major.h>
}

#include "base/Error.hpp"

namespace pellora::core {

namespace {

// The first text is the message to show, while `detail` carries the technical cause. Because this
// never returns, callers can use the checked pointer straight after the test.
[[noreturn]] void unavailable(const std::string& detail) {
    throw base::Error("The video libraries couldn't be loaded. Reinstalling Pellora may help.", detail);
}

// Never closed: the table's pointers are handed out for the life of the process.
void* openLibrary(const char* soname) {
    // RTLD_NOW binds every function the library needs at once, so an unmet dependency fails here
    // and not in the middle of a later call. RTLD_LOCAL keeps the symbols out of global lookup,
    // which is why each entry is fetched through its handle.
    void* library = ::dlopen(soname, RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        // dlerror() clears the pending message as it returns it, so it is called once and the
        // result kept; it may be null, hence the fallback text.
        const char* message = ::dlerror();
        unavailable(message ? message : std::string("cannot open ") + soname);
    }
    return library;
}

// dlsym() yields an untyped address. `F` is deduced from the table's field, whose type comes from
// FFmpeg's own declaration, so the cast cannot drift from the header.
template <class F>
void resolveEntry(void* library, const char* soname, const char* symbol, F& field) {
    void* address = ::dlsym(library, symbol);
    if (address == nullptr) unavailable(std::string(soname) + " has no " + symbol);
    field = reinterpret_cast<F>(address);
}

Ffmpeg openTable() {
    // The macro expands the version number before quoting it: a major version of 7 would give
    // "libavutil.so.7".
    static constexpr const char* util = "libavutil.so." AV_STRINGIFY(LIBAVUTIL_VERSION_MAJOR);
    static constexpr const char* codec = "libavcodec.so." AV_STRINGIFY(LIBAVCODEC_VERSION_MAJOR);
    static constexpr const char* format = "libavformat.so." AV_STRINGIFY(LIBAVFORMAT_VERSION_MAJOR);
    static constexpr const char* scale = "libswscale.so." AV_STRINGIFY(LIBSWSCALE_VERSION_MAJOR);
    // If a later library fails to open, the earlier ones stay loaded, and a retry gets the same
    // handles again.
    void* const utilLibrary = openLibrary(util);
    void* const codecLibrary = openLibrary(codec);
    void* const formatLibrary = openLibrary(format);
    void* const scaleLibrary = openLibrary(scale);

    Ffmpeg api{};
// One argument pair yields handle, soname, symbol and field: (util, av_free) becomes
// resolveEntry(utilLibrary, util, "av_free", api.av_free). A new entry point needs both a field in
// the header and a line here; without the line its pointer stays null from the initialisation
// above.
#define PELLORA_FFMPEG_ENTRY(library, name) resolveEntry(library##Library, library, #name, api.name)
    PELLORA_FFMPEG_ENTRY(util, av_malloc);
    PELLORA_FFMPEG_ENTRY(util, av_free);
    PELLORA_FFMPEG_ENTRY(util, av_freep);
    PELLORA_FFMPEG_ENTRY(util, av_strdup);
    PELLORA_FFMPEG_ENTRY(util, av_strerror);
    PELLORA_FFMPEG_ENTRY(util, av_dict_get);
    PELLORA_FFMPEG_ENTRY(util, av_dict_set);
    PELLORA_FFMPEG_ENTRY(util, av_dict_free);
    PELLORA_FFMPEG_ENTRY(util, av_log_get_level);
    PELLORA_FFMPEG_ENTRY(util, av_log_set_level);
    PELLORA_FFMPEG_ENTRY(util, av_frame_alloc);
    PELLORA_FFMPEG_ENTRY(util, av_frame_free);
    PELLORA_FFMPEG_ENTRY(util, av_frame_get_buffer);
    PELLORA_FFMPEG_ENTRY(util, av_frame_make_writable);
    PELLORA_FFMPEG_ENTRY(codec, avcodec_get_name);
    PELLORA_FFMPEG_ENTRY(codec, avcodec_find_encoder_by_name);
    PELLORA_FFMPEG_ENTRY(codec, avcodec_alloc_context3);
    PELLORA_FFMPEG_ENTRY(codec, avcodec_free_context);
    PELLORA_FFMPEG_ENTRY(codec, avcodec_open2);
    PELLORA_FFMPEG_ENTRY(codec, avcodec_parameters_from_context);
    PELLORA_FFMPEG_ENTRY(codec, avcodec_send_frame);
    PELLORA_FFMPEG_ENTRY(codec, avcodec_receive_packet);
    PELLORA_FFMPEG_ENTRY(codec, av_packet_alloc);
    PELLORA_FFMPEG_ENTRY(codec, av_packet_free);
    PELLORA_FFMPEG_ENTRY(codec, av_packet_rescale_ts);
    PELLORA_FFMPEG_ENTRY(format, avio_alloc_context);
    PELLORA_FFMPEG_ENTRY(format, avio_context_free);
    PELLORA_FFMPEG_ENTRY(format, avio_open2);
    PELLORA_FFMPEG_ENTRY(format, avio_closep);
    PELLORA_FFMPEG_ENTRY(format, avformat_alloc_context);
    PELLORA_FFMPEG_ENTRY(format, avformat_open_input);
    PELLORA_FFMPEG_ENTRY(format, avformat_close_input);
    PELLORA_FFMPEG_ENTRY(format, avformat_alloc_output_context2);
    PELLORA_FFMPEG_ENTRY(format, avformat_new_stream);
    PELLORA_FFMPEG_ENTRY(format, avformat_free_context);
    PELLORA_FFMPEG_ENTRY(format, avformat_write_header);
    PELLORA_FFMPEG_ENTRY(format, av_interleaved_write_frame);
    PELLORA_FFMPEG_ENTRY(format, av_write_trailer);
    PELLORA_FFMPEG_ENTRY(scale, sws_getContext);
    PELLORA_FFMPEG_ENTRY(scale, sws_freeContext);
    PELLORA_FFMPEG_ENTRY(scale, sws_getCoefficients);
    PELLORA_FFMPEG_ENTRY(scale, sws_setColorspaceDetails);
    PELLORA_FFMPEG_ENTRY(scale, sws_scale);
#undef PELLORA_FFMPEG_ENTRY
    return api;
}

}  // namespace

// Threads that arrive during the first call wait until the one running openTable() has finished.
const Ffmpeg& Ffmpeg::shared() {
    // An exception leaves it uninitialised, so the next call opens the libraries again.
    static const Ffmpeg table = openTable();
    return table;
}

}  // namespace pellora::core
