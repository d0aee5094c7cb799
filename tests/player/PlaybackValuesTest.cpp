// The playback vocabulary: snapshot defaults, state equality, folding events, track kinds.
#include <unordered_set>

#include <gtest/gtest.h>

#include "player/PlaybackEngine.hpp"

namespace pellora::player {
namespace {

// Values the player may not know yet start as nullopt, while position starts at 0 and volume and
// speed at 1.0, so a reader can tell an unknown duration from a zero one.
TEST(PlaybackValuesTest, ANewSnapshotIsIdleAndEmpty) {
    const PlaybackSnapshot s;
    EXPECT_EQ(s.state, PlaybackState::idle());
    EXPECT_EQ(s.position, 0);
    EXPECT_EQ(s.duration, std::nullopt);
    EXPECT_EQ(s.bufferedAhead, std::nullopt);
    EXPECT_TRUE(s.audioTracks.empty());
    EXPECT_TRUE(s.subtitleTracks.empty());
    EXPECT_EQ(s.selectedAudioTrack, std::nullopt);
    EXPECT_EQ(s.selectedSubtitleTrack, std::nullopt);
    EXPECT_EQ(s.volume, 1.0);
    EXPECT_EQ(s.speed, 1.0);
    EXPECT_FALSE(s.isSeekable);
}

TEST(PlaybackValuesTest, FailuresCompareByMessage) {
    EXPECT_EQ(PlaybackState::failed("a"), PlaybackState::failed("a"));
    EXPECT_NE(PlaybackState::failed("a"), PlaybackState::failed("b"));
    // An empty failure message must not make a failure equal to some other state: equality has to
    // look at the kind of state as well as the text.
    for (const auto& other : {PlaybackState::idle(), PlaybackState::loading(), PlaybackState::buffering(),
                              PlaybackState::playing(), PlaybackState::paused(), PlaybackState::ended()}) {
        EXPECT_NE(PlaybackState::failed(""), other);
    }
}

TEST(PlaybackValuesTest, FoldingReplacesOnlyTheNamedFields) {
    PlaybackSnapshot s;
    // One audio track fills both lists, since the test only needs them non-empty before the event.
    const MediaTrack audio{1, MediaTrack::Kind::audio, std::nullopt, "eng", "aac", 2, true, false, false};
    s.audioTracks = {audio};
    s.subtitleTracks = {audio};
    s.selectedAudioTrack = 1;
    s.selectedSubtitleTrack = 1;
    s.duration = 60;
    s.position = 12;
    // A Tracks event carries complete lists and selections, so an empty one clears all four fields
    // instead of merging with what was there.
    apply(s, PlaybackEvent{PlaybackEvent::Tracks{}});
    EXPECT_TRUE(s.audioTracks.empty());
    EXPECT_TRUE(s.subtitleTracks.empty());
    EXPECT_EQ(s.selectedAudioTrack, std::nullopt);
    EXPECT_EQ(s.selectedSubtitleTrack, std::nullopt);
    // Here nullopt is a value to assign, not a sign for "unchanged": 60 is dropped, while the
    // position stays at 12.
    apply(s, PlaybackEvent{PlaybackEvent::Duration{std::nullopt}});
    EXPECT_EQ(s.duration, std::nullopt);
    EXPECT_EQ(s.position, 12);
    apply(s, PlaybackEvent{PlaybackEvent::Volume{7}});  // no range check
    EXPECT_EQ(s.volume, 7);
}

TEST(PlaybackValuesTest, TrackKindsReadOnlyTheirExactTexts) {
    for (auto kind : {MediaTrack::Kind::video, MediaTrack::Kind::audio, MediaTrack::Kind::subtitle}) {
        EXPECT_EQ(trackKindFromString(toString(kind)), kind);
    }
    // Near misses show that reading neither ignores case nor accepts plurals or shortened forms.
    for (const char* text : {"audios", "Audio", "sub", "subtitles", ""}) {
        EXPECT_EQ(trackKindFromString(text), std::nullopt) << text;
    }
}

TEST(PlaybackValuesTest, TracksDifferingInOneFlagAreDistinct) {
    const MediaTrack a{3, MediaTrack::Kind::subtitle, "Signs", "eng", "ass", std::nullopt, false, false, false};
    auto b = a;
    b.isForced = true;
    EXPECT_NE(a, b);
    // The second `a` collapses into the first, but `b` stays because equality takes isForced into
    // account, which leaves two entries.
    const std::unordered_set<MediaTrack> set{a, b, a};
    EXPECT_EQ(set.size(), 2u);
}

}  // namespace
}  // namespace pellora::player
