/*
 * Checks how a play request becomes an ordered list of searches and how the releases found are
 * judged. stagePlan turns the scope into stages, each with a label, a query and the wanted item,
 * going from narrow searches to wider ones and from ids to the bare title. The known episodes of
 * the request supply absolute numbers and episode counts for the wanted item. judgeStage then sets
 * a stage's wanted item against the releases and returns all decisions along with the accepted
 * candidates.
 */
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/decisions/BuiltInFormats.hpp"
#include "core/decisions/QualityProfilePresets.hpp"
#include "engine/play/StagePlan.hpp"

namespace pellora::engine {
namespace {

using core::EpisodeRef;
using core::TorznabQuery;

// Fills in every id, a year and an alias, so a test can tell which of them a stage sends and which
// it leaves out.
PlayRequest requestFor(PlayScope scope, std::vector<core::PackEpisode> episodes = {}) {
    PlayRequest request;
    request.title = PlayTitle{.id = base::Uuid::random(),
                              .kind = core::TitleKind::series,
                              .name = "Night Harbor",
                              .year = 2021,
                              .tmdbID = 42,
                              .tvdbID = 7,
                              .imdbID = "tt0042",
                              .aliases = {"Harbour at Night"},
                              .runtimeMinutes = 44};
    request.scope = scope;
    request.profile = core::QualityProfilePresets::balanced();
    request.episodes = std::move(episodes);
    return request;
}

std::vector<std::string> labels(const std::vector<Stage>& stages) {
    std::vector<std::string> names;
    for (const auto& stage : stages) names.push_back(stage.label);
    return names;
}

TEST(StagePlan, MovieSearchesByIdThenByTitleAlone) {
    PlayRequest request = requestFor(PlayScope::movie());
    const auto stages = stagePlan(request);
    ASSERT_EQ(labels(stages), (std::vector<std::string>{"movie by id", "movie by title"}));
    EXPECT_EQ(stages[0].query, TorznabQuery::movie("Night Harbor", 2021, "tt0042", 42, std::nullopt, std::nullopt));
    // The title stage keeps the name and year but drops the ids, so a release the indexer hasn't
    // tagged with an id can still be found.
    EXPECT_EQ(stages[1].query,
              TorznabQuery::movie("Night Harbor", 2021, std::nullopt, std::nullopt, std::nullopt, std::nullopt));
    EXPECT_TRUE(stages[0].wanted.isMovie());
    // The stages differ in how they ask, not in what they accept: the wanted item, aliases
    // included, is the same for both.
    EXPECT_EQ(stages[0].wanted, stages[1].wanted);
    EXPECT_EQ(stages[0].wanted.aliases, std::vector<std::string>{"Harbour at Night"});
}

TEST(StagePlan, EpisodeGoesOnToSeasonPacksAndForSpecialsToCompletePacks) {
    const auto regular = stagePlan(requestFor(PlayScope::episode({3, 5})));
    ASSERT_EQ(labels(regular), (std::vector<std::string>{"episode by id", "episode by title", "season packs by id",
                                                         "season packs by title"}));
    EXPECT_EQ(regular[0].query, TorznabQuery::tv("Night Harbor", 3, 5, "tt0042", 7, 42, std::nullopt, std::nullopt));
    EXPECT_EQ(regular[1].query, TorznabQuery::tv("Night Harbor", 3, 5, std::nullopt, std::nullopt, std::nullopt,
                                                 std::nullopt, std::nullopt));
    EXPECT_EQ(regular[2].query,
              TorznabQuery::tv("Night Harbor", 3, std::nullopt, "tt0042", 7, 42, std::nullopt, std::nullopt));
    // The pack stages search for a whole season, but the wanted item remains episode 5 of season
    // 3. A pack is a means to that episode, not the goal.
    for (const auto& stage : regular) EXPECT_EQ(stage.wanted, regular[0].wanted);

    // Season 0 adds two stages whose query has no season at all, since specials may be found only
    // in a pack of the complete series.
    const auto specials = stagePlan(requestFor(PlayScope::episode({0, 2})));
    ASSERT_EQ(specials.size(), 6u);
    EXPECT_EQ(specials[4].label, "complete packs by id");
    EXPECT_EQ(specials[5].label, "complete packs by title");
    EXPECT_EQ(specials[4].query.season, std::nullopt);
    EXPECT_EQ(specials[4].query.tvdbID, 7);
    EXPECT_EQ(specials[5].query.tvdbID, std::nullopt);
}

TEST(StagePlan, SeasonSearchesTheSeasonThenItsStartingEpisode) {
    // The season and the starting episode's season differ on purpose. The first two stages must
    // use season 2 from the scope and the last two season 3 from the episode.
    const auto stages = stagePlan(requestFor(PlayScope::season(2, {3, 1})));
    ASSERT_EQ(labels(stages), (std::vector<std::string>{"season by id", "season by title", "first episode by id",
                                                        "first episode by title"}));
    EXPECT_EQ(stages[0].query.season, 2);
    EXPECT_EQ(stages[0].query.episode, std::nullopt);
    EXPECT_TRUE(stages[0].wanted.isSeason());
    EXPECT_EQ(stages[2].query.season, 3);
    EXPECT_EQ(stages[2].query.episode, 1);
    // In the fallback stages the wanted item changes as well, from the whole season to the single
    // episode.
    EXPECT_FALSE(stages[2].wanted.isSeason());
}

TEST(StagePlan, TitleWithoutIdsSendsTheSameQueryInBothStages) {
    PlayRequest request = requestFor(PlayScope::episode({1, 1}));
    request.title.imdbID.reset();
    request.title.tvdbID.reset();
    // With one id left, the id stage sends just that one. Once it is removed too, the id query
    // equals the title query, though both stages stay in the plan.
    request.title.tmdbID = 9;
    auto stages = stagePlan(request);
    EXPECT_EQ(stages[0].query.tmdbID, 9);
    EXPECT_EQ(stages[0].query.imdbID, std::nullopt);
    request.title.tmdbID.reset();
    stages = stagePlan(request);
    EXPECT_EQ(stages[0].query, stages[1].query);
}

TEST(StagePlan, AbsoluteNumbersAndEpisodeCountsComeFromTheKnownEpisodes) {
    const std::vector<core::PackEpisode> episodes{
        {.ref = {1, 1}, .absolute = 1},
        {.ref = {1, 2}, .absolute = std::nullopt},
        {.ref = {1, 2}, .absolute = 99},
        {.ref = {2, 1}, .absolute = 3},
    };
    EXPECT_EQ(absoluteNumbers(episodes, 1, 1), std::vector<std::int64_t>{1});
    EXPECT_EQ(absoluteNumbers(episodes, 1, 2), std::vector<std::int64_t>{});  // the first entry decides
    EXPECT_EQ(absoluteNumbers(episodes, 5, 5), std::vector<std::int64_t>{});
    // Entries are counted, not distinct episodes: S01E02 is listed twice, so season 1 gives 3. A
    // season without entries gives nullopt instead of 0.
    EXPECT_EQ(episodeCount(episodes, 1), 3);
    EXPECT_EQ(episodeCount(episodes, 4), std::nullopt);

    // The plan takes its numbers from the same list: S02E01 has absolute number 3 and is the one
    // entry of season 2.
    const auto stages = stagePlan(requestFor(PlayScope::episode({2, 1}), episodes));
    const auto& scope = std::get<core::WantedItem::Episodes>(stages[0].wanted.scope);
    EXPECT_EQ(scope.absolute, std::vector<std::int64_t>{3});
    EXPECT_EQ(stages[0].wanted.episodeCount, 1);
}

core::IndexerRelease release(const std::string& title, std::optional<std::int64_t> seeders) {
    core::IndexerRelease r;
    r.indexerID = base::Uuid::random();
    r.indexerName = "Fixture";
    r.title = title;
    r.guid = title;
    r.magnetURL = base::Url::parse("magnet:?xt=urn:btih:" + std::string(40, 'a'));
    r.size = 1'500'000'000;
    r.seeders = seeders;
    return r;
}

TEST(StagePlan, JudgingKeepsAcceptedReleasesAsCandidatesAndSummarisesThem) {
    const PlayRequest request = requestFor(PlayScope::episode({1, 2}));
    const auto stages = stagePlan(request);
    // The release of another show has the most seeders, so a high count can't make up for a wrong
    // title. The season pack has 1 seeder, which just meets the minimum of 1.
    const std::vector<core::IndexerRelease> releases{
        release("Other.Show.S01E02.1080p.WEB-DL.x264-GRP", 50),
        release("Night.Harbor.S01E02.1080p.WEB-DL.x264-GRP", 34),
        release("Night.Harbor.S01.1080p.WEB-DL.x264-GRP", 1),
    };
    const JudgingSettings settings{.formats = core::BuiltInFormats::all(), .minimumSeeders = 1};
    const StageJudgement judged = judgeStage(stages[0], releases, request, {}, settings, base::currentDate());
    ASSERT_EQ(judged.decisions.size(), 3u);
    ASSERT_EQ(judged.candidates.size(), 2u);
    for (const auto& score : judged.candidates) EXPECT_TRUE(score.decision.isAccepted());
    // The rejected release came first in the input but stands last in the decisions, after the
    // accepted ones.
    EXPECT_FALSE(judged.decisions.back().isAccepted());

    for (const auto& score : judged.candidates) {
        const std::string summary = candidateSummary(score.decision);
        if (score.decision.isPack) {
            EXPECT_EQ(summary, "1080p WEB-DL season pack (1 seeder)");
        } else {
            EXPECT_EQ(summary, "1080p WEB-DL (34 seeders)");
        }
    }
    // With no seeder count the summary drops the brackets entirely instead of showing zero.
    // Clearing isPack removes the pack wording whichever candidate came first.
    core::ReleaseDecision noSeeders = judged.candidates.front().decision;
    noSeeders.candidate.release.seeders.reset();
    noSeeders.isPack = false;
    EXPECT_EQ(candidateSummary(noSeeders), "1080p WEB-DL");
}

}  // namespace
}  // namespace pellora::engine
