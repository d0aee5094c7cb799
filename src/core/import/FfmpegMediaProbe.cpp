/*
 * Reads container, codec, size, track and duration details from a video file through FFmpeg, under
 * a deadline. The coroutine entry queues a job for detached worker threads and races it against a
 * timer, and the first to end resumes the caller; the direct entry runs the same probe on the
 * calling thread. Both pass an InterruptState down to the read callback and FFmpeg's interrupt
 * callback, which is how a timeout or an abandoned race stops work in progress.
 */
#include "core/import/FfmpegMediaProbe.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

#include <asio/associated_executor.hpp>
#include <asio/async_result.hpp>
#include <asio/execution/outstanding_work.hpp>
#include <asio/post.hpp>
#include <asio/prefer.hpp>
#include <asio/steady_timer.hpp>
#include <asio/use_awaitable.hpp>

#include "base/Files.hpp"
#include "base/NamedThread.hpp"
#include "base/async/PostHome.hpp"
#include "core/import/FileSafety.hpp"
#include "core/media/Ffmpeg.hpp"

namespace pellora::core {

// The probe's worker threads. They hold this state themselves and are never joined: a read that
// never returns keeps its thread, never the probe's owner. Jobs queued before the probe goes still
// run, so each caller is answered; then the threads end.
struct FfmpegMediaProbe::Workers {
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<std::function<void()>> jobs;
    bool closing = false;

    void post(std::function<void()> job) {
        {
            const std::lock_guard lock(mutex);
            jobs.push_back(std::move(job));
        }
        wake.notify_one();
    }

    void close() {
        {
            const std::lock_guard lock(mutex);
            // Set under the mutex so that a worker cannot check the condition, miss the change and
            // then sleep through the notification.
            closing = true;
        }
        wake.notify_all();
    }

