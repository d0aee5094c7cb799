/*
 * Turns a clip description into a finished MP4 by drawing each frame and passing it through
 * FFmpeg. generate() gets the frame count first, which also validates the settings, then encodes
 * into a temporary file and renames it over the destination. Inside encode(), a picture goes from
 * BGRA pixels through the colour converter into one reused YUV frame, on to the encoder, and the
 * resulting packets go to the muxer. Failed FFmpeg calls become GeneratorError, and the owning
 * wrappers release FFmpeg's objects while the exception unwinds.
 */
#include "engine/demo/SampleVideoGenerator.hpp"

#include <cerrno>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <mutex>
#include <system_error>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>

#include "base/Error.hpp"
#include "core/media/Ffmpeg.hpp"
#include "engine/demo/SampleFramePainter.hpp"

namespace pellora::engine::SampleVideoGenerator {

namespace {

namespace fs = std::filesystem;

// Sizes beyond this are refused: no H.264 level holds them, and the frame arithmetic stays small.
constexpr int kMaxSide = 16384;
// Fast enough for demo start and the tests; the bit rate, not the preset, sets the file size.
constexpr const char* kPreset = "veryfast";

// Being noreturn lets ffmpeg() end in a catch block without a value to return.
[[noreturn]] void fail(std::string reason) { throw GeneratorError::writerFailed(std::move(reason)); }

// FFmpeg's entry points; libraries that cannot be opened are a clip that cannot be written.
const core::Ffmpeg& ffmpeg() {
    try {
        return core::Ffmpeg::shared();
    } catch (const base::Error& error) {
        // Rethrown as GeneratorError so that callers of generate() meet one error type for a
        // missing library and a failed encode alike.
        fail(error.technicalDetail());
    }
}

std::string avError(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    // A negative result means FFmpeg has no description for the code, so the bare number is
    // reported instead.
    if (ffmpeg().av_strerror(code, text, sizeof text) < 0) return fmt::format("error {}", code);
    return text;
}

// FFmpeg signals failure with negative values only. Zero and positive results pass, which matters
// for calls such as sws_scale, whose success value is a number of rows.
void check(int result, const char* what) {
    if (result < 0) fail(fmt::format("{}: {}", what, avError(result)));
}

// libx264 and the muxer report statistics at the information level; a process that has not chosen
// a level of its own hears only warnings and errors.
void quietLibraryLogging() {
    static std::once_flag once;
    // The log level belongs to the whole process, so clips starting together must not race to
    // change it. Running once also leaves alone a level that the process sets later.
    std::call_once(once, [] {
        if (ffmpeg().av_log_get_level() == AV_LOG_INFO) ffmpeg().av_log_set_level(AV_LOG_WARNING);
    });
}

struct FormatContextDeleter {
    void operator()(AVFormatContext* context) const {
        // avformat_free_context does not close the output file, so it is closed first. `pb` is
        // null when the file was never opened or when encode() has already closed it.
        if (context->pb != nullptr && !(context->oformat->flags & AVFMT_NOFILE)) ffmpeg().avio_closep(&context->pb);
        ffmpeg().avformat_free_context(context);
    }
};
struct CodecContextDeleter {
    void operator()(AVCodecContext* context) const { ffmpeg().avcodec_free_context(&context); }
};
struct FrameDeleter {
    void operator()(AVFrame* frame) const { ffmpeg().av_frame_free(&frame); }
};
struct PacketDeleter {
    void operator()(AVPacket* packet) const { ffmpeg().av_packet_free(&packet); }
};
struct ScalerDeleter {
    void operator()(SwsContext* context) const { ffmpeg().sws_freeContext(context); }
};
// FFmpeg's open calls replace `entries` with the options they did not use, so the destructor frees
// whatever is left at the end of the scope, on failure too.
struct Dictionary {
    ~Dictionary() { ffmpeg().av_dict_free(&entries); }
    void set(const char* key, const char* value) {
        check(ffmpeg().av_dict_set(&entries, key, value, 0), "cannot set an option");
    }
    AVDictionary* entries = nullptr;
};

// A hidden file beside the destination that the clip is encoded into; removed unless kept.
class TemporaryFile {
public:
    // Sharing the destination's folder keeps both names on one file system, which rename() needs.
    // For `clip.mp4` the pattern is `.clip.mp4-XXXXXX`, and mkstemp overwrites the six X's in
    // place with the name it chose.
    explicit TemporaryFile(const fs::path& destination) {
        // A bare file name has an empty parent path, which stands for the current folder.
        const fs::path folder = destination.has_parent_path() ? destination.parent_path() : fs::path(".");
        std::string pattern = (folder / ("." + destination.filename().string() + "-XXXXXX")).string();
        // The descriptor serves only to claim a unique name; the muxer opens the file again by its
        // path.
        const int fd = ::mkstemp(pattern.data());
        if (fd < 0) {
            fail(fmt::format("cannot create a file in {}: {}", folder.string(), base::systemErrorText(errno)));
        }
        // mkstemp makes the file private; a finished clip is an ordinary file, readable by others.
        ::fchmod(fd, 0644);
        ::close(fd);
        m_path = pattern;
    }
    ~TemporaryFile() {
        if (!m_path.empty()) {
            // The error code overload keeps a failed removal from throwing out of a destructor,
            // which would end the process during unwinding.
            std::error_code ignored;
            fs::remove(m_path, ignored);
        }
    }
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    const fs::path& path() const noexcept { return m_path; }

