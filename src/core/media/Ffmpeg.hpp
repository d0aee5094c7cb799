#pragma once
// FFmpeg's libraries, opened with the dynamic loader on first use instead of linked. Linked, they
// and the hundred-odd codec libraries they bring would be mapped and relocated before `main` at
// every start, for the media probe and the demo clips alone, which most runs never reach.
// `Ffmpeg::shared()` is the process-wide table of the entry points Pellora calls, opened once;
// immutable, called through from any thread. The headers are those the table was compiled against,
// and the sonames opened are theirs, so the table and the libraries always agree.

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
#include <libavutil/error.h>
#include <libavutil/frame.h>
#include <libavutil/log.h>
#include <libavutil/mem.h>
#include <libswscale/swscale.h>
}

namespace pellora::core {

struct Ffmpeg {
    // libavutil
    decltype(&::av_malloc) av_malloc;
    decltype(&::av_free) av_free;
    decltype(&::av_freep) av_freep;
    decltype(&::av_strdup) av_strdup;
    decltype(&::av_strerror) av_strerror;
    decltype(&::av_dict_get) av_dict_get;
    decltype(&::av_dict_set) av_dict_set;
    decltype(&::av_dict_free) av_dict_free;
    decltype(&::av_log_get_level) av_log_get_level;
    decltype(&::av_log_set_level) av_log_set_level;
    decltype(&::av_frame_alloc) av_frame_alloc;
    decltype(&::av_frame_free) av_frame_free;
    decltype(&::av_frame_get_buffer) av_frame_get_buffer;
    decltype(&::av_frame_make_writable) av_frame_make_writable;
    // libavcodec
    decltype(&::avcodec_get_name) avcodec_get_name;
    decltype(&::avcodec_find_encoder_by_name) avcodec_find_encoder_by_name;
    decltype(&::avcodec_alloc_context3) avcodec_alloc_context3;
    decltype(&::avcodec_free_context) avcodec_free_context;
    decltype(&::avcodec_open2) avcodec_open2;
    decltype(&::avcodec_parameters_from_context) avcodec_parameters_from_context;
    decltype(&::avcodec_send_frame) avcodec_send_frame;
    decltype(&::avcodec_receive_packet) avcodec_receive_packet;
    decltype(&::av_packet_alloc) av_packet_alloc;
    decltype(&::av_packet_free) av_packet_free;
    decltype(&::av_packet_rescale_ts) av_packet_rescale_ts;
    // libavformat
    decltype(&::avio_alloc_context) avio_alloc_context;
    decltype(&::avio_context_free) avio_context_free;
    decltype(&::avio_open2) avio_open2;
    decltype(&::avio_closep) avio_closep;
    decltype(&::avformat_alloc_context) avformat_alloc_context;
    decltype(&::avformat_open_input) avformat_open_input;
    decltype(&::avformat_close_input) avformat_close_input;
    decltype(&::avformat_alloc_output_context2) avformat_alloc_output_context2;
    decltype(&::avformat_new_stream) avformat_new_stream;
    decltype(&::avformat_free_context) avformat_free_context;
    decltype(&::avformat_write_header) avformat_write_header;
    decltype(&::av_interleaved_write_frame) av_interleaved_write_frame;
    decltype(&::av_write_trailer) av_write_trailer;
    // libswscale
    decltype(&::sws_getContext) sws_getContext;
    decltype(&::sws_freeContext) sws_freeContext;
    decltype(&::sws_getCoefficients) sws_getCoefficients;
    decltype(&::sws_setColorspaceDetails) sws_setColorspaceDetails;
    decltype(&::sws_scale) sws_scale;

    // The table, opened on the first call. Throws base::Error ("The video libraries couldn't be
    // loaded.", with the loader's message as the detail) when a library or an entry point is
    // missing; a later call tries again.
    static const Ffmpeg& shared();
};

}  // namespace pellora::core
