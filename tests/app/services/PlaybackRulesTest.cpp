// The pure rules of playback: resume positions, the next episode to play, the ids and texts of
// episodes, the player's episode strip, status mapping, import targets and failure sentences.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "app/services/PlaybackRules.hpp"
#include "core/indexers/IndexerError.hpp"
#include "core/library/LibraryError.hpp"
#include "engine/play/PlayPipelineError.hpp"

namespace pellora::app {
namespace {

using engine::StreamStatus;
using ui::PlayerBufferingStatus;
using namespace std::chrono_literals;

// A fixed instant, 219,000 hours (25 years of 365 days) past the reference date, stands in for the
// clock, so the aired and not yet aired cases below don't depend on the day the tests run.
const base::Date kNow = base::kReferenceDate + std::chrono::hours(24 * 365 * 25);
// Written in upper case, which is also the form expected at the front of the progress id further
// down.
const base::Uuid kTitle = *base::Uuid::parse("E621E1F8-C36C-495A-93FC-0C247A3E6E5F");

// Gives every call a fresh random id, so two calls with the same numbers make two different
// episodes. A test must keep the returned value and use it both in the list and as the key of its
// watch state. Leaving out the title gives no title, which the subtitle test treats differently
// from an empty one.
core::Episode episode(std::int64_t season, std::int64_t number, std::optional<std::string> title = std::nullopt,
                      std::optional<base::Date> airDate = std::nullopt) {
    core::Episode e;
    e.id = base::Uuid::random();
    e.titleId = kTitle;
    e.seasonNumber = season;
    e.episodeNumber = number;
    e.title = std::move(title);
    e.airDate = airDate;
    return e;
}

// Takes the id from the episode itself, because the rules find a state by that id. The duration
// stays unset, so the watched flag is what the caller says and not a share of the length.
core::WatchState state(const core::Episode& e, double position, bool watched) {
    return core::WatchState{.id = e.id,
                            .titleId = kTitle,
                            .positionSeconds = position,
                            .durationSeconds = std::nullopt,
                            .watched = watched,
                            .updatedAt = kNow};
}

// The bound is exclusive: 5.0 seconds gives no resume position, while 5.01 comes back unchanged.
// The watched flag outweighs the position, so 312.4 seconds is dropped once the item is watched.
TEST(PlaybackRulesTest, PlaybackResumesOnlyAboveFiveSecondsOfAnUnwatchedItem) {
    const auto e = episode(1, 1);
    EXPECT_EQ(PlaybackRules::resumePosition(std::nullopt), std::nullopt);
    EXPECT_EQ(PlaybackRules::resumePosition(state(e, 5.0, false)), std::nullopt);
    EXPECT_EQ(PlaybackRules::resumePosition(state(e, 5.01, false)), 5.01);
    EXPECT_EQ(PlaybackRules::resumePosition(state(e, 312.4, false)), 312.4);
    EXPECT_EQ(PlaybackRules::resumePosition(state(e, 312.4, true)), std::nullopt);
}

// The steps build on each other: states gains one watched episode at a time, and each expectation
// relies on those added before it.
TEST(PlaybackRulesTest, TheNextEpisodeIsTheFirstAiredUnwatchedOneOfARegularSeason) {
    const auto special = episode(0, 1);
    const auto s1e1 = episode(1, 1);
    const auto s1e2 = episode(1, 2);
    const auto s2e1 = episode(2, 1, std::nullopt, kNow - 24h);
    const auto s2e2 = episode(2, 2);
    const auto s2e3 = episode(2, 3, std::nullopt, kNow + 24h);
    const std::vector<core::Episode> all{special, s1e1, s1e2, s2e1, s2e2, s2e3};
    std::map<base::Uuid, core::WatchState> states{{s1e1.id, state(s1e1, 10, true)}, {s1e2.id, state(s1e2, 10, true)}};

    // Without a season the search runs over all regular seasons. Both episodes of season 1 are
    // watched, and 2x1 aired a day before kNow, so it comes first.
    EXPECT_EQ(PlaybackRules::nextEpisodeToPlay(std::nullopt, all, states, kNow), s2e1);
    // Naming a season keeps the search inside it: 2x1 is still unwatched, yet the answer falls
    // back to the first episode of season 1.
    EXPECT_EQ(PlaybackRules::nextEpisodeToPlay(1, all, states, kNow), s1e1) << "all watched: from the start";
    states.emplace(s2e1.id, state(s2e1, 10, true));
    EXPECT_EQ(PlaybackRules::nextEpisodeToPlay(2, all, states, kNow), s2e2) << "no air date counts as aired";
    states.emplace(s2e2.id, state(s2e2, 10, true));
    EXPECT_EQ(PlaybackRules::nextEpisodeToPlay(std::nullopt, all, states, kNow), s1e1)
        << "the future episode and the special are never chosen";
    // A season without episodes gives nothing; the fallback to the start doesn't reach into
    // another season.
    EXPECT_EQ(PlaybackRules::nextEpisodeToPlay(3, all, states, kNow), std::nullopt);
    // The fallback follows the same filter as the search. Both episodes are unwatched, but one is
    // a special and the other airs a day after kNow, so nothing is left to start from.
    EXPECT_EQ(PlaybackRules::nextEpisodeToPlay(std::nullopt, {special, s2e3}, {}, kNow), std::nullopt);
}

TEST(PlaybackRulesTest, EpisodesAreKeyedAndLabelledWithoutLeadingZeros) {
    EXPECT_EQ(PlaybackRules::episodeProgressID(kTitle, 1, 12), "E621E1F8-C36C-495A-93FC-0C247A3E6E5F-s1e12");
    EXPECT_EQ(PlaybackRules::episodeSubtitle(episode(2, 5, "Pilot")), QStringLiteral("S2 · E5 · Pilot"));
    // An empty title still counts as a title, so the separator stays at the end. The separator
    // goes away when there is no title at all, as in the next case.
    EXPECT_EQ(PlaybackRules::episodeSubtitle(episode(2, 5, "")), QStringLiteral("S2 · E5 · "));
    EXPECT_EQ(PlaybackRules::episodeSubtitle(episode(10, 3)), QStringLiteral("S10 · E3"));
    EXPECT_EQ(PlaybackRules::episodeSubtitle(std::nullopt), QString());
}

TEST(PlaybackRulesTest, TheStripListsTheAiredRegularEpisodes) {
    const auto special = episode(0, 1, "Special");
    const auto pilot = episode(1, 1, "Pilot");
    const auto untitled = episode(1, 4);
    // One hour past kNow is enough to keep the episode out of the strip.
    const auto future = episode(1, 5, "Later", kNow + 1h);
    const auto strip = PlaybackRules::playerEpisodes({special, pilot, untitled, future}, std::nullopt, kNow);
    // Of the four episodes the special and the future one drop out, and the other two keep their
    // order. The size is asserted because the lines below index into the strip.
    ASSERT_EQ(strip.size(), 2u);
    EXPECT_EQ(strip[0].id, QString::fromStdString(pilot.id.upperText()));
    EXPECT_EQ(strip[0].title, QStringLiteral("Pilot"));
    EXPECT_EQ(strip[0].subtitle, QStringLiteral("S1 · E1"));
    EXPECT_EQ(strip[1].title, QStringLiteral("Episode 4"));
    EXPECT_EQ(strip[1].bufferedFraction, std::nullopt);
    // The way back from a strip entry to its episode depends on the list passed in: without the
    // matching episode there the result is empty, not a neighbour.
    EXPECT_EQ(PlaybackRules::episodeForStripEntry({pilot, untitled}, strip[1]), untitled);
    EXPECT_EQ(PlaybackRules::episodeForStripEntry({pilot}, strip[1]), std::nullopt);
}

TEST(PlaybackRulesTest, StatusesMapByCaseWithTheirSentences) {
    // Buffering keeps its seconds (3.6) and loses the second value, as the player's status has no
    // place for it. Stall reasons turn into fixed sentences, while a failure passes its own text
    // through.
    const std::pair<StreamStatus, PlayerBufferingStatus> streams[] = {
        {StreamStatus::buffering(3.6, 1000), PlayerBufferingStatus::buffering(3.6)},
        {StreamStatus::stalled(engine::StallReason::noPeers),
         PlayerBufferingStatus::stalled(QStringLiteral("Can't find anyone sharing this release right now."))},
        {StreamStatus::stalled(engine::StallReason::slowDownload),
         PlayerBufferingStatus::stalled(
             QStringLiteral("The download is too slow to keep up. It may start again on its own."))},
        {StreamStatus::failed("The file went away."),
         PlayerBufferingStatus::failed(QStringLiteral("The file went away."))},
        {StreamStatus::fetchingMetadata(), PlayerBufferingStatus::fetchingMetadata()},
        {StreamStatus::findingPeers(), PlayerBufferingStatus::findingPeers()},
        {StreamStatus::ready(), PlayerBufferingStatus::ready()},
    };
    for (const auto& [stream, expected] : streams) {
        EXPECT_EQ(PlaybackRules::mapStreamStatus(stream), expected) << engine::describe(stream);
    }
    using Phase = engine::PlayStatus::Phase;
    // Gives each phase the same message, so an expected status that contains the text shows that
    // it was passed on, and one without it shows that it was dropped.
    const auto play = [](Phase phase, std::optional<StreamStatus> stream = std::nullopt) {
        return engine::PlayStatus{.phase = phase, .message = "Looking for releases…", .attempt = 1, .stream = stream};
    };
    // A stream status outranks the phase: a failed phase that carries a ready stream maps to
    // ready.
    EXPECT_EQ(PlaybackRules::mapPlayStatus(play(Phase::failed, StreamStatus::ready())), PlayerBufferingStatus::ready());
    EXPECT_EQ(PlaybackRules::mapPlayStatus(play(Phase::ready)), PlayerBufferingStatus::ready());
    EXPECT_EQ(PlaybackRules::mapPlayStatus(play(Phase::failed)),
              PlayerBufferingStatus::failed(QStringLiteral("Looking for releases…")));
    // These phases all end as preparing with the message. That includes Phase::buffering, since no
    // stream status comes with it here.
    for (const auto phase : {Phase::searching, Phase::choosing, Phase::connecting, Phase::buffering, Phase::retrying}) {
        EXPECT_EQ(PlaybackRules::mapPlayStatus(play(phase)),
                  PlayerBufferingStatus::preparing(QStringLiteral("Looking for releases…")));
    }
}

TEST(PlaybackRulesTest, ACompletedFileIsImportedAsTheItemItsEpisodesName) {
    core::Title movie;
    movie.id = kTitle;
    movie.kind = core::TitleKind::movie;
    core::Title series = movie;
    series.kind = core::TitleKind::series;
    // The reference 1x1 means different things by kind: for a movie it stands for the film itself,
    // for a series it is a real episode.
    const std::vector<core::EpisodeRef> pilot{{1, 1}};
    const std::vector<core::EpisodeRef> later{{2, 3}};
    EXPECT_EQ(PlaybackRules::importTarget(movie, pilot), core::ImportTarget::movie(kTitle));
    // A movie with any other reference isn't forced into the movie target; 2x3 is imported as an
    // episode under the same title id.
    EXPECT_EQ(PlaybackRules::importTarget(movie, later), core::ImportTarget::episodes(kTitle, later));
    // The kind alone isn't enough to choose a target: without episodes even a movie stays
    // unmapped.
    EXPECT_EQ(PlaybackRules::importTarget(movie, {}), core::ImportTarget::unmapped());
    EXPECT_EQ(PlaybackRules::importTarget(series, pilot), core::ImportTarget::episodes(kTitle, pilot));
    EXPECT_EQ(PlaybackRules::importTarget(series, {}), core::ImportTarget::unmapped());
}

TEST(PlaybackRulesTest, AFailureReadsAsItsOwnSentenceOrTheGenericOne) {
    // The generic parameter keeps each error's own type inside the exception pointer, which the
    // rule needs to tell the errors apart.
    const auto detail = [](auto error) { return PlaybackRules::playbackFailureDetail(std::make_exception_ptr(error)); };
    EXPECT_EQ(detail(engine::PlayPipelineError::noResults(0, 0)),
              QStringLiteral("Couldn't find anything to play. Your indexers returned no releases for this title."));
    // The same error gives two sentences depending on its counts: 0 and 0 reads as no releases, 2
    // and 2 as indexers that didn't answer.
    EXPECT_EQ(detail(engine::PlayPipelineError::noResults(2, 2)),
              QStringLiteral("Your indexers didn't answer. Check them in Settings and try again."));
    const auto generic = QStringLiteral("Something went wrong starting the stream. Try again.");
    // Neither a library error nor a standard exception has a sentence of its own, so their
    // internal text doesn't reach the viewer.
    EXPECT_EQ(detail(core::LibraryError::notFound(kTitle)), generic);
    EXPECT_EQ(detail(std::runtime_error("disk I/O error")), generic);
    // An indexer error does have its own detail, built from text that can hold a configured
    // address. The value of the key must be gone from it, whatever the rest of the wording is.
    const auto indexer = detail(core::IndexerError::invalidConfiguration("http://x/api?apikey=s3cret is wrong"));
    ASSERT_TRUE(indexer.has_value());
    EXPECT_FALSE(indexer->contains(QStringLiteral("s3cret"))) << indexer->toStdString();
}

}  // namespace
}  // namespace pellora::app
