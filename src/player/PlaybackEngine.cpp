/*
 * Gives playback values their text forms, hashes media tracks and folds playback events into a
 * snapshot. Applying and describing an event both visit its variant with a set of lambdas, one for
 * each kind of event, so a new kind has to be handled in both. The functions keep no state of
 * their own; the snapshot belongs to the caller and is changed in place.
 */
#include "player/PlaybackEngine.hpp"

#include <functional>

#include "base/HashCombine.hpp"
#include "base/Numbers.hpp"

namespace pellora::player {

namespace {

// Keeps a missing value apart from a real 0 in the text.
std::string optionalSeconds(const std::optional<double>& seconds) {
    return seconds ? base::formatShortest(*seconds) : std::string("none");
}

// Merges the call operators of several lambdas into one object, so std::visit picks by the
// alternative's type. There is no catch-all lambda in either use, so an alternative that none
// accepts stops the build.
template <class... F>
struct Overloaded : F... {
    using F::operator()...;
};
// Deduces the base types from the lambdas, whose types have no names to write out.
template <class... F>
Overloaded(F...) -> Overloaded<F...>;

}  // namespace

std::string describe(const PlaybackState& state) {
    // Without a default label a compiler can warn about a kind that has no case; the return after
    // the switch serves values outside the enumeration.
    switch (state.kind()) {
        case PlaybackState::Kind::failed:
            return "failed(" + state.message() + ")";
        case PlaybackState::Kind::idle:
            return "idle";
        case PlaybackState::Kind::loading:
            return "loading";
        case PlaybackState::Kind::buffering:
            return "buffering";
        case PlaybackState::Kind::playing:
            return "playing";
        case PlaybackState::Kind::paused:
            return "paused";
        case PlaybackState::Kind::ended:
            return "ended";
    }
    return "unknown";
}

std::string_view toString(MediaTrack::Kind kind) noexcept {
    switch (kind) {
        case MediaTrack::Kind::video:
            return "video";
        case MediaTrack::Kind::audio:
            return "audio";
        case MediaTrack::Kind::subtitle:
            return "subtitle";
    }
    // A value outside the enumeration reads as "video", so the result is always a word that
    // trackKindFromString accepts.
    return "video";
}

// Reverses toString by exact, case-sensitive comparison: "audio" gives a kind, "Audio" gives none.
std::optional<MediaTrack::Kind> trackKindFromString(std::string_view text) noexcept {
    if (text == "video") return MediaTrack::Kind::video;
    if (text == "audio") return MediaTrack::Kind::audio;
    if (text == "subtitle") return MediaTrack::Kind::subtitle;
    return std::nullopt;
}

std::size_t hashValue(const MediaTrack& track) noexcept {
    using base::hashCombine;
    std::size_t seed = 0;
    const auto optional = [&seed](const auto& value) {
        // Hashing presence first keeps neighbouring optional fields apart: a title "en" without a
        // language feeds in 1, "en", 0, and a language "en" without a title feeds in 0, 1, "en".
        hashCombine(seed, value.has_value());
        if (value) hashCombine(seed, *value);
    };
    // Equal tracks must hash equal, so a field that equality ignores must not be added here.
    hashCombine(seed, track.id);
    hashCombine(seed, static_cast<int>(track.kind));
    optional(track.title);
    optional(track.language);
    optional(track.codec);
    optional(track.channelCount);
    hashCombine(seed, track.isDefault);
    hashCombine(seed, track.isForced);
    hashCombine(seed, track.isExternal);
    return seed;
}

// Each event overwrites just the fields it carries. Values are replaced, not merged: a duration
// event without seconds erases the duration known so far.
void apply(PlaybackSnapshot& snapshot, const PlaybackEvent& event) {
    std::visit(Overloaded{
                   [&](const PlaybackEvent::State& e) { snapshot.state = e.value; },
                   [&](const PlaybackEvent::Position& e) { snapshot.position = e.seconds; },
                   [&](const PlaybackEvent::Duration& e) { snapshot.duration = e.seconds; },
                   [&](const PlaybackEvent::BufferedAhead& e) { snapshot.bufferedAhead = e.seconds; },
                   [&](const PlaybackEvent::Tracks& e) {
                       // Lists and selections are replaced together, so a selected id is not left
                       // over from an earlier list.
                       snapshot.audioTracks = e.audio;
                       snapshot.subtitleTracks = e.subtitle;
                       snapshot.selectedAudioTrack = e.selectedAudio;
                       snapshot.selectedSubtitleTrack = e.selectedSubtitle;
                   },
                   [&](const PlaybackEvent::Volume& e) { snapshot.volume = e.level; },
                   [&](const PlaybackEvent::Speed& e) { snapshot.speed = e.rate; },
                   [&](const PlaybackEvent::Seekable& e) { snapshot.isSeekable = e.value; },
               },
               event.value);
}

std::string describe(const PlaybackEvent& event) {
    return std::visit(
        Overloaded{
            [](const PlaybackEvent::State& e) { return "state(" + describe(e.value) + ")"; },
            [](const PlaybackEvent::Position& e) { return "position(" + base::formatShortest(e.seconds) + ")"; },
            [](const PlaybackEvent::Duration& e) { return "duration(" + optionalSeconds(e.seconds) + ")"; },
            [](const PlaybackEvent::BufferedAhead& e) { return "bufferedAhead(" + optionalSeconds(e.seconds) + ")"; },
            [](const PlaybackEvent::Tracks& e) {
                // With two audio tracks, no subtitles and audio id 1 selected this gives "tracks(2
                // audio, 0 subtitle, aid 1, sid none)".
                return "tracks(" + std::to_string(e.audio.size()) + " audio, " + std::to_string(e.subtitle.size()) +
                       " subtitle, aid " + (e.selectedAudio ? std::to_string(*e.selectedAudio) : "none") + ", sid " +
                       (e.selectedSubtitle ? std::to_string(*e.selectedSubtitle) : "none") + ")";
            },
            [](const PlaybackEvent::Volume& e) { return "volume(" + base::formatShortest(e.level) + ")"; },
            [](const PlaybackEvent::Speed& e) { return "speed(" + base::formatShortest(e.rate) + ")"; },
            [](const PlaybackEvent::Seekable& e) {
                // Starting from a std::string makes + join text, since two character pointers
                // cannot be added, and gives this lambda the return type of the others, which
                // std::visit requires.
                return std::string("seekable(") + (e.value ? "true" : "false") + ")";
            },
        },
        event.value);
}

}  // namespace pellora::player
