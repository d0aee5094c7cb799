/*
 * Checks how a decision is turned into text and how lists of decisions are split. explanation()
 * picks a headline from the rejections and the rank, then collects its reasons from the tier, the
 * facts, the matched formats and the release. text() joins the two into one line. bestDecision,
 * acceptedDecisions and rejectedDecisions work on lists that mix both kinds.
 */
#include "core/decisions/ReleaseDecision.hpp"

#include <gtest/gtest.h>

namespace pellora::core {
namespace {

// Leaving rejections empty is what makes this decision accepted.
ReleaseDecision acceptedDecision() {
    ReleaseDecision d;
    d.tier = QualityTier::webDL1080p;
    d.rank = 1;
    d.facts.profileName = "HD";
    d.candidate.release.seeders = 12;
    // The cast drops the fraction of a byte, which is too small to change the 4.2 GB shown.
    d.candidate.release.size = static_cast<std::int64_t>(4.2 * 1073741824.0);
    d.facts.sizeMBPerMinute = 35.0;
    return d;
}

TEST(ReleaseDecisionTest, PickedExplanation) {
    ReleaseDecision d = acceptedDecision();
    const std::string tierLine = std::string(displayName(QualityTier::webDL1080p)) + " is in your HD profile";
    EXPECT_EQ(d.explanation().text(), "Picked because: " + tierLine + "; 12 seeders; 4.2 GB (35.0 MB/min)");
    d.facts.beatTitle = "Other.Release";
    d.facts.beatCriterion = RankCriterion::seeders;
    EXPECT_EQ(d.explanation().reasons.back(), "ranked above \"Other.Release\" on seeders");
    // Only rank 1 counts as picked; a lower place and no rank at all both read Acceptable.
    d.rank = 3;
    EXPECT_EQ(d.explanation().headline, "Acceptable");
    d.rank.reset();
    EXPECT_EQ(d.explanation().headline, "Acceptable");
}

TEST(ReleaseDecisionTest, ReasonLines) {
    ReleaseDecision d = acceptedDecision();
    d.candidate.release.seeders = 1;
    d.candidate.release.size = 999999999;
    d.facts.sizeMBPerMinute = 99.96;
    d.facts.current = CurrentFile{QualityTier::hdtv720p, 0};
    d.facts.delayNote = "no delay: waited 60 min";
    // Names are listed by the size of their score regardless of sign, so Great with 200 leads and
    // Bad with -50 stands level with Good. The three add up to the 200 set below.
    d.matchedFormats = {
        {base::Uuid::random(), "Bad", -50}, {base::Uuid::random(), "Great", 200}, {base::Uuid::random(), "Good", 50}};
    d.formatScore = 200;
    const auto reasons = d.explanation().reasons;
    ASSERT_EQ(reasons.size(), 6u);
    EXPECT_EQ(reasons[1], "upgrade from " + std::string(displayName(QualityTier::hdtv720p)) + " (score 0)");
    EXPECT_EQ(reasons[2], "custom format score +200 (Great, Bad, Good)");
    EXPECT_EQ(reasons[3], "1 seeder");
    // 999999999 bytes is about 953.7 MB, still short of 1 GB, and rounds to 954.
    EXPECT_EQ(reasons[4], "954 MB (100.0 MB/min)");
    EXPECT_EQ(reasons[5], "no delay: waited 60 min");
    // A size of 0 still gets a line, but without a rate the brackets disappear. With no matches
    // and score 0 the format line is left out, so the size moves from index 4 to 3.
    d.candidate.release.size = 0;
    d.facts.sizeMBPerMinute.reset();
    d.matchedFormats.clear();
    d.formatScore = 0;
    d.facts.current = CurrentFile{QualityTier::hdtv720p, 35};
    const auto second = d.explanation().reasons;
    EXPECT_NE(second[1].find("(score +35)"), std::string::npos);
    EXPECT_EQ(second[3], "0 MB");
    EXPECT_EQ(second.size(), 5u);
}

TEST(ReleaseDecisionTest, RejectedAndListOperations) {
    ReleaseDecision rejected = acceptedDecision();
    rejected.rank.reset();
    rejected.rejections = {Rejection::Sample{}, Rejection::TooFewSeeders{1, 3}};
    EXPECT_EQ(rejected.explanation().text(), "Rejected: Sample file, not the full release; Only 1 seeder (minimum 3)");
    // Without an accepted decision the result is null, so callers have to test it before use.
    EXPECT_EQ(bestDecision({}), nullptr);
    const std::vector<ReleaseDecision> onlyRejected{rejected};
    EXPECT_EQ(bestDecision(onlyRejected), nullptr);
    const std::vector<ReleaseDecision> mixed{rejected, acceptedDecision()};
    // The pointer refers to the element in the caller's list, so it is valid only as long as that
    // list is alive and unchanged.
    EXPECT_EQ(bestDecision(mixed), &mixed[1]);
    EXPECT_EQ(acceptedDecisions(mixed).size(), 1u);
    EXPECT_EQ(rejectedDecisions(mixed).front(), rejected);
    // With no reasons the headline stands alone, without a colon.
    EXPECT_EQ((DecisionExplanation{"Streamable", {}}.text()), "Streamable");
}

}  // namespace
}  // namespace pellora::core
