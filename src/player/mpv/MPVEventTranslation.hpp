#pragma once
// The rules that turn libmpv's events and property changes into the engine's facts, its snapshot,
// its change notices and the derived playback state. Plain logic over one `Facts` record, run under
// the engine's facts lock; nothing here calls libmpv except the error-string function it is given.

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "player/PlaybackEngine.hpp"
#include "player/mpv/MPVClientApi.hpp"

namespace pellora::player::mpv {

// Everything the engine knows about the current file, guarded by the engine's facts lock.
struct Facts {
    bool hasFile = false;     // loaded or being loaded, not stopped or ended by an error
    bool fileLoaded = false;  // libmpv reported the file as loaded
    bool pause = false;
    bool coreIdle = true;
    bool pausedForCache = false;
    bool eof = false;
    std::optional<std::string> failure;       // the sentence of the error that ended the file
    std::optional<std::string> lastErrorLog;  // the last error-level log line, trimmed
    double lastEmittedPosition = -1;
    PlaybackSnapshot snapshot;
    bool closed = false;  // set by shutdown; no event is processed afterwards
};

// The value of one property change.
struct PropertyValue {
    std::variant<std::monostate, bool, double, std::string> value;

    static PropertyValue none() { return {}; }
    static PropertyValue flag(bool v) { return {v}; }
    static PropertyValue number(double v) { return {v}; }
    static PropertyValue text(std::string v) { return {std::move(v)}; }

    const bool* asFlag() const { return std::get_if<bool>(&value); }
    const double* asNumber() const { return std::get_if<double>(&value); }
    const std::string* asText() const { return std::get_if<std::string>(&value); }

    friend bool operator==(const PropertyValue&, const PropertyValue&) = default;
};

// One libmpv event, copied out of libmpv's memory (valid until the next wait) into plain values.
struct EventRecord {
    int id = mpvapi::eventNone;
    std::optional<std::string> logText;  // log message
    int endReason = 0;                   // end of file
    int endError = 0;                    // end of file
    std::optional<std::string> name;     // property change
    PropertyValue value;                 // property change

    friend bool operator==(const EventRecord&, const EventRecord&) = default;
};

// One observed property: its name and the format it is observed in.
struct ObservedProperty {
    const char* name;
    int format;
};
// The thirteen properties the engine observes, in registration order.
extern const ObservedProperty kObservedProperties[13];

using ErrorStringFunction = const char* (*)(int error);

EventRecord decode(const mpvapi::Event& event);
PropertyValue decodeProperty(int format, const void* data);

// Applies one event to the facts and returns the notices to yield, in order.
std::vector<PlaybackEvent> handleEvent(Facts& facts, const EventRecord& event, ErrorStringFunction errorString);

// Stores the state the facts give and returns a `state` notice when it changed.
std::optional<PlaybackEvent> deriveState(Facts& facts);
PlaybackState stateOf(const Facts& facts);

struct PropertyOutcome {
    std::vector<PlaybackEvent> events;
    bool stateMayChange = false;
};
PropertyOutcome applyPropertyChange(Facts& facts, const std::string& name, const PropertyValue& value);

struct TrackList {
    std::vector<MediaTrack> audio;
    std::vector<MediaTrack> subtitle;
    std::optional<std::int64_t> selectedAudio;
    std::optional<std::int64_t> selectedSubtitle;

    friend bool operator==(const TrackList&, const TrackList&) = default;
};
// libmpv's "track-list" JSON: audio and subtitle tracks in libmpv's order, with their selections.
TrackList parseTrackList(const std::string& json);

// The user sentence for the error code of an end of file that failed.
std::string failureText(int code, const std::optional<std::string>& lastErrorLog, ErrorStringFunction errorString);

}  // namespace pellora::player::mpv
