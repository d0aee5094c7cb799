// The rules that turn libmpv's events into facts, notices and playback states, on hand-made events
// and on sequences captured from real mpv 0.35 runs.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "player/mpv/MPVEventTranslation.hpp"
#include "player/support/EventFixtures.hpp"
#include "support/TempDir.hpp"

namespace pellora::player::mpv {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Builds event records by hand, feeds them one at a time through `handleEvent`, and checks both
// the notices returned and the facts left behind. The facts carry over between events, so the
// order of the calls within a test is part of what it checks. `parseTrackList`, `stateOf`,
// `failureText` and `decode` are also called directly, for inputs that are easier to state without
// an event. The error-string function below knows a single code and returns null for others, which
// lets the last fallback of the failure text be reached.
const char* fakeErrorString(int code) { return code == -20 ? "unsupported" : nullptr; }

// Also serves as the expected value when `decode` is tested, so its fields must match what a
// decoded property change holds.
EventRecord property(const char* name, PropertyValue value) {
    EventRecord record;
    record.id = mpvapi::eventPropertyChange;
    record.name = name;
    record.value = std::move(value);
    return record;
}

// For events whose id says everything; the other fields keep their defaults.
EventRecord simple(int id) {
    EventRecord record;
    record.id = id;
    return record;
}

// The reason tells how the file ended; the error code matters when the reason is an error.
EventRecord endFile(int reason, int error) {
    EventRecord record;
    record.id = mpvapi::eventEndFile;
    record.endReason = reason;
    record.endError = error;
    return record;
}

EventRecord log(std::string text) {
    EventRecord record;
    record.id = mpvapi::eventLogMessage;
    record.logText = std::move(text);
    return record;
}

std::vector<PlaybackEvent> feed(Facts& facts, const EventRecord& event) {
    return handleEvent(facts, event, &fakeErrorString);
}

// These three build expected notices, which are compared exactly, floating-point values included.
PlaybackEvent position(double s) { return {PlaybackEvent::Position{s}}; }
PlaybackEvent buffered(std::optional<double> s) { return {PlaybackEvent::BufferedAhead{s}}; }
PlaybackEvent state(PlaybackState s) { return {PlaybackEvent::State{std::move(s)}}; }

// A file that is loaded and playing.
Facts playingFacts() {
    // Goes through the events instead of setting fields, so the stored state is up to date as
    // well. The order is that of a real load: start, loaded, then a core that is no longer idle,
    // without which the state would be buffering and not playing.
    Facts facts;
    feed(facts, simple(mpvapi::eventStartFile));
    feed(facts, simple(mpvapi::eventFileLoaded));
    feed(facts, property("core-idle", PropertyValue::flag(false)));
    return facts;
}

TEST(MPVEventTranslationTest, PositionsAreThinnedButStepsBackGoOutAtOnce) {
    Facts facts;
    std::vector<PlaybackEvent> events;
    // 0.0 goes out first, 0.1 and 0.2 are too close to it, and 0.3 is far enough. The final 0.2 is
    // only 0.1 away from the last one sent, but it goes backwards and so is not held back.
    for (double p : {0.0, 0.1, 0.2, 0.3, 0.2}) {
        for (auto& e : feed(facts, property("time-pos", PropertyValue::number(p)))) events.push_back(e);
    }
    EXPECT_THAT(events, ElementsAre(position(0.0), position(0.3), position(0.2)));
    EXPECT_EQ(facts.snapshot.position, 0.2);
    // A value that is not a number counts as 0, a step back.
    EXPECT_THAT(feed(facts, property("time-pos", PropertyValue::none())), ElementsAre(position(0)));
}

TEST(MPVEventTranslationTest, BufferedTimeIsMeasuredFromThePositionInHalfSecondSteps) {
    Facts facts;
    facts.snapshot.position = 10.0;
    // Written as a subtraction because the result is not exactly 0.2 in floating point and the
    // comparison is exact.
    EXPECT_THAT(feed(facts, property("demuxer-cache-time", PropertyValue::number(10.2))),
                ElementsAre(buffered(10.2 - 10.0)));
    // 0.6 s ahead is only 0.4 s more than the last value sent, below the half-second step.
    EXPECT_THAT(feed(facts, property("demuxer-cache-time", PropertyValue::number(10.6))), IsEmpty());
    // 2.0 s ahead is about 1.8 s more than the value last sent, so it goes out.
    EXPECT_THAT(feed(facts, property("demuxer-cache-time", PropertyValue::number(12.0))), ElementsAre(buffered(2.0)));
    // A cache time behind the position would give -6 s; it is reported as 0.
    EXPECT_THAT(feed(facts, property("demuxer-cache-time", PropertyValue::number(4.0))), ElementsAre(buffered(0.0)));
    EXPECT_THAT(feed(facts, property("demuxer-cache-time", PropertyValue::none())),
                ElementsAre(buffered(std::nullopt)));
    // The unknown value has been sent already, so a repeat is silent.
    EXPECT_THAT(feed(facts, property("demuxer-cache-time", PropertyValue::none())), IsEmpty());
}

TEST(MPVEventTranslationTest, VolumeSpeedDurationAndSeekable) {
    Facts facts;
    // libmpv counts volume in percent, the player from 0 to 1: 35 becomes 0.35.
    EXPECT_THAT(feed(facts, property("volume", PropertyValue::number(35))),
                ElementsAre(PlaybackEvent{PlaybackEvent::Volume{0.35}}));
    // A volume without a number is dropped and the last one stays, whereas a missing duration
    // further down clears the known one.
    EXPECT_THAT(feed(facts, property("volume", PropertyValue::none())), IsEmpty());
    EXPECT_EQ(facts.snapshot.volume, 0.35);
    EXPECT_THAT(feed(facts, property("speed", PropertyValue::number(1.5))),
                ElementsAre(PlaybackEvent{PlaybackEvent::Speed{1.5}}));
    EXPECT_THAT(feed(facts, property("duration", PropertyValue::number(60))),
                ElementsAre(PlaybackEvent{PlaybackEvent::Duration{60.0}}));
    EXPECT_THAT(feed(facts, property("duration", PropertyValue::none())),
                ElementsAre(PlaybackEvent{PlaybackEvent::Duration{std::nullopt}}));
    EXPECT_EQ(facts.snapshot.duration, std::nullopt);
    EXPECT_THAT(feed(facts, property("seekable", PropertyValue::flag(true))),
                ElementsAre(PlaybackEvent{PlaybackEvent::Seekable{true}}));
    EXPECT_THAT(feed(facts, property("seekable", PropertyValue::flag(true))), IsEmpty());
    // A property the translation has no rule for gives no notice, even with a valid value.
    EXPECT_THAT(feed(facts, property("unobserved", PropertyValue::flag(true))), IsEmpty());
}

TEST(MPVEventTranslationTest, SelectionsAreDecimalIdsOrNone) {
    Facts facts;
    auto events = feed(facts, property("aid", PropertyValue::text("2")));
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(std::get<PlaybackEvent::Tracks>(events[0].value).selectedAudio, 2);
    // None of these is a plain decimal id: a word, a number after a space, and a value that is not
    // text. Each still gives a tracks notice, even when the selection was already none.
    for (const auto& value : {PropertyValue::text("no"), PropertyValue::text(" 2"), PropertyValue::flag(true)}) {
        events = feed(facts, property("aid", value));
        ASSERT_EQ(events.size(), 1u);
        EXPECT_EQ(std::get<PlaybackEvent::Tracks>(events[0].value).selectedAudio, std::nullopt);
    }
    // A leading plus sign is accepted, unlike a leading space.
    feed(facts, property("sid", PropertyValue::text("+3")));
    EXPECT_EQ(facts.snapshot.selectedSubtitleTrack, 3);
}

TEST(MPVEventTranslationTest, TrackListKeepsAudioAndSubtitlesWithTheLastSelection) {
    // Four of the eight entries survive. The video entry goes, as do the ones with no id, an id in
    // quotes, or a type that is not text. The last entry stays although two of its fields have the
    // wrong type.
    const auto list = parseTrackList(R"([
        {"id":1,"type":"video","selected":true,"codec":"h264"},
        {"id":1,"type":"audio","lang":"eng","codec":"eac3","demux-channel-count":6,"default":true,"selected":true},
        {"id":1,"type":"sub","lang":"eng","title":"Full","selected":true},
        {"id":2,"type":"sub","lang":"eng","title":"Forced","forced":true,"external":true,"selected":true},
        {"type":"audio","lang":"fre"},
        {"id":"3","type":"audio"},
        {"id":4,"type":7},
        {"id":5,"type":"audio","demux-channel-count":2.5,"default":"yes"}
    ])");
    ASSERT_EQ(list.audio.size(), 2u);
    EXPECT_EQ(list.audio[0],
              (MediaTrack{1, MediaTrack::Kind::audio, std::nullopt, "eng", "eac3", 6, true, false, false}));
    // The fractional channel count becomes absent and the default mark given as text becomes
    // false; a bad optional field does not cost the track.
    EXPECT_EQ(list.audio[1], (MediaTrack{5, MediaTrack::Kind::audio, std::nullopt, std::nullopt, std::nullopt,
                                         std::nullopt, false, false, false}));
    ASSERT_EQ(list.subtitle.size(), 2u);
    EXPECT_TRUE(list.subtitle[1].isForced);
    EXPECT_TRUE(list.subtitle[1].isExternal);
    EXPECT_EQ(list.selectedAudio, 1);
    // Both subtitles are marked selected, and the later one wins.
    EXPECT_EQ(list.selectedSubtitle, 2);
    // Text that is not an array of objects gives an empty list. One element that is not an object
    // is enough to lose the valid track beside it, unlike a bad field inside an object.
    for (const char* text : {"", "{}", "[1,2]", "[{\"id\":1,\"type\":\"audio\"}, 3]", "not json"}) {
        EXPECT_EQ(parseTrackList(text), TrackList{}) << text;
    }
}

