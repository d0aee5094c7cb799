#pragma once
// The one shape in which every video player is driven and observed: the playback state, the tracks
// of a file, the snapshot a player window shows, the change notices that keep a snapshot current,
// and the picture's size and statistics the window's overlays read. The values are plain and may be
// handed between threads; engines are shared reference objects.

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/Url.hpp"
#include "base/async/AsyncQueue.hpp"

namespace pellora::player {

// Where a player is. Only `failed` carries data: a sentence fit to show the user as it stands.
class PlaybackState {
public:
    enum class Kind { failed, idle, loading, buffering, playing, paused, ended };

    PlaybackState() = default;
    static PlaybackState failed(std::string message) { return PlaybackState(Kind::failed, std::move(message)); }
    static PlaybackState idle() { return PlaybackState(Kind::idle); }
    static PlaybackState loading() { return PlaybackState(Kind::loading); }
    static PlaybackState buffering() { return PlaybackState(Kind::buffering); }
    static PlaybackState playing() { return PlaybackState(Kind::playing); }
    static PlaybackState paused() { return PlaybackState(Kind::paused); }
    static PlaybackState ended() { return PlaybackState(Kind::ended); }

    Kind kind() const noexcept { return m_kind; }
    // The failure's sentence; empty for every other state.
    const std::string& message() const noexcept { return m_message; }
    bool isFailed() const noexcept { return m_kind == Kind::failed; }

    friend bool operator==(const PlaybackState&, const PlaybackState&) = default;

private:
    explicit PlaybackState(Kind kind, std::string message = {}) : m_kind(kind), m_message(std::move(message)) {}
    Kind m_kind = Kind::idle;
    std::string m_message;
};

// "failed(message)", "idle", "loading", ...: for logs and test output.
std::string describe(const PlaybackState& state);

// One audio, video or subtitle track of the loaded file, as the engine numbers it (per kind).
struct MediaTrack {
    enum class Kind { video, audio, subtitle };

    std::int64_t id = 0;
    Kind kind = Kind::video;
    std::optional<std::string> title;
    std::optional<std::string> language;  // as stored in the file ("eng", "fr"), not normalised
    std::optional<std::string> codec;     // the decoder's short name ("eac3", "subrip")
    std::optional<std::int64_t> channelCount;
    bool isDefault = false;
    bool isForced = false;
    bool isExternal = false;

    friend bool operator==(const MediaTrack&, const MediaTrack&) = default;
};

std::string_view toString(MediaTrack::Kind kind) noexcept;
// Only the exact texts "video", "audio" and "subtitle" give a kind.
std::optional<MediaTrack::Kind> trackKindFromString(std::string_view text) noexcept;

std::size_t hashValue(const MediaTrack& track) noexcept;

// Everything a player window shows at one moment. Video tracks are not kept.
struct PlaybackSnapshot {
    PlaybackState state = PlaybackState::idle();
    double position = 0;                  // seconds
    std::optional<double> duration;       // seconds; absent while unknown
    std::optional<double> bufferedAhead;  // seconds ahead of `position`; absent while unknown
    std::vector<MediaTrack> audioTracks;
    std::vector<MediaTrack> subtitleTracks;
    std::optional<std::int64_t> selectedAudioTrack;
    std::optional<std::int64_t> selectedSubtitleTrack;  // absent when subtitles are off
    double volume = 1.0;                                // 0 (silent) to 1 (full)
    double speed = 1.0;
    bool isSeekable = false;

    friend bool operator==(const PlaybackSnapshot&, const PlaybackSnapshot&) = default;
};

// One change notice, carrying the new value of one part of a snapshot.
struct PlaybackEvent {
    struct State {
        PlaybackState value;
        friend bool operator==(const State&, const State&) = default;
    };
    struct Position {
        double seconds = 0;
        friend bool operator==(const Position&, const Position&) = default;
    };
    struct Duration {
        std::optional<double> seconds;
        friend bool operator==(const Duration&, const Duration&) = default;
    };
    struct BufferedAhead {
        std::optional<double> seconds;
        friend bool operator==(const BufferedAhead&, const BufferedAhead&) = default;
    };
    struct Tracks {
        std::vector<MediaTrack> audio;
        std::vector<MediaTrack> subtitle;
        std::optional<std::int64_t> selectedAudio;
        std::optional<std::int64_t> selectedSubtitle;
        friend bool operator==(const Tracks&, const Tracks&) = default;
    };
    struct Volume {
        double level = 0;
        friend bool operator==(const Volume&, const Volume&) = default;
    };
    struct Speed {
        double rate = 0;
        friend bool operator==(const Speed&, const Speed&) = default;
    };
    struct Seekable {
        bool value = false;
        friend bool operator==(const Seekable&, const Seekable&) = default;
    };