    static void work(const std::shared_ptr<Workers>& self) {
        for (;;) {
            std::function<void()> job;
            {
                std::unique_lock lock(self->mutex);
                self->wake.wait(lock, [&] { return self->closing || !self->jobs.empty(); });
                // An empty queue after the wait means closing is set. Testing the queue rather
                // than the flag lets the remaining jobs run first.
                if (self->jobs.empty()) return;
                job = std::move(self->jobs.front());
                self->jobs.pop_front();
            }
            // Runs without the lock, so posting and the other workers are not held up. The job is
            // local to this pass, so whatever it captured is released before the next wait.
            job();
        }
    }
};

namespace {

const Ffmpeg& ffmpeg() { return Ffmpeg::shared(); }

struct InterruptState {
    std::chrono::steady_clock::time_point deadline;
    // Null when no race exists, as in probeNow; otherwise it points into the ProbeRace, which the
    // job keeps alive.
    const std::atomic<bool>* abandoned = nullptr;
    bool expired = false;
};

// A non-zero return makes FFmpeg give up. The expired flag remembers that, because the error code
// alone would not let probeWith tell a timeout from a broken file.
int interruptCallback(void* opaque) {
    auto* state = static_cast<InterruptState*>(opaque);
    if ((state->abandoned && state->abandoned->load(std::memory_order_relaxed)) ||
        std::chrono::steady_clock::now() >= state->deadline) {
        state->expired = true;
        return 1;
    }
    return 0;
}

// libavformat reads the file through the descriptor that was checked to be a regular file, so it
// never opens the path itself; every read also honours the deadline.
struct FileInput {
    int fd = -1;
    std::int64_t position = 0;
    InterruptState* interrupt = nullptr;
};

int readInput(void* opaque, std::uint8_t* buffer, int size) {
    auto* input = static_cast<FileInput*>(opaque);
    if (interruptCallback(input->interrupt) != 0) return AVERROR_EXIT;
    for (;;) {
        // Reads at the tracked position and leaves the descriptor's own offset alone, so seekInput
        // only has to change a number.
        const ssize_t got = ::pread(input->fd, buffer, static_cast<std::size_t>(size), input->position);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return AVERROR(errno);
        // FFmpeg expects an explicit end-of-file code here, not a zero count.
        if (got == 0) return AVERROR_EOF;
        input->position += got;
        return static_cast<int>(got);
    }
}

std::int64_t seekInput(void* opaque, std::int64_t offset, int whence) {
    auto* input = static_cast<FileInput*>(opaque);
    struct stat info {};
    // FFmpeg may add the force flag to the seek mode, so it is masked off before the comparison.
    switch (whence & ~AVSEEK_FORCE) {
        // A query for the file size, which must not move the position.
        case AVSEEK_SIZE:
            if (::fstat(input->fd, &info) != 0) return AVERROR(errno);
            return info.st_size;
        case SEEK_SET:
            break;
        case SEEK_CUR:
            offset += input->position;
            break;
        case SEEK_END:
            if (::fstat(input->fd, &info) != 0) return AVERROR(errno);
            offset += info.st_size;
            break;
        default:
            return AVERROR(EINVAL);
    }
    // From position 1000, a relative seek of -200 gives 800, while -1200 gives -200 and is refused
    // with the position unchanged.
    if (offset < 0) return AVERROR(EINVAL);
    input->position = offset;
    return offset;
}

struct InputContext {
    AVIOContext* context = nullptr;
    ~InputContext() {
        if (context) {
            // Freeing the context does not free its buffer, so the buffer goes first. It is taken
            // from the context because FFmpeg may have replaced the one originally allocated.
            ffmpeg().av_freep(static_cast<void*>(&context->buffer));
            ffmpeg().avio_context_free(&context);
        }
    }
};

// The four bytes of a container code in file order, trimmed; "unknown" when they are not text.
std::string codeText(std::uint32_t tag) {
    std::string text;
    for (int shift = 0; shift < 32; shift += 8) {
        // The lowest byte comes first: 0x31637661 yields 61, 76, 63, 31 in hex, which reads
        // "avc1". A zero byte counts as not text.
        const auto byte = static_cast<unsigned char>((tag >> shift) & 0xFF);
        if (byte >= 0x80 || (byte < 0x20 && byte != '\t' && byte != '\n' && byte != '\r')) return "unknown";
        text.push_back(static_cast<char>(byte));
    }
    const auto first = text.find_first_not_of(" \t\r\n");
    // A code made only of whitespace gives an empty string, not "unknown".
    if (first == std::string::npos) return {};
    const auto last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last - first + 1);
}

std::string codecText(const AVCodecParameters& parameters) {
    // A tag of zero means that the container stored none, so FFmpeg's name for the codec is used
    // instead.
    if (parameters.codec_tag != 0) return codeText(parameters.codec_tag);
    return ffmpeg().avcodec_get_name(parameters.codec_id);
}

std::string averrorText(int code) {
    char buffer[AV_ERROR_MAX_STRING_SIZE] = {};
    ffmpeg().av_strerror(code, buffer, sizeof buffer);
    return buffer;
}

struct FormatContext {
    AVFormatContext* context = nullptr;
    ~FormatContext() {
        if (context) ffmpeg().avformat_close_input(&context);
    }
};

constexpr int kInputBufferSize = 64 * 1024;

MediaInfo probeWith(const std::filesystem::path& file, InterruptState& interrupt) {
    const base::FileDescriptor descriptor = base::openRegularFileForReading(file);
    // Holds a borrowed descriptor and is itself used by address in the callbacks, so both must
    // outlive the contexts below; reverse destruction order ensures that.
    FileInput input{descriptor.get(), 0, &interrupt};
    // Declared before the format context, which must close first.
    InputContext io;
    auto* buffer = static_cast<unsigned char*>(ffmpeg().av_malloc(kInputBufferSize));
    if (!buffer) throw std::bad_alloc();
    io.context = ffmpeg().avio_alloc_context(buffer, kInputBufferSize, 0, &input, &readInput, nullptr, &seekInput);
    if (!io.context) {
        // No context owns the buffer yet, so the InputContext destructor would not free it.
        ffmpeg().av_free(buffer);
        throw std::bad_alloc();
    }
    FormatContext holder;
    holder.context = ffmpeg().avformat_alloc_context();
    if (!holder.context) throw std::bad_alloc();
    holder.context->pb = io.context;
    // Tells FFmpeg that the I/O context belongs to the caller, so closing the format context
    // leaves it for InputContext to free.
    holder.context->flags |= AVFMT_FLAG_CUSTOM_IO;
    holder.context->interrupt_callback.callback = &interruptCallback;
    holder.context->interrupt_callback.opaque = &interrupt;
    // The bytes come from the custom I/O context; the path is passed as a name.
    const int opened = ffmpeg().avformat_open_input(&holder.context, file.c_str(), nullptr, nullptr);
    if (opened < 0) {
        // avformat_open_input frees the context on failure.
        holder.context = nullptr;
        if (interrupt.expired) throw MediaProbeError::timedOut();
        throw base::Error("The file couldn't be read as a video (" + averrorText(opened) + ").",
                          "avformat_open_input " + file.string() + ": " + averrorText(opened));
    }
    AVFormatContext& context = *holder.context;
    if (context.nb_streams == 0) throw MediaProbeError::missingVideo();

    MediaInfo info;
    info.container = FileSafety::lowercaseExtension(file.filename().string());
    bool haveVideo = false;
    double streamDuration = 0;
    for (unsigned index = 0; index < context.nb_streams; ++index) {
        const AVStream& stream = *context.streams[index];
        const AVCodecParameters& parameters = *stream.codecpar;
        if (stream.duration != AV_NOPTS_VALUE && stream.time_base.den != 0) {
            // Keeps the longest stream as a fallback length: 5,400,000 ticks at 1/90000 second
            // each give 60 seconds.
            streamDuration = std::max(streamDuration, static_cast<double>(stream.duration) * av_q2d(stream.time_base));
        }
        if (parameters.codec_type == AVMEDIA_TYPE_VIDEO) {
            // Cover art is a picture, not the film.
            if (haveVideo || (stream.disposition & AV_DISPOSITION_ATTACHED_PIC) != 0) continue;
            haveVideo = true;
            info.videoCodec = codecText(parameters);
            // Only the magnitude is kept, so a stored height of -1080 becomes 1080. Widening to 64
            // bits first keeps the smallest int from overflowing in abs.
            info.width = std::abs(static_cast<std::int64_t>(parameters.width));
            info.height = std::abs(static_cast<std::int64_t>(parameters.height));
        } else if (parameters.codec_type == AVMEDIA_TYPE_AUDIO) {
            MediaInfo::AudioTrack track;
            track.codec = codecText(parameters);
            if (parameters.ch_layout.nb_channels > 0) track.channels = parameters.ch_layout.nb_channels;
            // The container's language tag, as the libmpv probe reports it for the other files.
            if (const AVDictionaryEntry* language = ffmpeg().av_dict_get(stream.metadata, "language", nullptr, 0);
                language && language->value && *language->value) {
                track.language = language->value;
            }
            info.audioTracks.push_back(std::move(track));
        }
    }
    if (!haveVideo) throw MediaProbeError::missingVideo();
    double duration = streamDuration;
    // The container's own duration wins over the stream fallback when it is known and positive. It
    // counts in units of AV_TIME_BASE, so 60,000,000 becomes 60 seconds.
    if (context.duration != AV_NOPTS_VALUE && context.duration > 0) {
        duration = static_cast<double>(context.duration) / AV_TIME_BASE;
    }
    // Duration is still zero here when neither the container nor a stream gave a length.
    if (!std::isfinite(duration) || !(duration > 0)) throw MediaProbeError::missingDuration();
    info.durationSeconds = duration;
    return info;
}

// One probe in flight: whichever of the worker and the timer ends first completes the caller. It
// is finished, and released, on the caller's executor only: its timer belongs to that executor's
// context, which may be gone as soon as the caller has resumed.
template <class Handler>
struct ProbeRace {
    using Executor = asio::associated_executor_t<Handler>;

