/*
 * Turns libmpv's C events into the player's own change notices. `decode` reads an event's untyped
 * payload into a record, and `handleEvent` folds that record into `Facts`, which holds the raw
 * flags and the current snapshot, and returns the notices that result. The playback state is not
 * reported by one mpv event: `stateOf` works it out from several flags, and `deriveState`
 * announces it when it differs from the snapshot's. Because results depend on what `Facts` has
 * gathered so far, records must be handled in the order mpv delivered them.
 */
#include "player/mpv/MPVEventTranslation.hpp"

#include <algorithm>
#include <cmath>

#include <nlohmann/json.hpp>

#include "base/Numbers.hpp"
#include "base/text/Text.hpp"

namespace pellora::player::mpv {

// The properties to watch and the format to ask for. Each name needs a branch in
// `applyPropertyChange`, and its format must suit the accessor that branch uses. `aid` and `sid`
// are read as text because mpv can answer with a word such as "no" instead of a number;
// `track-list` as text arrives as JSON.
const ObservedProperty kObservedProperties[13] = {
    {"pause", mpvapi::formatFlag},
    {"core-idle", mpvapi::formatFlag},
    {"paused-for-cache", mpvapi::formatFlag},
    {"eof-reached", mpvapi::formatFlag},
    {"time-pos", mpvapi::formatDouble},
    {"duration", mpvapi::formatDouble},
    {"demuxer-cache-time", mpvapi::formatDouble},
    {"volume", mpvapi::formatDouble},
    {"speed", mpvapi::formatDouble},
    {"track-list", mpvapi::formatString},
    {"aid", mpvapi::formatString},
    {"sid", mpvapi::formatString},
    {"seekable", mpvapi::formatFlag},
};

namespace {

// A property without a flag value counts as false.
bool isTrue(const PropertyValue& value) {
    const bool* flag = value.asFlag();
    return flag != nullptr && *flag;
}

// A text that is not a number, such as "no", is meant to come out as no track, which is how the
// snapshot says that subtitles are off.
std::optional<std::int64_t> trackId(const PropertyValue& value) {
    const std::string* text = value.asText();
    if (text == nullptr) return std::nullopt;
    return base::parseInt64(*text);
}

// Carries both lists and both selections even when one selection changed, because the receiver
// replaces all four fields. A notice with just the new id would wipe the menus.
PlaybackEvent tracksEvent(const PlaybackSnapshot& s) {
    return {PlaybackEvent::Tracks{s.audioTracks, s.subtitleTracks, s.selectedAudioTrack, s.selectedSubtitleTrack}};
}

// Checks the type before reading, since the JSON library throws when a value of another type is
// read as a string. A missing or mistyped member is simply absent.
std::optional<std::string> textMember(const nlohmann::json& object, const char* key) {
    const auto it = object.find(key);
    if (it == object.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
}

bool flagMember(const nlohmann::json& object, const char* key) {
    const auto it = object.find(key);
    return it != object.end() && it->is_boolean() && it->get<bool>();
}

}  // namespace

// The format decides what `data` points to, so the casts must follow libmpv's rules: a string
// arrives as a pointer to a `char*`, a flag as an `int` and not a `bool`. Null data, a null string
// and a format not handled here all become "none", which later code reads as "property
// unavailable".
PropertyValue decodeProperty(int format, const void* data) {
    if (data == nullptr) return PropertyValue::none();
    switch (format) {
        case mpvapi::formatString: {
            const char* text = *static_cast<const char* const*>(data);
            return text ? PropertyValue::text(text) : PropertyValue::none();
        }
        case mpvapi::formatFlag:
            return PropertyValue::flag(*static_cast<const int*>(data) != 0);
        case mpvapi::formatDouble:
            return PropertyValue::number(*static_cast<const double*>(data));
        default:
            return PropertyValue::none();
    }
}

// The event id alone tells what type `data` has, so each cast must stay under its own id. Events
// not listed keep just their id, which is enough for start-file and file-loaded.
EventRecord decode(const mpvapi::Event& event) {
    EventRecord record;
    record.id = event.eventId;
    switch (event.eventId) {
        case mpvapi::eventLogMessage:
            if (const auto* message = static_cast<const mpvapi::EventLogMessage*>(event.data);
                message != nullptr && message->text != nullptr) {
                record.logText = message->text;
            }
            break;
        case mpvapi::eventEndFile:
            if (const auto* end = static_cast<const mpvapi::EventEndFile*>(event.data)) {
                record.endReason = end->reason;
                record.endError = end->error;
            }
            break;
        case mpvapi::eventPropertyChange:
            if (const auto* property = static_cast<const mpvapi::EventProperty*>(event.data)) {
                if (property->name != nullptr) record.name = property->name;
                record.value = decodeProperty(property->format, property->data);
            }
            break;
        default:
            break;
    }
    return record;
}

// The first match wins, so the order is the rule. Failure comes first because a failed file also
// clears `hasFile` and would otherwise look idle. Pause is tested before `coreIdle` because mpv's
// core is idle while paused too: with both set the answer is paused, and with `coreIdle` alone it
// is buffering.
PlaybackState stateOf(const Facts& facts) {
    if (facts.failure) return PlaybackState::failed(*facts.failure);
    if (!facts.hasFile) return PlaybackState::idle();
    if (facts.eof) return PlaybackState::ended();
    if (!facts.fileLoaded) return PlaybackState::loading();
    if (facts.pausedForCache) return PlaybackState::buffering();
    if (facts.pause) return PlaybackState::paused();
    if (facts.coreIdle) return PlaybackState::buffering();
    return PlaybackState::playing();
}

std::optional<PlaybackEvent> deriveState(Facts& facts) {
    auto state = stateOf(facts);
    // Several mpv events often lead to the same state; comparing with the snapshot lets just the
    // real changes through.
    if (state == facts.snapshot.state) return std::nullopt;
    facts.snapshot.state = state;
    return PlaybackEvent{PlaybackEvent::State{std::move(state)}};
}

// Updates the flags and the snapshot for one property and collects the notices for it. The four
// flags that feed the state set `stateMayChange` and leave the deriving to `handleEvent`. An
// unknown name changes nothing.
PropertyOutcome applyPropertyChange(Facts& facts, const std::string& name, const PropertyValue& value) {
    auto& snapshot = facts.snapshot;
    PropertyOutcome outcome;
    if (name == "pause") {
        facts.pause = isTrue(value);
        outcome.stateMayChange = true;
    } else if (name == "core-idle") {
        const bool* flag = value.asFlag();
        // Unlike the other flags, a missing value counts as true, so the player does not claim to
        // be playing before mpv says that its core is running.
        facts.coreIdle = flag == nullptr || *flag;
        outcome.stateMayChange = true;
    } else if (name == "paused-for-cache") {
        facts.pausedForCache = isTrue(value);
        outcome.stateMayChange = true;
    } else if (name == "eof-reached") {
        facts.eof = isTrue(value);
        outcome.stateMayChange = true;
    } else if (name == "seekable") {
        const bool seekable = isTrue(value);
        // Announced on change only, so a repeated value makes no notice.
        if (seekable != snapshot.isSeekable) {
            snapshot.isSeekable = seekable;
            outcome.events.push_back({PlaybackEvent::Seekable{seekable}});
        }
    } else if (name == "time-pos") {
        const double* number = value.asNumber();
        const double position = number ? *number : 0;
        snapshot.position = position;
        // The snapshot takes every position, but notices are thinned to steps of a quarter second.
        // The step is measured from the last position sent, so small moves add up: after 10.0, the
        // values 10.1 and 10.2 stay silent and 10.25 is sent. Any move backwards is sent at once,
        // so a short seek back shows without delay.
        if (std::abs(position - facts.lastEmittedPosition) >= 0.25 || position < facts.lastEmittedPosition) {
            facts.lastEmittedPosition = position;
            outcome.events.push_back({PlaybackEvent::Position{position}});
        }
    } else if (name == "duration") {
        const double* number = value.asNumber();
        // An unavailable duration is passed on as absent, so the length of an earlier file does
        // not linger.
        snapshot.duration = number ? std::optional<double>(*number) : std::nullopt;
        outcome.events.push_back({PlaybackEvent::Duration{snapshot.duration}});
    } else if (name == "demuxer-cache-time") {
        if (const double* number = value.asNumber()) {
            // mpv gives the time up to which data is cached, not an amount: a cache time of 42 at
            // position 30 means 12 seconds ahead. A cache time behind the position counts as 0.
            const double ahead = std::max(0.0, *number - snapshot.position);
            // Minus one stands for "unknown", so the first value differs by at least 1 and passes
            // the threshold even when it is 0. The stored value moves only together with a notice,
            // so slow changes add up until they reach half a second.
            const double current = snapshot.bufferedAhead.value_or(-1);
            if (std::abs(ahead - current) >= 0.5) {
                snapshot.bufferedAhead = ahead;
                outcome.events.push_back({PlaybackEvent::BufferedAhead{ahead}});
            }
        } else if (snapshot.bufferedAhead) {
            // Reached only while a value is still stored, so the loss of the cache time is
            // announced once.
            snapshot.bufferedAhead.reset();
            outcome.events.push_back({PlaybackEvent::BufferedAhead{std::nullopt}});
        }
    } else if (name == "volume") {
        if (const double* number = value.asNumber()) {
            // mpv counts in percent and the snapshot in fractions: 55 becomes 0.55. With no number
            // the last volume stays, as does the last speed below.
            snapshot.volume = *number / 100;
            outcome.events.push_back({PlaybackEvent::Volume{snapshot.volume}});
        }
    } else if (name == "speed") {
        if (const double* number = value.asNumber()) {
            snapshot.speed = *number;
            outcome.events.push_back({PlaybackEvent::Speed{*number}});
        }
    } else if (name == "track-list") {
        const std::string* text = value.asText();
        // A missing or unreadable list empties both lists and both selections, so tracks that may
        // be gone are not offered.
        auto list = text ? parseTrackList(*text) : TrackList{};
        snapshot.audioTracks = std::move(list.audio);
        snapshot.subtitleTracks = std::move(list.subtitle);
        snapshot.selectedAudioTrack = list.selectedAudio;
        snapshot.selectedSubtitleTrack = list.selectedSubtitle;
        outcome.events.push_back(tracksEvent(snapshot));
    } else if (name == "aid") {
        snapshot.selectedAudioTrack = trackId(value);
        outcome.events.push_back(tracksEvent(snapshot));
    } else if (name == "sid") {
        snapshot.selectedSubtitleTrack = trackId(value);
        outcome.events.push_back(tracksEvent(snapshot));
    }
    return outcome;
}

std::vector<PlaybackEvent> handleEvent(Facts& facts, const EventRecord& event, ErrorStringFunction errorString) {
    std::vector<PlaybackEvent> events;
    bool derive = false;
    switch (event.id) {
        case mpvapi::eventLogMessage:
            // Kept for a later end-file error, since `failureText` may show this line to the user.
            // No notice is made now.
            if (event.logText) facts.lastErrorLog = std::string(base::trimWhitespaceAndNewlines(*event.logText));
            break;
        case mpvapi::eventStartFile:
            // Clears what the previous file left behind, so an old failure or end does not hide
            // the new one; the state then derives as loading. The pause and cache flags are
            // properties with notices of their own and are left alone.
            facts.hasFile = true;
            facts.fileLoaded = false;
            facts.eof = false;
            facts.failure.reset();
            derive = true;
            break;
        case mpvapi::eventEndFile:
            // At a normal end `hasFile` stays true, as `stateOf` would otherwise answer idle
            // before it looks at `eof`. An error stores its sentence and drops the file. Other
            // reasons, such as a stop or a redirect, change no fact here.
            if (event.endReason == mpvapi::endFileEof) {
                facts.eof = true;
            } else if (event.endReason == mpvapi::endFileError) {
                facts.failure = failureText(event.endError, facts.lastErrorLog, errorString);
                facts.hasFile = false;
            }
            derive = true;
            break;
        case mpvapi::eventFileLoaded:
            facts.fileLoaded = true;
            derive = true;
            break;
        case mpvapi::eventPropertyChange:
            if (event.name) {
                auto outcome = applyPropertyChange(facts, *event.name, event.value);
                events = std::move(outcome.events);
                derive = outcome.stateMayChange;
            }
            break;
        default:
            break;
    }
    // Runs after the facts are updated, and the state notice goes last, behind those of the
    // property that caused it.
    if (derive) {
        if (auto state = deriveState(facts)) events.push_back(std::move(*state));
    }
    return events;
}

TrackList parseTrackList(const std::string& json) {
    TrackList list;
    // The last argument turns exceptions off: bad JSON gives a discarded value, which is not an
    // array and so ends in an empty list. One element that is not an object rejects the whole
    // list, while an object without a whole-number id or a text type is just skipped below.
    const auto root = nlohmann::json::parse(json, nullptr, false);
    if (!root.is_array() || !std::all_of(root.begin(), root.end(), [](const auto& e) { return e.is_object(); })) {
        return list;
    }
    for (const auto& object : root) {
        const auto id = object.find("id");
        const auto type = object.find("type");
        if (id == object.end() || !id->is_number_integer() || type == object.end() || !type->is_string()) continue;
        MediaTrack::Kind kind;
        if (*type == "audio") {
            // The types are mpv's own words, where a subtitle is "sub"; `trackKindFromString`
            // expects "subtitle" and would not fit here.
            kind = MediaTrack::Kind::audio;
        } else if (*type == "sub") {
            kind = MediaTrack::Kind::subtitle;
        } else {
            continue;
        }
        MediaTrack track;
        track.id = id->get<std::int64_t>();
        track.kind = kind;
        track.title = textMember(object, "title");
        track.language = textMember(object, "lang");
        track.codec = textMember(object, "codec");
        if (const auto channels = object.find("demux-channel-count");
            channels != object.end() && channels->is_number_integer()) {
            track.channelCount = channels->get<std::int64_t>();
        }
        track.isDefault = flagMember(object, "default");
        track.isForced = flagMember(object, "forced");
        track.isExternal = flagMember(object, "external");
        const bool selected = flagMember(object, "selected");
        if (kind == MediaTrack::Kind::audio) {
            // mpv numbers tracks per kind, so audio 1 and subtitle 1 can both exist and each kind
            // keeps its own selection. Should several tracks of a kind be marked selected, the
            // last one counts.
            if (selected) list.selectedAudio = track.id;
            list.audio.push_back(std::move(track));
        } else {
            if (selected) list.selectedSubtitle = track.id;
            list.subtitle.push_back(std::move(track));
        }
    }
    return list;
}

// Picks the sentence a failed state shows, from the most to the least helpful: a fixed text for
// known codes, the last log line, mpv's own words for the code, then the bare number. A loading
// failure thus gets its fixed sentence even when a log line exists.
std::string failureText(int code, const std::optional<std::string>& lastErrorLog, ErrorStringFunction errorString) {
    switch (code) {
        case mpvapi::errorLoadingFailed:
            return "The file couldn't be opened. It may be incomplete or unreachable.";
        case mpvapi::errorAudioOutputInitFailed:
            return "Audio output couldn't be started.";
        case mpvapi::errorVideoOutputInitFailed:
            return "Video output couldn't be started.";
        case mpvapi::errorNothingToPlay:
            return "There was nothing to play in this file.";
        case mpvapi::errorUnknownFormat:
            return "This file's format isn't supported.";
        default:
            break;
    }
    if (lastErrorLog) return *lastErrorLog;
    // Both the function and its answer may be null. Without a log line and without mpv's words, a
    // code of -99 gives "mpv error -99", so the message is not left empty.
    if (errorString != nullptr) {
        if (const char* text = errorString(code)) return text;
    }
    return "mpv error " + std::to_string(code);
}

}  // namespace pellora::player::mpv
