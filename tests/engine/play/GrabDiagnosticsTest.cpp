/*
 * Checks how a chosen release and the judgement of its stage become the diagnostics JSON and the
 * grab row. Both tests start from one movie request, judged by the real stage plan over three
 * invented releases. They pass the front candidate, the request, the stage facts and a note about
 * the attempt to the functions under test. The first test covers a successful choice, the second a
 * failed attempt and the rounding of scores.
 */
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/decisions/BuiltInFormats.hpp"
#include "core/decisions/QualityProfilePresets.hpp"
#include "engine/play/GrabDiagnostics.hpp"

namespace pellora::engine {
namespace {

using base::JSONValue;

// The title doubles as the guid and the info hash is the same for each release, so fixtures differ
// only in title, seeders and a random indexer id.
core::IndexerRelease release(const std::string& title, std::int64_t seeders) {
    core::IndexerRelease r;
    r.indexerID = base::Uuid::random();
    r.indexerName = "Fixture";
    r.title = title;
    r.guid = title;
    r.infoHash = base::InfoHash::from(std::string(40, 'b'));
    r.size = 1'400'000'000;
    r.seeders = seeders;
    return r;
}

// Holds the inputs beside the result, because the tests build StageFacts from the stage, the
// release count and the decisions of the same run.
struct Judged {
    PlayRequest request;
    std::vector<Stage> stages;
    std::vector<core::IndexerRelease> releases;
    StageJudgement judgement;
};

Judged judged() {
    Judged j;
    j.request.title =
        PlayTitle{.id = base::Uuid::random(), .kind = core::TitleKind::movie, .name = "Quiet Orbit", .year = 2019};
    j.request.scope = PlayScope::movie();
    j.request.profile = core::QualityProfilePresets::balanced();
    j.request.origin = core::Grab::Origin::stream;
    j.stages = stagePlan(j.request);
    // The first release matches the request and must come out in front. The second names another
    // title, and the third is marked as a sample and has 0 seeders, below the minimum of 1 set for
    // the judgement.
    j.releases = {release("Quiet.Orbit.2019.1080p.WEB-DL.x264-GRP", 12), release("Loud.Planet.2019.1080p.WEB-DL", 3),
                  release("Quiet.Orbit.2019.720p.WEB-DL.x264-GRP.SAMPLE", 0)};
    j.judgement = judgeStage(j.stages[0], j.releases, j.request, {},
                             {.formats = core::BuiltInFormats::all(), .minimumSeeders = 1}, base::currentDate());
    return j;
}

TEST(GrabDiagnostics, DescribeTheChoiceWithTypedValues) {
    const Judged j = judged();
    // Stops the test here, since front() on an empty list is undefined.
    ASSERT_FALSE(j.judgement.candidates.empty());
    const core::StreamabilityScore& best = j.judgement.candidates.front();
    const StageFacts facts{j.stages[0], j.releases.size(), j.judgement.decisions};
    const GrabNote note{.grabID = base::Uuid::random(), .attempt = 2};

    const base::JSONValue diagnostics = decisionDiagnostics(best, j.request, facts, note);
    ASSERT_TRUE(diagnostics.asObject());
    EXPECT_EQ(*diagnostics["summary"]->asString(), "1080p WEB-DL (12 seeders)");
    EXPECT_EQ(*diagnostics["profile"]->asString(), j.request.profile.name);
    EXPECT_EQ(*diagnostics["quality"]->asString(), "1080p WEB-DL");
    EXPECT_EQ(*diagnostics["stage"]->asString(), "movie by id");
    EXPECT_EQ(*diagnostics["indexer"]->asString(), "Fixture");
    EXPECT_EQ(*diagnostics["attempt"]->asInt(), 2);
    // Only presence and type are checked, so a score of 0 passes too; the number depends on the
    // built-in formats.
    EXPECT_TRUE(diagnostics["formatScore"]->asInt());
    EXPECT_EQ(*diagnostics["engineRank"]->asInt(), 1);
    EXPECT_EQ(*diagnostics["isPack"]->asBool(), false);
    EXPECT_TRUE(diagnostics["streamabilityScore"]->asDouble());
    EXPECT_EQ(*diagnostics["engineExplanation"]->asString(), best.decision.explanation().text());
    EXPECT_EQ(*diagnostics["headline"]->asString(), best.explanation.headline);
    ASSERT_EQ(diagnostics["streamability"]->asArray()->size(), best.components.size());
    const base::JSONValue& component = diagnostics["streamability"]->asArray()->front();
    EXPECT_TRUE(component["points"]->asDouble());
    EXPECT_TRUE(component["name"]->asString());

    const base::JSONValue& candidates = *diagnostics["candidates"];
    EXPECT_EQ(*candidates["found"]->asInt(), 3);
    // Each release is counted once, as accepted or rejected, so the two add up to the 3 found.
    EXPECT_EQ(*candidates["accepted"]->asInt() + *candidates["rejected"]->asInt(), 3);
    std::int64_t counted = 0;
    for (const auto& decision : j.judgement.decisions) counted += static_cast<std::int64_t>(decision.rejections.size());
    std::int64_t listed = 0;
    // One release can be rejected for several reasons. The tallies by code must therefore add up
    // to the rejections of all decisions, not to the number of rejected releases.
    for (const auto& [code, count] : *candidates["rejections"]->asObject()) listed += *count.asInt();
    EXPECT_EQ(listed, counted);
    // Without a failure in the note the keys are left out, not written as null.
    EXPECT_FALSE(diagnostics.asObject()->contains("failure"));
    EXPECT_FALSE(diagnostics.asObject()->contains("failureDetail"));
    EXPECT_TRUE(diagnostics.encode());
}

TEST(GrabDiagnostics, GrabRowCarriesFailureKeysRankNullAndRoundedScore) {
    const Judged j = judged();
    core::StreamabilityScore candidate = j.judgement.candidates.front();
    // A missing rank must still appear in the reason, as an explicit null.
    candidate.decision.rank.reset();
    // Halfway between two integers, so the row shows which way the score rounds: 41.5 becomes 42.
    candidate.total = 41.5;
    const StageFacts facts{j.stages[0], j.releases.size(), j.judgement.decisions};
    const GrabNote skip{.grabID = base::Uuid::random(),
                        .attempt = 1,
                        .outcome = core::Grab::Outcome::failed,
                        .failure = "Skipped: the same download already failed on a higher-ranked release."};
    const base::Date now = base::currentDate();
    const core::Grab grab = grabRecord(candidate, j.request, facts, skip, now);
    EXPECT_EQ(grab.id, skip.grabID);
    EXPECT_EQ(grab.titleId, j.request.title.id);
    EXPECT_EQ(grab.releaseTitle, "Quiet.Orbit.2019.1080p.WEB-DL.x264-GRP");
    EXPECT_EQ(grab.infoHash, base::InfoHash::from(std::string(40, 'b')));
    EXPECT_EQ(grab.outcome, core::Grab::Outcome::failed);
    EXPECT_EQ(grab.origin, core::Grab::Origin::stream);
    EXPECT_EQ(grab.score, 42);
    EXPECT_EQ(grab.createdAt, now);
    EXPECT_TRUE(grab.reason["engineRank"]->isNull());
    EXPECT_EQ(*grab.reason["failure"]->asString(), *skip.failure);
    EXPECT_FALSE(grab.reason.asObject()->contains("failureDetail"));

    // Halves round away from zero, so -2.5 gives -3.
    EXPECT_EQ(grabScore(-2.5), -3);
    EXPECT_EQ(grabScore(2.4), 2);
    // Not-a-number and values too large for the integer give no score, as converting them would be
    // undefined.
    EXPECT_EQ(grabScore(std::numeric_limits<double>::quiet_NaN()), std::nullopt);
    EXPECT_EQ(grabScore(1e300), std::nullopt);
}

}  // namespace
}  // namespace pellora::engine