    ProbeRace(Handler h, Executor e) : handler(std::move(h)), executor(e), timer(e) {}

    void finish(std::exception_ptr error, std::optional<MediaInfo> value) {
        // The flag is a plain bool because the timer and the worker's result both arrive on the
        // caller's executor. The second arrival returns here, so the handler is called once.
        if (claimed) return;
        claimed = true;
        // Atomic because the worker thread polls it; a probe that lost to the timer stops at its
        // next interrupt check.
        abandoned.store(true);
        // A wait still pending then completes with an error, which its callback ignores, and lets
        // go of its share of the race.
        timer.cancel();
        std::move(handler)(error, std::move(value));
    }

    Handler handler;
    Executor executor;
    asio::steady_timer timer;
    bool claimed = false;
    std::atomic<bool> abandoned{false};
};

}  // namespace

FfmpegMediaProbe::FfmpegMediaProbe(std::size_t workers) : m_workers(std::make_shared<Workers>()) {
    // At least one thread is started even when zero is asked for, since queued jobs would
    // otherwise never run.
    for (std::size_t index = 0; index < std::max<std::size_t>(workers, 1); ++index) {
        base::startNamedThread("pellora.probe", [state = m_workers] { Workers::work(state); }).detach();
    }
}

FfmpegMediaProbe::~FfmpegMediaProbe() { m_workers->close(); }

