// The translation over event sequences and a track list captured once from real mpv 0.35 runs
// (tests/data/player). DISABLED_CaptureFixtures wrote them: run it with
// --gtest_also_run_disabled_tests and PELLORA_CAPTURE_DIR set to refresh them.
#include <cstdlib>
#include <fstream>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "player/mpv/MPVEventTranslation.hpp"
#include "player/mpv/MPVLibrary.hpp"
#include "player/mpv/MPVPlaybackEngine.hpp"
#include "player/support/EventFixtures.hpp"
#include "support/PlayerTestSupport.hpp"
#include "support/TempDir.hpp"

namespace pellora::player::mpv {
namespace {

using ::testing::ElementsAre;

// Replays recorded libmpv events through `handleEvent` and checks what they add up to. A fixture
// is read into records, `replay` turns them into notices while one `Facts` carries the state from
// record to record, and `states` picks out the state changes. The track list takes a shorter way,
// straight from its saved text into `parseTrackList`. The disabled test works in the other
// direction: it drives the installed libmpv over two small files and writes the lines and the list
// that the other tests read.
std::filesystem::path fixture(const char* name) { return pellora::test::testDataDir() / "player" / name; }

// Records must go in as recorded, since each one is judged against the facts left by those before
// it. The error-string function is null, so expected failure texts should be the player's own
// sentences, not libmpv's.
std::vector<PlaybackEvent> replay(Facts& facts, const std::vector<EventRecord>& records) {
    std::vector<PlaybackEvent> events;
    for (const auto& record : records) {
        for (auto& event : handleEvent(facts, record, nullptr)) events.push_back(std::move(event));
    }
    return events;
}

// Keeps the order and drops the other kinds of notice, so a test can look at the last state or
// search for one on the way.
std::vector<PlaybackState> states(const std::vector<PlaybackEvent>& events) {
    std::vector<PlaybackState> result;
    for (const auto& event : events) {
        if (const auto* s = std::get_if<PlaybackEvent::State>(&event.value)) result.push_back(s->value);
    }
    return result;
}

TEST(MPVEventFixtureTest, ARecordedPlaybackGoesFromLoadingThroughPlayingToEnded) {
    Facts facts;
    facts.hasFile = true;  // as the engine's load leaves them
    facts.snapshot.state = PlaybackState::loading();
    const auto events = replay(facts, test::readEventFixture(fixture("events-play-to-end.jsonl")));
    const auto seen = states(events);
    // `back()` on an empty vector is undefined, so the test has to stop here if no state came out.
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.back(), PlaybackState::ended());
    // Playing may come anywhere in the sequence, since other states can stand between loading and
    // the end.
    EXPECT_NE(std::find(seen.begin(), seen.end(), PlaybackState::playing()), seen.end());
    EXPECT_EQ(std::find_if(seen.begin(), seen.end(), [](const auto& s) { return s.isFailed(); }), seen.end());

    std::vector<double> positions;
    for (const auto& event : events) {
        if (const auto* p = std::get_if<PlaybackEvent::Position>(&event.value)) positions.push_back(p->seconds);
    }
    ASSERT_GE(positions.size(), 4u);
    // The gap between the first two positions is left out. Later ones must grow by at least a
    // quarter of a second, which also rules out a step back; 1e-9 allows for rounding in the
    // subtraction.
    for (std::size_t i = 2; i < positions.size(); ++i) EXPECT_GE(positions[i] - positions[i - 1], 0.25 - 1e-9);
    ASSERT_TRUE(facts.snapshot.duration.has_value());
    EXPECT_NEAR(*facts.snapshot.duration, 2.0, 0.2);
    EXPECT_EQ(facts.snapshot.audioTracks.size(), 2u);
    EXPECT_EQ(facts.snapshot.subtitleTracks.size(), 1u);
    EXPECT_EQ(facts.snapshot.selectedAudioTrack, 1);
    EXPECT_TRUE(facts.snapshot.isSeekable);
}

TEST(MPVEventFixtureTest, ARecordedUnknownFormatFailsWithItsSentence) {
    Facts facts;
    // The same starting facts as in the playback test, because the recording begins after the
    // engine's load.
    facts.hasFile = true;
    facts.snapshot.state = PlaybackState::loading();
    const auto seen = states(replay(facts, test::readEventFixture(fixture("events-unknown-format.jsonl"))));
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.back(), PlaybackState::failed("This file's format isn't supported."));
}