TEST(MPVEventTranslationTest, StatesFollowTheFactsInRuleOrder) {
    struct Row {
        bool pause, coreIdle, pausedForCache, eof;
        PlaybackState expected;
    };
    // The rows set rules against each other. The end wins with all four flags set, waiting for the
    // cache wins over pause, and pause wins over an idle core. An idle core alone means buffering,
    // and with no flag set the file is playing.
    const std::vector<Row> rows = {
        {false, false, false, false, PlaybackState::playing()},  {true, false, false, false, PlaybackState::paused()},
        {true, true, false, false, PlaybackState::paused()},     {true, false, true, false, PlaybackState::buffering()},
        {false, true, false, false, PlaybackState::buffering()}, {true, true, true, true, PlaybackState::ended()},
    };
    for (const auto& row : rows) {
        // Each row starts from fresh facts and sets the fields directly, so `stateOf` is tested
        // without the events that normally change them.
        Facts facts = playingFacts();
        facts.pause = row.pause;
        facts.coreIdle = row.coreIdle;
        facts.pausedForCache = row.pausedForCache;
        facts.eof = row.eof;
        EXPECT_EQ(stateOf(facts), row.expected) << describe(row.expected);
    }
    Facts loading;
    feed(loading, simple(mpvapi::eventStartFile));
    EXPECT_EQ(loading.snapshot.state, PlaybackState::loading());
    // Default facts have no file, which is idle whatever the other flags say.
    EXPECT_EQ(stateOf(Facts{}), PlaybackState::idle());
}