MediaInfo FfmpegMediaProbe::probeNow(const std::filesystem::path& file,
                                     std::chrono::steady_clock::time_point deadline) {
    InterruptState interrupt{deadline, nullptr, false};
    return probeWith(file, interrupt);
}

asio::awaitable<MediaInfo> FfmpegMediaProbe::probe(std::filesystem::path file, std::chrono::milliseconds timeout) {
    // Fixed before queueing, so waiting for a worker uses up the allowance: with a 5 second
    // timeout, 3 seconds in the queue leave 2 for reading.
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    // The operation shares ownership of the worker state, so once started it no longer needs the
    // probe object.
    auto workers = m_workers;
    auto initiate = [workers, file = std::move(file), deadline](auto handler) mutable {
        using Handler = decltype(handler);
        // Fetched before the handler is moved into the race, which needs both.
        auto executor = asio::get_associated_executor(handler);
        auto race = std::make_shared<ProbeRace<Handler>>(std::move(handler), executor);
        race->timer.expires_at(deadline);
        race->timer.async_wait([race](const std::error_code& error) {
            if (!error) race->finish(std::make_exception_ptr(MediaProbeError::timedOut()), std::nullopt);
        });
        // The worker holds the caller's executor as outstanding work until it has handed the race
        // back, so the caller's context outlives the worker's last touch of it.
        auto work = asio::prefer(executor, asio::execution::outstanding_work.tracked);
        workers->post([race, work = std::move(work), file = std::move(file), deadline]() mutable {
            InterruptState interrupt{deadline, &race->abandoned, false};
            std::exception_ptr error;
            std::optional<MediaInfo> info;
            // Whatever the probe throws is carried to the caller as a value, since an exception
            // leaving the job would end the worker thread and the process.
            try {
                info = probeWith(file, interrupt);
            } catch (...) {
                error = std::current_exception();
            }
            // The worker gives up its reference to the race by moving it into this callback, so
            // the race is finished on the caller's executor.
            base::postHome(std::move(work), [race = std::move(race), error, info = std::move(info)]() mutable {
                race->finish(error, std::move(info));
            });
        });
    };
    std::optional<MediaInfo> result = co_await asio::async_initiate<decltype(asio::use_awaitable),
                                                                    void(std::exception_ptr, std::optional<MediaInfo>)>(
        std::move(initiate), asio::use_awaitable);
    // A non-null exception is already rethrown by the await, so this check covers only a
    // completion with neither error nor value.
    if (!result) throw MediaProbeError::invalidMedia();
    co_return std::move(*result);
}

}  // namespace pellora::core