    void moveTo(const fs::path& destination) {
        std::error_code error;
        fs::rename(m_path, destination, error);
        if (error)
            fail(fmt::format("cannot rename the finished clip to {}: {}", destination.string(), error.message()));
        // An empty path tells the destructor that there is nothing to remove. When the rename
        // fails the path stays set, so the temporary file is still cleaned up.
        m_path.clear();
    }

private:
    fs::path m_path;
};

void validate(const Spec& spec) {
    // The sizes must be even because yuv420p stores one colour sample for every two pixels in each
    // direction.
    if (spec.width <= 0 || spec.height <= 0 || spec.width % 2 != 0 || spec.height % 2 != 0) {
        fail(fmt::format("the size {}x{} is not a positive, even number of pixels each way", spec.width, spec.height));
    }
    if (spec.width > kMaxSide || spec.height > kMaxSide) {
        fail(fmt::format("the size {}x{} is larger than {} pixels", spec.width, spec.height, kMaxSide));
    }
    if (spec.framesPerSecond < 1)
        fail(fmt::format("the frame rate {} is below one frame per second", spec.framesPerSecond));
    // NaN compares false with everything, so `duration < 0` alone would let it through. Zero
    // passes here and is refused by generate(), while frameCount() reports it as 0 frames.
    if (!std::isfinite(spec.duration) || spec.duration < 0) {
        fail(fmt::format("the duration {} is not a finite, non-negative number of seconds", spec.duration));
    }
    if (!std::isfinite(spec.hue)) fail("the hue is not a finite number");
    if (spec.bitsPerSecond < 1) fail(fmt::format("the bit rate {} is below one bit per second", spec.bitsPerSecond));
}

// Encodes `frames` frames of the clip into an MP4 file at `path`, movie header first.
void encode(const Spec& spec, long long frames, const fs::path& path, const std::atomic<bool>* abandon) {
    quietLibraryLogging();
    const AVCodec* codec = ffmpeg().avcodec_find_encoder_by_name("libx264");
    if (codec == nullptr) fail("no video encoder available");

    // The explicit file protocol keeps a colon in the path from being read as another protocol.
    const std::string url = "file:" + path.string();
    // FFmpeg hands the context back through a raw pointer, which the owner below takes over as
    // soon as the call has succeeded.
    AVFormatContext* rawFormat = nullptr;
    check(ffmpeg().avformat_alloc_output_context2(&rawFormat, nullptr, "mp4", url.c_str()),
          "cannot create the MP4 muxer");
    const std::unique_ptr<AVFormatContext, FormatContextDeleter> format(rawFormat);
    // The faststart pass reopens the file through the context's own protocol list.
    format->protocol_whitelist = ffmpeg().av_strdup("file");
    if (format->protocol_whitelist == nullptr) fail("out of memory");

    // The stream belongs to the format context and is freed with it, so it gets no owner of its
    // own.
    AVStream* stream = ffmpeg().avformat_new_stream(format.get(), nullptr);
    if (stream == nullptr) fail("cannot add the video stream");

    const std::unique_ptr<AVCodecContext, CodecContextDeleter> encoder(ffmpeg().avcodec_alloc_context3(codec));
    if (!encoder) fail("cannot create the H.264 encoder");
    encoder->width = spec.width;
    encoder->height = spec.height;
    encoder->pix_fmt = AV_PIX_FMT_YUV420P;
    // One tick is one frame, so a frame's index is its timestamp: at 30 frames per second, frame
    // 45 is shown at 1.5 seconds.
    encoder->time_base = AVRational{1, spec.framesPerSecond};
    encoder->framerate = AVRational{spec.framesPerSecond, 1};
    encoder->sample_aspect_ratio = AVRational{1, 1};
    encoder->bit_rate = spec.bitsPerSecond;
    // A key frame at least every two seconds of video.
    encoder->gop_size = spec.framesPerSecond > std::numeric_limits<int>::max() / 2 ? std::numeric_limits<int>::max()
                                                                                   : 2 * spec.framesPerSecond;
    encoder->color_range = AVCOL_RANGE_MPEG;
    encoder->colorspace = AVCOL_SPC_BT709;
    encoder->color_primaries = AVCOL_PRI_BT709;
    encoder->color_trc = AVCOL_TRC_BT709;
    // MP4 keeps the encoder's parameter sets in the file's header instead of repeating them in the
    // stream. The flag has to be set before the encoder is opened.
    if (format->oformat->flags & AVFMT_GLOBALHEADER) encoder->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    {
        Dictionary options;
        options.set("preset", kPreset);
        options.set("profile", "high");
        check(ffmpeg().avcodec_open2(encoder.get(), codec, &options.entries), "cannot open the H.264 encoder");
    }
    // Copied only after opening, because the encoder produces its header data while it opens.
    check(ffmpeg().avcodec_parameters_from_context(stream->codecpar, encoder.get()),
          "cannot describe the video stream");
    // This is only a request: writing the header may replace the stream's time base, which is why
    // drain() rescales each packet.
    stream->time_base = encoder->time_base;
    stream->avg_frame_rate = encoder->framerate;

    {
        Dictionary options;
        options.set("protocol_whitelist", "file");
        check(ffmpeg().avio_open2(&format->pb, url.c_str(), AVIO_FLAG_WRITE, nullptr, &options.entries),
              "cannot open the output file");
    }
    {
        Dictionary options;
        // The option is read here but takes effect in av_write_trailer, which moves the index in
        // front of the video data.
        options.set("movflags", "+faststart");
        check(ffmpeg().avformat_write_header(format.get(), &options.entries), "cannot write the MP4 header");
    }

    // Source and target sizes are equal, so only the pixel format and the colour range change.
    const std::unique_ptr<SwsContext, ScalerDeleter> scaler(
        ffmpeg().sws_getContext(spec.width, spec.height, AV_PIX_FMT_BGRA, spec.width, spec.height, AV_PIX_FMT_YUV420P,
                                SWS_BILINEAR, nullptr, nullptr, nullptr));
    if (!scaler) fail("cannot create the colour converter");
    // Drawn in full-range RGB, encoded as limited-range BT.709 (what the stream is tagged with).
    const int* bt709 = ffmpeg().sws_getCoefficients(SWS_CS_ITU709);
    // The 1 and 0 after the coefficients mark full-range input and limited-range output: black 0
    // becomes luma 16 and white 255 becomes 235. The last three values leave brightness, contrast
    // and saturation unchanged, with 1 << 16 meaning 1.0.
    ffmpeg().sws_setColorspaceDetails(scaler.get(), bt709, 1, bt709, 0, 0, 1 << 16, 1 << 16);

    const std::unique_ptr<AVFrame, FrameDeleter> frame(ffmpeg().av_frame_alloc());
    const std::unique_ptr<AVPacket, PacketDeleter> packet(ffmpeg().av_packet_alloc());
    if (!frame || !packet) fail("out of memory");
    // Format and size must be set before av_frame_get_buffer, which works out the planes from
    // them.
    frame->format = AV_PIX_FMT_YUV420P;
    frame->width = spec.width;
    frame->height = spec.height;
    frame->color_range = encoder->color_range;
    frame->colorspace = encoder->colorspace;
    frame->color_primaries = encoder->color_primaries;
    frame->color_trc = encoder->color_trc;
    check(ffmpeg().av_frame_get_buffer(frame.get(), 0), "cannot allocate a video frame");

    // BGRA takes four bytes a pixel. At the largest side, 16384, a row is 65,536 bytes and the
    // picture 1 GiB, so the stride still fits the int that sws_scale takes.
    const std::ptrdiff_t stride = static_cast<std::ptrdiff_t>(spec.width) * 4;
    std::vector<std::uint8_t> picture(static_cast<std::size_t>(stride) * static_cast<std::size_t>(spec.height));
    SampleFramePainter painter(spec);

    // Writes out the packets that are ready. A frame sent may yield none, one or several, since
    // the encoder holds frames back to reorder them. EAGAIN means that it wants more input, EOF
    // that a flush has finished.
    auto drain = [&] {
        for (;;) {
            const int received = ffmpeg().avcodec_receive_packet(encoder.get(), packet.get());
            if (received == AVERROR(EAGAIN) || received == AVERROR_EOF) return;
            check(received, "the H.264 encoder failed");
            // If the muxer chose 1/15360 for a 30 fps clip, timestamp 45 becomes 45 * 512 = 23040.
            // Without this step the clip would play at the wrong speed.
            ffmpeg().av_packet_rescale_ts(packet.get(), encoder->time_base, stream->time_base);
            packet->stream_index = stream->index;
            // The muxer takes over the packet's data and leaves the packet blank, ready for the
            // next receive.
            check(ffmpeg().av_interleaved_write_frame(format.get(), packet.get()), "cannot write a video packet");
        }
    };

    for (long long i = 0; i < frames; ++i) {
        // Relaxed order is enough because the flag announces no other data. A null pointer means
        // that the encode cannot be given up.
        if (abandon && abandon->load(std::memory_order_relaxed)) fail("the clip was given up");
        painter.paint(i, frames, picture.data(), stride);
        // The encoder may still hold the buffer of an earlier frame. This call then gives the
        // frame a new one, so that drawing does not alter a picture waiting to be encoded.
        check(ffmpeg().av_frame_make_writable(frame.get()), "cannot reuse the video frame");
        const std::uint8_t* const source[] = {picture.data()};
        const int sourceStride[] = {static_cast<int>(stride)};
        check(ffmpeg().sws_scale(scaler.get(), source, sourceStride, 0, spec.height, frame->data, frame->linesize),
              "cannot convert a frame to YUV");
        frame->pts = i;
        check(ffmpeg().avcodec_send_frame(encoder.get(), frame.get()), "the H.264 encoder refused a frame");
        drain();
    }
    // A null frame marks the end of input. The drain that follows collects the frames still held
    // back, which would otherwise be missing from the end of the clip.
    check(ffmpeg().avcodec_send_frame(encoder.get(), nullptr), "cannot flush the H.264 encoder");
    drain();
    check(ffmpeg().av_write_trailer(format.get()), "cannot finish the MP4 file");
    // Closing here rather than in the deleter lets an error from the last buffered writes be
    // reported before the file is renamed. It also sets `pb` to null, so the deleter does not
    // close it again.
    check(ffmpeg().avio_closep(&format->pb), "cannot close the output file");
}

}  // namespace

// The base class is initialised before the members, so `reason` is copied there first and moved
// from only afterwards.
GeneratorError::GeneratorError(Kind kind, std::string reason)
    : base::Error("A demo video clip could not be written.", reason), m_kind(kind), m_reason(std::move(reason)) {}

GeneratorError GeneratorError::writerFailed(std::string reason) { return {Kind::writerFailed, std::move(reason)}; }

long long frameCount(const Spec& spec) {
    validate(spec);
    // 30 frames per second for 2.55 seconds gives 76.5, hence 76 frames. A huge finite duration
    // can overflow to infinity; the check below refuses that too, since converting it to an
    // integer would be undefined.
    const double frames = std::trunc(static_cast<double>(spec.framesPerSecond) * spec.duration);
    // 2^63 is the first double beyond the range of a 64-bit count.
    if (!(frames < 9223372036854775808.0)) fail(fmt::format("the duration {} gives too many frames", spec.duration));
    return static_cast<long long>(frames);
}

void generate(const Spec& spec, const fs::path& destination, const std::atomic<bool>* abandon) {
    const long long frames = frameCount(spec);
    if (frames < 1) fail(fmt::format("the duration {} is too short for a single frame", spec.duration));

    std::error_code ignored;
    // A missing file is no error here. If something could not be removed, the final rename either
    // replaces it or reports the problem.
    fs::remove(destination, ignored);
    TemporaryFile temporary(destination);
    // When this throws, `temporary` goes out of scope and deletes the partial file.
    encode(spec, frames, temporary.path(), abandon);
    temporary.moveTo(destination);
}

}  // namespace pellora::engine::SampleVideoGenerator