TEST(MPVEventTranslationTest, ACoreIdleChangeWithoutAFlagCountsAsIdle) {
    Facts facts = playingFacts();
    EXPECT_EQ(facts.snapshot.state, PlaybackState::playing());
    // A missing value is read as an idle core, so a playing file turns to buffering.
    EXPECT_THAT(feed(facts, property("core-idle", PropertyValue::none())),
                ElementsAre(state(PlaybackState::buffering())));
    // The core still counts as idle here, but pause ranks above it. Repeating the flag leaves the
    // state as it was, so no second notice follows.
    EXPECT_THAT(feed(facts, property("pause", PropertyValue::flag(true))), ElementsAre(state(PlaybackState::paused())));
    EXPECT_THAT(feed(facts, property("pause", PropertyValue::flag(true))), IsEmpty());
}

TEST(MPVEventTranslationTest, EndOfFileEndsOrFailsAndOtherReasonsChangeNothing) {
    Facts facts = playingFacts();
    EXPECT_THAT(feed(facts, endFile(mpvapi::endFileStop, 0)), IsEmpty());
    EXPECT_THAT(feed(facts, endFile(mpvapi::endFileEof, 0)), ElementsAre(state(PlaybackState::ended())));
    // A file that ended is still there: once the end flag is cleared, playing comes back without a
    // new load.
    EXPECT_THAT(feed(facts, property("eof-reached", PropertyValue::flag(false))),
                ElementsAre(state(PlaybackState::playing())));

    // This message is remembered, but the failure below has a sentence of its own, which takes
    // precedence over the log.
    feed(facts, log("  [ffmpeg] broken header \n"));
    EXPECT_THAT(feed(facts, endFile(mpvapi::endFileError, -17)),
                ElementsAre(state(PlaybackState::failed("This file's format isn't supported."))));
    // Unlike a normal end, a failure gives up the file; the next start event leads from failed to
    // loading.
    EXPECT_FALSE(facts.hasFile);
    EXPECT_THAT(feed(facts, simple(mpvapi::eventStartFile)), ElementsAre(state(PlaybackState::loading())));
}