TEST(MPVEventFixtureTest, ARecordedTrackListGivesBothAudioTracksAndTheSubtitle) {
    const auto list = parseTrackList(test::readTextFile(fixture("track-list.json")));
    ASSERT_EQ(list.audio.size(), 2u);
    // Ids are compared in list order, the first audio track being the selected one.
    EXPECT_EQ(list.audio[0].id, 1);
    EXPECT_EQ(list.audio[0].language, "eng");
    EXPECT_EQ(list.audio[0].title, "Main");
    EXPECT_EQ(list.audio[0].codec, "aac");
    EXPECT_EQ(list.audio[0].channelCount, 2);
    EXPECT_EQ(list.audio[1].id, 2);
    EXPECT_EQ(list.audio[1].language, "fre");
    EXPECT_EQ(list.audio[1].channelCount, 1);
    ASSERT_EQ(list.subtitle.size(), 1u);
    EXPECT_EQ(list.subtitle[0].codec, "subrip");
    EXPECT_EQ(list.subtitle[0].title, "English SDH");
    EXPECT_EQ(list.selectedAudio, 1);
}

// Writes the fixtures above from the installed libmpv.
TEST(MPVEventFixtureTest, DISABLED_CaptureFixtures) {
    const char* out = std::getenv("PELLORA_CAPTURE_DIR");
    ASSERT_NE(out, nullptr) << "set PELLORA_CAPTURE_DIR";
    const auto& api = MPVLibrary::shared();
    ASSERT_TRUE(api.has_value());
    pellora::test::TempDir dir;
    test::writeClip(dir / "clip.mkv");
    // The temporary stream closes at the end of this statement, so the text is on disk before
    // libmpv opens the file.
    std::ofstream(dir / "bogus.mkv") << "not a video";

    // Records one file on a handle of its own. A failed assertion in here leaves just this lambda,
    // not the whole test.
    const auto capture = [&](const std::filesystem::path& file, const char* name, bool trackList) {
        // Has to come before `create`: libmpv refuses to work under a numeric locale other than C.
        ensureNumericCLocale();
        auto* handle = api->create();
        ASSERT_NE(handle, nullptr);
        // Set before `initialize`, as `config` has no effect later. The null outputs need no
        // screen or sound device, and `keep-open` holds the file at its end, so a full playback
        // finishes with `eof-reached` instead of an end-file event.
        for (const auto& [option, value] : std::vector<std::pair<const char*, const char*>>{{"config", "no"},
                                                                                            {"terminal", "no"},
                                                                                            {"idle", "yes"},
                                                                                            {"keep-open", "yes"},
                                                                                            {"vo", "null"},
                                                                                            {"ao", "null"},
                                                                                            {"hwdec", "no"}}) {
            api->setOptionString(handle, option, value);
        }
        api->initialize(handle);
        api->requestLogMessages(handle, "error");
        for (const auto& property : kObservedProperties)
            api->observeProperty(handle, 0, property.name, property.format);
        // `path` owns the characters `args` points to, and the list must end in a null pointer.
        const std::string path = file.string();
        const char* args[] = {"loadfile", path.c_str(), "replace", nullptr};
        api->commandAsync(handle, 0, args);
        std::ofstream lines(std::filesystem::path(out) / name);
        for (;;) {
            // Waits up to ten seconds; a timeout comes back as the none event and ends the
            // recording. The event is valid only until the next wait on this handle, so it is
            // decoded at once.
            const auto* event = api->waitEvent(handle, 10);
            if (event->eventId == mpvapi::eventNone) break;
            const auto record = decode(*event);
            // Other kinds, such as the reply to the asynchronous `loadfile`, are left out of the
            // fixture.
            if (record.id != mpvapi::eventLogMessage && record.id != mpvapi::eventStartFile &&
                record.id != mpvapi::eventEndFile && record.id != mpvapi::eventFileLoaded &&
                record.id != mpvapi::eventPropertyChange) {
                continue;
            }
            lines << test::eventLine(record) << "\n";
            // The tracks are known once the file is loaded. The second capture passes false, so it
            // does not overwrite the list of the first.
            if (record.id == mpvapi::eventFileLoaded && trackList) {
                char* text = api->getPropertyString(handle, "track-list");
                std::ofstream(std::filesystem::path(out) / "track-list.json") << text << "\n";
                // The string was allocated by libmpv and must go back through its own `free`.
                api->free(text);
            }
            // Both exits come after the line is written, so the recording includes the event that
            // ended it. This one serves the file that cannot be played, the next one the clip held
            // open at its end.
            if (record.id == mpvapi::eventEndFile) break;
            if (record.name == "eof-reached" && record.value == PropertyValue::flag(true)) break;
        }
        api->terminateDestroy(handle);
    };
    capture(dir / "clip.mkv", "events-play-to-end.jsonl", true);
    capture(dir / "bogus.mkv", "events-unknown-format.jsonl", false);
}

}  // namespace
}  // namespace pellora::player::mpv
