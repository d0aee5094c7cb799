/*
 * Measures a media file by loading it into a headless playback engine and reading its duration,
 * size, codecs and tracks once libmpv knows them. probe() puts a time limit around measure(),
 * which creates the engine, loads the file and then follows the engine's events. Events that may
 * complete the picture lead to readiness(), which returns either a full result or nothing, and
 * nothing means waiting for the next event. The engine is shut down whether the work ends with a
 * result, an error or a cancellation.
 */
#include "player/mpv/MPVMediaProbe.hpp"

#include <cmath>
#include <string>

#include <asio/this_coro.hpp>
#include <nlohmann/json.hpp>

#include "base/Files.hpp"
#include "base/Numbers.hpp"
#include "base/Url.hpp"
#include "base/async/Cancellation.hpp"
#include "base/async/Race.hpp"
#include "base/text/Text.hpp"
#include "player/mpv/MPVPlaybackEngine.hpp"

namespace pellora::player {

namespace {

MPVPlaybackEngine::Configuration probeConfiguration() {
    MPVPlaybackEngine::Configuration configuration;
    configuration.headless = true;
    configuration.nullAudio = true;
    // With "no", libmpv decodes in software, so no hardware decoder is involved in a probe.
    configuration.hwdec = "no";
    return configuration;
}

std::optional<std::int64_t> integer(const std::optional<std::string>& text) {
    if (!text) return std::nullopt;
    return base::parseInt64(*text);
}

// An integer as it is; another number rounded half away from zero, when that fits.
std::optional<std::int64_t> dimension(const nlohmann::json& object, const char* key) {
    const auto it = object.find(key);
    if (it == object.end()) return std::nullopt;
    if (it->is_number_integer()) return it->get<std::int64_t>();
    if (!it->is_number()) return std::nullopt;
    const double rounded = std::round(it->get<double>());
    // The limits lie just inside the 64-bit range of about 9.22e18, because casting a larger
    // double is undefined. 1079.5 gives 1080, while 1e19 gives nothing.
    if (!std::isfinite(rounded) || rounded >= 9.2e18 || rounded <= -9.2e18) return std::nullopt;
    return static_cast<std::int64_t>(rounded);
}

// Shuts the probe's engine down on every way out of the work.
struct EngineShutdown {
    std::shared_ptr<MPVPlaybackEngine> engine;
    ~EngineShutdown() {
        if (engine) engine->shutdown();
    }
};

// Duration, tracks and the playing state can arrive in different orders, so each of them triggers
// a new attempt; other events are skipped without reading properties.
bool isReadinessEvent(const PlaybackEvent& event) {
    if (const auto* state = std::get_if<PlaybackEvent::State>(&event.value)) {
        return state->value == PlaybackState::playing();
    }
    return std::holds_alternative<PlaybackEvent::Duration>(event.value) ||
           std::holds_alternative<PlaybackEvent::Tracks>(event.value);
}

asio::awaitable<core::MediaInfo> measure(std::filesystem::path file) {
    const auto executor = co_await asio::this_coro::executor;
    // A file on disk reaches libmpv as the descriptor checked to be a regular file, never as the
    // path: a FIFO in the file's place would hold its open, and with it the engine's shutdown, for
    // good. The descriptor outlives the engine. Anything else (an address) goes as it is.
    base::FileDescriptor input;
    if (file.is_absolute()) input = base::openRegularFileForReading(file);
    // Declared after `input` and therefore destroyed before it: the engine shuts down while the
    // descriptor is still open.
    EngineShutdown guard{MPVPlaybackEngine::create(executor, probeConfiguration())};
    auto& engine = *guard.engine;
    if ((co_await asio::this_coro::cancellation_state).cancelled() != asio::cancellation_type::none) {
        base::throwCancellation();
    }
    engine.load(input ? *base::Url::parse("fd://" + std::to_string(input.get())) : fileURL(file));
    for (;;) {
        auto event = co_await engine.events().next();
        if (!event) {
            // The event stream also ends without an event on cancellation; checking that first
            // keeps a cancelled probe from being reported as invalid media.
            if ((co_await asio::this_coro::cancellation_state).cancelled() != asio::cancellation_type::none) {
                base::throwCancellation();
            }
            throw core::MediaProbeError::invalidMedia();
        }
        if (const auto* state = std::get_if<PlaybackEvent::State>(&event->value); state && state->value.isFailed()) {
            throw core::MediaProbeError::invalidMedia();
        }
        if (!isReadinessEvent(*event)) continue;
        // A file that plays but never gets a positive duration keeps the loop waiting until the
        // time limit, a cancellation or the end of the events.
        if (auto info = MPVMediaProbe::readiness(engine, file)) co_return std::move(*info);
    }
}

}  // namespace

MPVMediaProbe::MPVMediaProbe(std::shared_ptr<base::Clock> clock)
    : m_clock(clock ? std::move(clock) : std::make_shared<base::SteadyClock>()) {}

asio::awaitable<core::MediaInfo> MPVMediaProbe::probe(std::filesystem::path file, std::chrono::milliseconds timeout) {
    // An asio coroutine does not run until it is awaited, so no engine exists yet at this point.
    // For the same reason this object must outlive the awaitable that probe() returns: m_clock is
    // read only when the body runs.
    auto work = measure(std::move(file));
    auto timedOut = std::make_exception_ptr(core::MediaProbeError::timedOut());
    co_return co_await base::withTimeout(*m_clock, timeout, std::move(work), std::move(timedOut));
}

std::optional<core::MediaInfo> MPVMediaProbe::readiness(const MPVPlaybackEngine& engine,
                                                        const std::filesystem::path& file) {
    // One copy serves both the duration and the audio tracks, so these two belong to the same
    // moment; the properties below are read separately and may be newer.
    const auto snapshot = engine.snapshot();
    auto width = integer(engine.readProperty("video-params/w"));
    auto height = integer(engine.readProperty("video-params/h"));
    const auto trackList = engine.readProperty("track-list");
    if (!trackList) return std::nullopt;
    // With exceptions turned off, malformed JSON gives a discarded value, which is not an array
    // and so ends in "not ready".
    const auto tracks = nlohmann::json::parse(*trackList, nullptr, false);
    if (!tracks.is_array()) return std::nullopt;
    const nlohmann::json* video = nullptr;
    for (const auto& track : tracks) {
        // The loop goes on after the video track is found, so one entry that is not an object
        // rejects the whole list. The first video track is the one measured.
        if (!track.is_object()) return std::nullopt;
        if (video == nullptr) {
            const auto type = track.find("type");
            if (type != track.end() && type->is_string() && *type == "video") video = &track;
        }
    }
    if (video == nullptr) return std::nullopt;
    // Written as a negated comparison so that NaN is refused along with zero and negative values.
    if (!snapshot.duration || !(*snapshot.duration > 0)) return std::nullopt;

    std::string codec = "unknown";
    if (const auto it = video->find("codec"); it != video->end() && it->is_string()) {
        codec = it->get<std::string>();
    } else if (const auto decoder = video->find("decoder"); decoder != video->end() && decoder->is_string()) {
        codec = decoder->get<std::string>();
    }
    // The size in the track list stands in when the video parameters have none yet, separately for
    // width and height.
    if (!width) width = dimension(*video, "demux-w");
    if (!height) height = dimension(*video, "demux-h");
    if (!width || !height) return std::nullopt;

    core::MediaInfo info;
    info.durationSeconds = snapshot.duration;
    auto extension = file.extension().string();
    // extension() includes the dot: "Film.MKV" gives ".MKV" and then "mkv". The container thus
    // comes from the name, not the content, and is empty for a name without an extension.
    if (!extension.empty()) extension.erase(0, 1);
    info.container = base::toLower(extension);
    info.videoCodec = codec;
    info.width = width;
    info.height = height;
    for (const auto& track : snapshot.audioTracks) {
        info.audioTracks.push_back({track.codec.value_or("unknown"), track.channelCount, track.language});
    }
    return info;
}

}  // namespace pellora::player