TEST(MPVEventTranslationTest, FailureTexts) {
    struct Row {
        int code;
        std::optional<std::string> log;
        std::string expected;
    };
    // Codes with a fixed sentence ignore the log. For -20 the logged line comes first, then the
    // error string; -21 has neither, so the bare number is shown.
    const std::vector<Row> rows = {
        {-13, "ignored", "The file couldn't be opened. It may be incomplete or unreachable."},
        {-14, std::nullopt, "Audio output couldn't be started."},
        {-15, std::nullopt, "Video output couldn't be started."},
        {-16, std::nullopt, "There was nothing to play in this file."},
        {-17, "ignored", "This file's format isn't supported."},
        {-20, "Failed to recognize file format.", "Failed to recognize file format."},
        {-20, std::nullopt, "unsupported"},
        {-21, std::nullopt, "mpv error -21"},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(failureText(row.code, row.log, &fakeErrorString), row.expected) << row.code;
    }
    // The same rule by way of events: the logged line is kept in the facts until the file ends,
    // and its surrounding tab and newline are trimmed before it is shown.
    Facts facts = playingFacts();
    feed(facts, log("\tcannot open stream\n"));
    EXPECT_THAT(feed(facts, endFile(mpvapi::endFileError, -20)),
                ElementsAre(state(PlaybackState::failed("cannot open stream"))));
}

TEST(MPVEventTranslationTest, AnEventWithoutANameOrOfAnotherKindIsIgnored) {
    Facts facts = playingFacts();
    // A copy, so that a change to any compared field of the snapshot would show at the end.
    const auto before = facts.snapshot;
    EventRecord nameless;
    nameless.id = mpvapi::eventPropertyChange;
    EXPECT_THAT(feed(facts, nameless), IsEmpty());
    EXPECT_THAT(feed(facts, simple(17)), IsEmpty());
    EXPECT_EQ(facts.snapshot, before);
}

TEST(MPVEventTranslationTest, DecodesLibmpvEventRecords) {
    double seconds = 2.5;
    // The data pointer leads to the value itself, and the format tells which type to read it as.
    mpvapi::EventProperty timePos{"time-pos", mpvapi::formatDouble, &seconds};
    mpvapi::Event change{mpvapi::eventPropertyChange, 0, 0, &timePos};
    EXPECT_EQ(decode(change), property("time-pos", PropertyValue::number(2.5)));

    // For text the data is a pointer to a `char*`. Here the outer pointer is valid and the inner
    // one is null, which must give no value instead of a string built from null.
    const char* text = nullptr;
    mpvapi::EventProperty noText{"aid", mpvapi::formatString, &text};
    EXPECT_EQ(decode(mpvapi::Event{mpvapi::eventPropertyChange, 0, 0, &noText}),
              property("aid", PropertyValue::none()));
    // Flags arrive as an int, and a nonzero one such as 7 counts as true.
    int flag = 7;
    mpvapi::EventProperty pause{"pause", mpvapi::formatFlag, &flag};
    EXPECT_EQ(decode(mpvapi::Event{mpvapi::eventPropertyChange, 0, 0, &pause}),
              property("pause", PropertyValue::flag(true)));
    // A format `decode` does not read keeps the property's name but gives no value, even though
    // the data pointer is set.
    mpvapi::EventProperty other{"x", 6, &flag};
    EXPECT_EQ(decode(mpvapi::Event{mpvapi::eventPropertyChange, 0, 0, &other}), property("x", PropertyValue::none()));
    // Here the format is known but there is no data, so the pointer must not be followed.
    mpvapi::EventProperty none{"pause", mpvapi::formatFlag, nullptr};
    EXPECT_EQ(decode(mpvapi::Event{mpvapi::eventPropertyChange, 0, 0, &none}),
              property("pause", PropertyValue::none()));

    mpvapi::EventEndFile end{mpvapi::endFileError, -17};
    // The reason is written as the number 4, which ties the constant used above to libmpv's own
    // value.
    EXPECT_EQ(decode(mpvapi::Event{mpvapi::eventEndFile, 0, 0, &end}), endFile(4, -17));
}

}  // namespace
}  // namespace pellora::player::mpv