    std::variant<State, Position, Duration, BufferedAhead, Tracks, Volume, Speed, Seekable> value;

    friend bool operator==(const PlaybackEvent&, const PlaybackEvent&) = default;
};

// Replaces exactly the fields the event names; no merging, no range check.
void apply(PlaybackSnapshot& snapshot, const PlaybackEvent& event);

// "state(playing)", "position(1.5)", ...: for logs and test output.
std::string describe(const PlaybackEvent& event);
// GoogleTest's printer.
inline void PrintTo(const PlaybackEvent& event, std::ostream* out) { *out << describe(event); }
inline void PrintTo(const PlaybackState& state, std::ostream* out) { *out << describe(state); }

// The displayed size of the picture, in pixels.
struct VideoSize {
    double width = 0;
    double height = 0;
    friend bool operator==(const VideoSize&, const VideoSize&) = default;
};

// What the overlays of the player window show about the playing file.
struct PlaybackStats {
    std::optional<std::int64_t> videoWidth;
    std::optional<std::int64_t> videoHeight;
    std::optional<std::string> videoFormat;
    std::optional<std::string> hwdec;
    std::optional<double> videoBitrate;
    std::optional<double> audioBitrate;
    std::optional<std::string> audioCodec;
    std::optional<double> framesPerSecond;
    std::int64_t droppedFrames = 0;
    std::int64_t decoderDroppedFrames = 0;
    std::optional<std::string> colorSummary;

    bool isHardwareDecoding() const { return hwdec && !hwdec->empty() && *hwdec != "no"; }
    friend bool operator==(const PlaybackStats&, const PlaybackStats&) = default;
};

// A video player. Commands may be called from any thread and return at once; failures surface as a
// `failed` state in the event stream, never as a result. Implemented by shared reference objects.
class PlaybackEngine {
public:
    virtual ~PlaybackEngine() = default;

    // The engine's change notices in the order it observed them; always the same stream, with one
    // consumer. It finishes when the engine shuts down.
    virtual base::AsyncQueue<PlaybackEvent>& events() = 0;
    // A copy of the engine's current snapshot; any thread.
    virtual PlaybackSnapshot snapshot() const = 0;

    // Replaces whatever plays with the file or stream at `url`, from `startAt` seconds when given.
    virtual void load(const base::Url& url, std::optional<double> startAt) = 0;
    void load(const base::Url& url) { load(url, std::nullopt); }
    virtual void play() = 0;
    virtual void pause() = 0;
    virtual void togglePause() = 0;
    // To an absolute position: exact moves to that very frame, otherwise to a nearby key frame.
    virtual void seekTo(double seconds, bool exact) = 0;
    void seekTo(double seconds) { seekTo(seconds, true); }
    // Relative to the position (negative moves back), always exact.
    virtual void seekBy(double seconds) = 0;
    // Absent plays no audio track / turns subtitles off.
    virtual void selectAudioTrack(std::optional<std::int64_t> id) = 0;
    virtual void selectSubtitleTrack(std::optional<std::int64_t> id) = 0;
    virtual void setVolume(double level) = 0;
    virtual void setSpeed(double rate) = 0;
    virtual void setMuted(bool muted) = 0;
    virtual void setSubtitleDelay(double seconds) = 0;
    // Raised: subtitles sit at 76 % of the picture's height, clear of the player's controls.
    virtual void setSubtitlesRaised(bool raised) = 0;
    // Absent until both sides are known and positive; any thread.
    virtual std::optional<VideoSize> displaySize() const = 0;
    // Any thread.
    virtual PlaybackStats stats() const = 0;
    // Stops and forgets the current file; the engine can load again.
    virtual void stop() = 0;
    // Ends the engine for good and finishes the event stream; a second call does nothing.
    virtual void shutdown() = 0;
    // As shutdown, without waiting for what the engine's own threads still have to finish: nothing
    // is sent or read from now on and the stream is finished, the rest ends elsewhere.
    virtual void shutdownWithoutWaiting() { shutdown(); }
};

}  // namespace pellora::player

template <>
struct std::hash<pellora::player::MediaTrack> {
    std::size_t operator()(const pellora::player::MediaTrack& track) const noexcept {
        return pellora::player::hashValue(track);
    }
};
