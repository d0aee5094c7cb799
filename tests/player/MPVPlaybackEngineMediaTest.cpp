// The engine over the real libmpv, headless: a generated clip plays to its end, seeks, switches
// tracks, and a file that is not media fails with a sentence.
#include <algorithm>
#include <fstream>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "player/mpv/MPVPlaybackEngine.hpp"
#include "support/PlayerTestSupport.hpp"
#include "support/TempDir.hpp"

namespace pellora::player {
namespace {

using Kind = PlaybackState::Kind;

// Plays a generated clip through the real libmpv with no window and no sound device. Each test
// makes its own engine on the fixture's I/O thread and gives commands from the test thread.
// Playback goes on by itself meanwhile, so collectUntil drains the event stream until an awaited
// event appears, and only then are the events or the snapshot compared. Skipping such a wait would
// compare values from before the command took effect.
class MPVPlaybackEngineMediaTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        ASSERT_TRUE(MPVLibrary::shared().has_value()) << "libmpv2 is not installed";
        s_dir = new pellora::test::TempDir();
        test::writeClip(*s_dir / "clip.mkv");
    }
    static void TearDownTestSuite() {
        delete s_dir;
        s_dir = nullptr;
    }

    std::shared_ptr<MPVPlaybackEngine> make() {
        MPVPlaybackEngine::Configuration configuration;
        configuration.headless = true;
        // Decoding in software keeps the result independent of the machine's graphics hardware;
        // the engine's default is auto-safe.
        configuration.hwdec = "no";
        return MPVPlaybackEngine::create(io.executor(), configuration);
    }

    static std::filesystem::path clip() { return *s_dir / "clip.mkv"; }

    static inline pellora::test::TempDir* s_dir = nullptr;
    test::IoThread io;
};

TEST_F(MPVPlaybackEngineMediaTest, AClipPlaysToItsEnd) {
    auto engine = make();
    // At four times the speed the two-second clip takes about half a second. The speed is set
    // before the load and has to survive it, as the snapshot at the end shows.
    engine->setSpeed(4);
    engine->load(fileURL(clip()));
    const auto events =
        test::collectUntil(io, *engine, [](const PlaybackEvent& e) { return test::isState(e, Kind::ended); });
    ASSERT_FALSE(events.empty());
    // mpv reports the properties it observes once as the engine starts (a position of 0 among
    // them), and that report may come before the load; only the states are ordered.
    const auto firstState = std::find_if(events.begin(), events.end(), [](const PlaybackEvent& e) {
        return std::holds_alternative<PlaybackEvent::State>(e.value);
    });
    // Fatal on purpose, since the iterator is dereferenced next.
    ASSERT_NE(firstState, events.end());
    EXPECT_TRUE(test::isState(*firstState, Kind::loading));
    EXPECT_TRUE(test::isState(events.back(), Kind::ended));

    std::vector<double> positions;
    bool sawPlaying = false;
    bool sawSeekable = false;
    std::optional<double> duration;
    for (const auto& event : events) {
        if (const auto* p = std::get_if<PlaybackEvent::Position>(&event.value)) positions.push_back(p->seconds);
        if (test::isState(event, Kind::playing)) sawPlaying = true;
        // This keeps the last value reported, as the duration does below, while sawPlaying stays
        // true once it has been set.
        if (const auto* s = std::get_if<PlaybackEvent::Seekable>(&event.value)) sawSeekable = s->value;
        if (const auto* d = std::get_if<PlaybackEvent::Duration>(&event.value)) duration = d->seconds;
    }
    EXPECT_TRUE(sawPlaying);
    EXPECT_TRUE(sawSeekable);
    ASSERT_TRUE(duration.has_value());
    EXPECT_NEAR(*duration, 2.0, 0.2);
    ASSERT_GE(positions.size(), 3u);
    // Equal neighbours count as sorted, so a repeated position is accepted and only a step
    // backwards fails.
    EXPECT_TRUE(std::is_sorted(positions.begin(), positions.end()));
    // The last reported position may lie somewhat before the clip's end at 2.0, so the bound
    // leaves room for that.
    EXPECT_GT(positions.back(), 1.5);

    const auto snapshot = engine->snapshot();
    EXPECT_EQ(snapshot.state, PlaybackState::ended());
    EXPECT_EQ(snapshot.speed, 4.0);
    engine->shutdown();
}

TEST_F(MPVPlaybackEngineMediaTest, TracksAreListedAndSelectedAndSeeksMoveThePlayhead) {
    auto engine = make();
    engine->load(fileURL(clip()));
    test::collectUntil(io, *engine, [](const PlaybackEvent& e) { return test::isState(e, Kind::playing); });
    // Pausing at once keeps the short clip from ending while tracks are switched below.
    engine->pause();
    test::collectUntil(io, *engine, [](const PlaybackEvent& e) { return test::isState(e, Kind::paused); });
    auto snapshot = engine->snapshot();
    // These two counts are fatal assertions because the lists are indexed below.
    ASSERT_EQ(snapshot.audioTracks.size(), 2u);
    ASSERT_EQ(snapshot.subtitleTracks.size(), 1u);
    EXPECT_EQ(snapshot.audioTracks[0].language, "eng");
    EXPECT_EQ(snapshot.audioTracks[0].title, "Main");
    EXPECT_EQ(snapshot.audioTracks[0].channelCount, 2);
    EXPECT_EQ(snapshot.audioTracks[1].language, "fre");
    EXPECT_EQ(snapshot.audioTracks[1].channelCount, 1);
    EXPECT_EQ(snapshot.subtitleTracks[0].codec, "subrip");
    EXPECT_EQ(snapshot.selectedAudioTrack, 1);

    // Selection takes the track's id, not its index. Ids are counted from 1 within each type, so
    // the second audio track is 2 and the first subtitle track is 1.
    engine->selectAudioTrack(snapshot.audioTracks[1].id);
    test::collectUntil(io, *engine, [](const PlaybackEvent& e) {
        // Track events that still carry the earlier selection are passed over; the wait ends only
        // when the new id is reported.
        const auto* tracks = std::get_if<PlaybackEvent::Tracks>(&e.value);
        return tracks && tracks->selectedAudio == 2;
    });
    engine->selectSubtitleTrack(snapshot.subtitleTracks[0].id);
    test::collectUntil(io, *engine, [](const PlaybackEvent& e) {
        const auto* tracks = std::get_if<PlaybackEvent::Tracks>(&e.value);
        return tracks && tracks->selectedSubtitle == 1;
    });
    // The previous wait has already seen subtitle 1 selected. Without it, an earlier event with no
    // subtitle selected could satisfy the next wait.
    engine->selectSubtitleTrack(std::nullopt);
    test::collectUntil(io, *engine, [](const PlaybackEvent& e) {
        const auto* tracks = std::get_if<PlaybackEvent::Tracks>(&e.value);
        return tracks && !tracks->selectedSubtitle;
    });

    engine->seekTo(1.5);
    test::collectUntil(io, *engine, [](const PlaybackEvent& e) {
        const auto* p = std::get_if<PlaybackEvent::Position>(&e.value);
        // The threshold skips positions from before the seek, as playback was paused near the
        // beginning.
        return p && p->seconds > 1.4;
    });
    EXPECT_NEAR(engine->snapshot().position, 1.5, 0.11);
    // A seek while paused moves the playhead but must not resume playback.
    EXPECT_EQ(engine->snapshot().state, PlaybackState::paused());
    const auto size = engine->displaySize();
    ASSERT_TRUE(size.has_value());
    EXPECT_EQ(size->width, 64);
    EXPECT_EQ(engine->stats().videoWidth, 64);

    engine->stop();
    // The state is idle as soon as stop returns, with no event to wait for.
    EXPECT_EQ(engine->snapshot().state, PlaybackState::idle());
    engine->shutdown();
}

TEST_F(MPVPlaybackEngineMediaTest, AStartPositionWorksOnThisLibmpv) {
    auto engine = make();
    engine->load(fileURL(clip()), 1.0);
    const auto events = test::collectUntil(io, *engine, [](const PlaybackEvent& e) {
        const auto* p = std::get_if<PlaybackEvent::Position>(&e.value);
        // A position above 0.5 can't be the initial 0 and so comes from the requested start.
        // Accepting a failed state too ends the wait early if this libmpv refuses the start
        // option, and the assertion below then prints that event.
        return (p && p->seconds > 0.5) || test::isState(e, Kind::failed);
    });
    ASSERT_TRUE(std::holds_alternative<PlaybackEvent::Position>(events.back().value)) << describe(events.back());
    // get throws if the event holds something else, which the assertion above has ruled out.
    EXPECT_NEAR(std::get<PlaybackEvent::Position>(events.back().value).seconds, 1.0, 0.11);
}

TEST_F(MPVPlaybackEngineMediaTest, AFileThatIsNotMediaFailsWithASentence) {
    const auto bogus = *s_dir / "bogus.mkv";
    std::ofstream(bogus) << "this is not a video";
    auto engine = make();
    engine->load(fileURL(bogus));
    const auto events =
        test::collectUntil(io, *engine, [](const PlaybackEvent& e) { return test::isState(e, Kind::failed); });
    ASSERT_TRUE(test::isState(events.back(), Kind::failed));
    EXPECT_EQ(engine->snapshot().state.message(), "This file's format isn't supported.");

    // The engine stays usable.
    engine->load(fileURL(clip()));
    // The second load goes to the same engine, so a failed file must leave its handle and its
    // event stream working.
    const auto again =
        test::collectUntil(io, *engine, [](const PlaybackEvent& e) { return test::isState(e, Kind::playing); });
    EXPECT_TRUE(test::isState(again.back(), Kind::playing));
}

}  // namespace
}  // namespace pellora::player
