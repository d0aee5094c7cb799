/*
 * Runs whole searches through the engine and checks the decisions that come back. Each candidate
 * is tested against the wanted item, the profile and the limits in DecisionContext, which yields
 * rejections, format matches and a rank key. The decisions are then sorted: accepted ones first
 * with ranks from 1, then those refused for a temporary reason, then the rest. The helpers below
 * give a context and a candidate that pass, so a test changes just the value it is about.
 */
#include "core/decisions/ReleaseDecisionEngine.hpp"
#include "support/TestConstants.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

namespace pellora::core {
namespace {

const base::Uuid kIndexer = *base::Uuid::parse("00000000-0000-0000-0000-0000000000AA");
using test::kMiB;

// Groups run from worst to best, and the last value says whether the group is allowed, so Bluray
// is known but refused. No cutoff is set here; tests that need a particular one add it.
QualityProfileConfig profile() {
    QualityProfileConfig p;
    p.name = "HD";
    p.groups = {{"720p", {QualityTier::hdtv720p}, true},
                {"1080p", {QualityTier::webDL1080p}, true},
                {"Bluray", {QualityTier::bluray1080p}, false}};
    p.upgradeUntilFormatScore = 100;
    return p;
}

DecisionContext context(WantedItem wanted) {
    DecisionContext c{std::move(wanted), profile()};
    // One seeder is enough, so a candidate with 0 is the simplest way to get a temporary
    // rejection.
    c.minimumSeeders = 1;
    return c;
}

ReleaseCandidate candidate(std::string title, std::optional<std::int64_t> seeders = 10,
                           std::optional<std::int64_t> size = std::nullopt, std::string guid = {}) {
    IndexerRelease r;
    r.indexerID = kIndexer;
    // The title is copied and not moved, because the next line may still use it as the guid.
    r.title = title;
    r.guid = guid.empty() ? title : guid;
    r.seeders = seeders;
    r.size = size;
    // The magnet is the only link a candidate gets, so resetting it is enough to cause
    // noDownloadLink.
    r.magnetURL = base::Url::parse("magnet:?xt=urn:btih:0123456789abcdef0123456789abcdef01234567");
    return ReleaseCandidate(std::move(r));
}

std::vector<std::string> codes(const ReleaseDecision& d) {
    std::vector<std::string> out;
    for (const auto& r : d.rejections) out.emplace_back(r.code());
    return out;
}

using Codes = std::vector<std::string>;

TEST(ReleaseDecisionEngineTest, RejectionsAddedWhen) {
    const WantedItem episode = WantedItem::episode("Harbor Lights", 2, {5}, {}, std::nullopt, 45.0);
    auto noLink = candidate("Harbor.Lights.S02E05.1080p.WEB-DL.x264-GRP");
    noLink.release.magnetURL.reset();
    // Each row breaks one rule, and the whole list of codes is compared, so an extra rejection
    // fails too. Other.Show is also the wrong episode but reports only wrongTitle. Sizes are
    // written as rate times the 45-minute runtime: 2 MB/min is too small and 400 MB/min too large.
    const struct {
        ReleaseCandidate candidate;
        Codes expected;
    } cases[] = {
        {candidate("Harbor.Lights.S02E05.1080p.WEB-DL.x264-GRP"), {}},
        {candidate("Harbor.Lights.S02E04.1080p.WEB-DL.x264-GRP"), {"wrongEpisode"}},
        {candidate("Other.Show.S02E04.1080p.WEB-DL.x264-GRP"), {"wrongTitle"}},
        {candidate("Harbor.Lights.S02.1080p.WEB-DL.x264-GRP"), {"packNotWanted"}},
        {candidate("Harbor.Lights.S02E05.1080p.BluRay.x264-GRP"), {"qualityNotAllowed"}},
        {candidate("Harbor.Lights.S02E05.1080p.WEB-DL.x264-GRP", 0), {"tooFewSeeders"}},
        {noLink, {"noDownloadLink"}},
        {candidate("Harbor.Lights.S02E05.1080p.WEB-DL.x264-GRP", 10, 2 * kMiB * 45), {"sizeTooSmall"}},
        {candidate("Harbor.Lights.S02E05.1080p.WEB-DL.x264-GRP", 10, 400 * kMiB * 45), {"sizeTooLarge"}},
    };
    // One engine serves all rows, so a call must not leave anything behind that changes the next.
    const ReleaseDecisionEngine engine(context(episode));
    for (const auto& c : cases) {
        const auto decisions = engine.decide({c.candidate});
        ASSERT_EQ(decisions.size(), 1u);
        EXPECT_EQ(codes(decisions[0]), c.expected) << c.candidate.release.title;
    }
}

TEST(ReleaseDecisionEngineTest, SpecialsSkipTheMaximumSize) {
    // The same 400 MB/min that is refused for a regular episode passes for season 0. The rate is
    // still computed and kept in the facts.
    const auto huge = candidate("Harbor.Lights.S00E01.1080p.WEB-DL.x264-GRP", 10, 400 * kMiB * 45);
    const auto decided = ReleaseDecisionEngine::decide(
        {huge}, context(WantedItem::episode("Harbor Lights", 0, {1}, {}, std::nullopt, 45.0)));
    EXPECT_TRUE(decided[0].isAccepted()) << decided[0].explanation().text();
    EXPECT_NEAR(*decided[0].facts.sizeMBPerMinute, 400.0, 1e-9);
}

TEST(ReleaseDecisionEngineTest, YearToleranceAndFreeSpace) {
    auto c = context(WantedItem::movie("Night Train", 2010));
    const ReleaseDecisionEngine engine(c);
    // One year off is tolerated and two are not: 2011 passes for 2010, while 2012 is rejected.
    EXPECT_EQ(codes(engine.decide({candidate("Night.Train.2011.1080p.WEB-DL.x264-GRP")})[0]), Codes{});
    EXPECT_EQ(engine.decide({candidate("Night.Train.2012.1080p.WEB-DL.x264-GRP")})[0].rejections,
              (std::vector<Rejection>{Rejection::WrongYear{2012, 2010}}));
    // The reserve is added to the release size: 6 GB plus 5 GB needs 11 GB, more than the 10 GB
    // free. The release alone would have fitted. The rejection reports the sum, not the bare size.
    c.freeSpaceBytes = 10LL << 30;
    c.reservedFreeSpaceBytes = 5LL << 30;
    const auto spaced =
        ReleaseDecisionEngine::decide({candidate("Night.Train.2010.1080p.WEB-DL.x264-GRP", 10, 6LL << 30)}, c);
    EXPECT_EQ(spaced[0].rejections, (std::vector<Rejection>{Rejection::NotEnoughFreeSpace{11LL << 30, 10LL << 30}}));
}

TEST(ReleaseDecisionEngineTest, UpgradeRuleOnlyWithoutIdentityRejections) {
    auto c = context(WantedItem::movie("Night Train", 2010));
    // A current file in the best allowed group with the score at the upgrade-until value of 100
    // meets the cutoff, so no candidate could improve on it.
    c.current = CurrentFile{QualityTier::webDL1080p, 100};
    const ReleaseDecisionEngine engine(c);
    auto noLink = candidate("Night.Train.2010.1080p.WEB-DL.x264-GRP");
    noLink.release.magnetURL.reset();
    // A missing link suppresses the upgrade check, so cutoffMet does not appear beside it. Too few
    // seeders does not suppress it, and both are reported in that order.
    EXPECT_EQ(codes(engine.decide({noLink})[0]), Codes{"noDownloadLink"});
    EXPECT_EQ(codes(engine.decide({candidate("Night.Train.2010.1080p.WEB-DL.x264-GRP", 0)})[0]),
              (Codes{"tooFewSeeders", "cutoffMet"}));
}

TEST(ReleaseDecisionEngineTest, UpgradeRuleBranches) {
    QualityProfileConfig p = profile();
    p.cutoff = QualityTier::webDL1080p;  // cutoff group 1
    const auto hd = QualityTier::hdtv720p, web = QualityTier::webDL1080p;
    using R = Rejection;
    // The outcome depends on which side of the cutoff the current file is. Below it, a better
    // group is enough and an equal group needs a higher score by at least the step: from 10 with
    // step 5, 11 fails and 15 passes. At the cutoff, a better group no longer helps without a
    // higher score, and a score of 100 ends upgrades. A lower group fails even with 900. The last
    // row spans the full 64-bit range, where a plain subtraction would overflow.
    const struct {
        bool allowed;
        std::int64_t step;
        CurrentFile current;
        QualityTier tier;
        std::int64_t score;
        std::optional<Rejection> expected;
    } cases[] = {
        {false, 1, {hd, 0}, web, 500, R::UpgradesDisabled{hd}},
        {true, 1, {QualityTier::sdtv, 0}, hd, 0, std::nullopt},
        {true, 1, {hd, 10}, hd, 10, R::NotAnUpgrade{hd, hd}},
        {true, 1, {hd, 10}, hd, 11, std::nullopt},
        {true, 5, {hd, 10}, hd, 11, R::UpgradeScoreTooSmall{10, 11, 5}},
        {true, 5, {hd, 10}, hd, 15, std::nullopt},
        {true, 0, {hd, 10}, hd, 11, std::nullopt},
        {true, 1, {hd, 100}, hd, 500, R::UpgradeScoreReached{100, 100}},
        {true, 1, {web, 100}, QualityTier::bluray1080p, 0, R::CutoffMet{web, 100}},
        {true, 1, {web, 20}, QualityTier::bluray1080p, 20, R::NotAnUpgrade{web, QualityTier::bluray1080p}},
        {true, 1, {web, 20}, QualityTier::bluray1080p, 21, std::nullopt},
        {true, 1, {web, 20}, hd, 900, R::NotAnUpgrade{web, hd}},
        {true,
         1,
         {web, std::numeric_limits<std::int64_t>::min()},
         web,
         std::numeric_limits<std::int64_t>::max(),
         std::nullopt},
    };
    for (const auto& c : cases) {
        // Both settings are written for every row, so nothing carries over from the row before.
        p.upgradeAllowed = c.allowed;
        p.minFormatScoreIncrement = c.step;
        EXPECT_EQ(upgradeRejection(p, c.current, c.tier, c.score), c.expected) << c.score;
    }
}

TEST(ReleaseDecisionEngineTest, OrderRanksAndRunnerUp) {
    auto c = context(WantedItem::episode("Harbor Lights", 2, {5}, {}, std::nullopt, 45.0));
    // The bypass for the highest quality is turned off, as it could otherwise let the fresh WEB-DL
    // release through without waiting.
    c.delayProfile = DelayProfileConfig{
        .id = base::Uuid::random(), .name = "Wait", .delayMinutes = 60, .bypassIfHighestQuality = false};
    // A fixed time keeps ages exact: a release published now has waited 0 of 60 minutes, one from
    // five hours ago 300.
    c.now = base::kReferenceDate;
    auto delayed = candidate("Harbor.Lights.S02E05.1080p.WEB-DL.x264-DLY", 500);
    delayed.release.publishDate = c.now;
    auto hard = candidate("Harbor.Lights.S02E05.1080p.BluRay.x264-GRP", 500);
    auto best = candidate("Harbor.Lights.S02E05.1080p.WEB-DL.x264-A", 100);
    auto runner = candidate("Harbor.Lights.S02E05.1080p.WEB-DL.x264-B", 2);
    auto old = candidate("Harbor.Lights.S02E05.720p.HDTV.x264-C", 1000);
    best.release.publishDate = runner.release.publishDate = old.release.publishDate = c.now - std::chrono::hours(5);
    // The input is shuffled on purpose. best and runner differ in seeders, 100 against 2, which
    // fall into buckets 6 and 1. old has the most seeders of all but sits in the lower quality
    // group, so it comes third.
    const auto decided = ReleaseDecisionEngine::decide({hard, delayed, runner, old, best}, c);
    ASSERT_EQ(decided.size(), 5u);
    EXPECT_EQ(decided[0].candidate, best);
    EXPECT_EQ(decided[1].candidate, runner);
    EXPECT_EQ(decided[2].candidate, old);
    // A delayed release may be accepted later, so it goes ahead of one refused for its quality,
    // but neither gets a rank.
    EXPECT_EQ(decided[3].candidate, delayed);
    EXPECT_EQ(decided[4].candidate, hard);
    EXPECT_EQ(decided[0].rank, 1);
    EXPECT_EQ(decided[2].rank, 3);
    EXPECT_EQ(decided[3].rank, std::nullopt);
    EXPECT_EQ(codes(decided[3]), Codes{"delayed"});
    // The winner records the title of the runner-up and the criterion that separated them, which
    // the explanation uses later.
    EXPECT_EQ(decided[0].facts.beatTitle, runner.release.title);
    EXPECT_EQ(decided[0].facts.beatCriterion, RankCriterion::seeders);
    EXPECT_EQ(decided[0].facts.delayNote, "no delay: waited 60 min");
    EXPECT_EQ(decided[0].rankKey.ageHours, 5);
    EXPECT_EQ(decided[0].rankKey.indexerPriority, 25);

    // Ignoring the delay also drops the note about it, and with a single candidate there is no
    // runner-up to record.
    c.ignoreDelay = true;
    const auto ignored = ReleaseDecisionEngine::decide({delayed}, c);
    EXPECT_TRUE(ignored[0].isAccepted());
    EXPECT_EQ(ignored[0].facts.delayNote, std::nullopt);
    EXPECT_EQ(ignored[0].facts.beatTitle, std::nullopt);
    EXPECT_TRUE(ReleaseDecisionEngine::decide({}, c).empty());
}

TEST(ReleaseDecisionEngineTest, EachDecisionKeepsItsOwnCandidateAndFacts) {
    auto c = context(WantedItem::episode("Harbor Lights", 2, {5}));
    // A WEB-DL 1080p candidate improves on this file, so the upgrade rule adds no rejection and
    // the kinds depend only on seeders and episode.
    c.current = CurrentFile{.tier = QualityTier::hdtv720p, .formatScore = 0};
    std::vector<ReleaseCandidate> candidates;
    for (int i = 0; i < 12; ++i) {
        // Accepted, refused for a reason that may clear up (seeders), refused for good (episode),
        // with equal keys inside each kind.
        const char* episode = i % 3 == 2 ? "S02E06" : "S02E05";
        // Titles and guids repeat on purpose, so a decision paired with the wrong candidate cannot
        // hide behind a unique key. Indices 0, 4 and 8 share the guid "same".
        candidates.push_back(candidate(fmt::format("Harbor.Lights.{}.1080p.WEB-DL.x264-G{}", episode, i % 2),
                                       i % 3 == 1 ? 0 : 10, std::nullopt, i % 4 == 0 ? "same" : std::to_string(i)));
    }
    const auto decided = ReleaseDecisionEngine::decide(candidates, c);
    ASSERT_EQ(decided.size(), candidates.size());
    std::int64_t rank = 0;
    for (std::size_t i = 0; i < decided.size(); ++i) {
        const ReleaseDecision& d = decided[i];
        // sequence is the position in the input, which makes it possible to trace a sorted
        // decision back to its candidate.
        EXPECT_EQ(d.candidate, candidates[static_cast<std::size_t>(d.rankKey.sequence)]) << i;
        EXPECT_EQ(d.rankKey.tiebreak, d.candidate.release.guid);
        EXPECT_EQ(d.facts.profileName, "HD");
        EXPECT_EQ(d.facts.current, c.current);
        // The counter advances only for accepted decisions, so ranks must be consecutive in output
        // order and absent elsewhere.
        EXPECT_EQ(d.rank, d.isAccepted() ? std::optional<std::int64_t>(++rank) : std::nullopt);
        if (i > 0 && decided[i - 1].isAccepted() && d.isAccepted()) {
            EXPECT_TRUE(RankKey::ranksBefore(decided[i - 1].rankKey, d.rankKey)) << i;
        }
    }
    // Indices 0, 3, 6 and 9 are accepted. Their keys differ only in the guid, so text order gives
    // 3, 6, 9 and then 0, whose guid is "same".
    EXPECT_EQ(rank, 4);
    EXPECT_EQ(decided[0].facts.beatTitle, decided[1].candidate.release.title);

    // Candidates handed over are moved into the same decisions.
    auto handedOver = candidates;
    EXPECT_EQ(ReleaseDecisionEngine(c).decide(std::move(handedOver)), decided);
}

TEST(ReleaseDecisionEngineTest, SameGuidTiesEndInInputOrder) {
    const auto c = context(WantedItem::episode("Harbor Lights", 2, {5}));
    const auto a = candidate("Harbor.Lights.S02E05.1080p.WEB-DL.x264-A", 10, std::nullopt, "same");
    const auto b = candidate("Harbor.Lights.S02E05.1080p.WEB-DL.x264-B", 10, std::nullopt, "same");
    // Passing b before a shows that input order settles the tie, because sorting by title would
    // put a first.
    const auto decided = ReleaseDecisionEngine::decide({b, a}, c);
    EXPECT_EQ(decided[0].candidate, b);
    EXPECT_EQ(decided[0].facts.beatCriterion, RankCriterion::tiebreak);
    // Without a publish date the age is the largest possible value, so an undated release loses to
    // a dated one when age decides.
    EXPECT_EQ(decided[0].rankKey.ageHours, std::numeric_limits<std::int64_t>::max());
}

}  // namespace
}  // namespace pellora::core

namespace pellora::core {
namespace {

TEST(ReleaseDecisionEngineTest, ZeroCoveredRuntimeIsAnInfiniteRate) {
    // The 0 leaves the season with no minutes to spread the size over, so the rate becomes
    // infinite and exceeds the 350 MB/min maximum.
    auto c = context(WantedItem::season("Harbor Lights", 2, 0, 45.0));
    const auto decided =
        ReleaseDecisionEngine::decide({candidate("Harbor.Lights.S02.1080p.WEB-DL.x264-GRP", 10, 1 << 30)}, c);
    ASSERT_EQ(decided[0].rejections.size(), 1u);
    EXPECT_EQ(decided[0].rejections[0].message(), "inf MB/min is above the 350 MB/min maximum for this quality");
    EXPECT_TRUE(decided[0].isPack);
    // The distance is infinite as well, and rank keys treat two such values as equal.
    EXPECT_EQ(decided[0].rankKey.sizeDistance, std::numeric_limits<double>::infinity());
}

// Titles repeat within a search; a title pattern's outcome is kept per title and shared by the
// formats that use the same pattern, while the other tests of each format still see each release.
TEST(ReleaseDecisionEngineTest, RepeatedTitlesScoreAsEachAlone) {
    const auto titleSpec = [](std::string value, bool negate = false) {
        return FormatSpecification("", SpecificationType::releaseTitle, std::move(value), std::nullopt, std::nullopt,
                                   negate, true);
    };
    // Three formats use this same pattern: alone, negated, and combined with a size test. A shared
    // outcome must therefore be the plain match, before negation is applied.
    CustomFormatConfig x264{base::Uuid::random(), "x264", {titleSpec("\\bx\\.?264\\b")}};
    CustomFormatConfig notX264{base::Uuid::random(), "not x264", {titleSpec("\\bx\\.?264\\b", true)}};
    CustomFormatConfig bigX264{base::Uuid::random(),
                               "big x264",
                               {titleSpec("\\bx\\.?264\\b"),
                                FormatSpecification("", SpecificationType::size, "", 2.0, std::nullopt, false, true)}};
    CustomFormatConfig web{base::Uuid::random(), "web", {titleSpec("web[ .-]?dl")}};
    auto c = context(WantedItem::episode("Harbor Lights", 2, {5}));
    c.formats = {x264, notX264, bigX264, web};
    // Scores are looked up by the id in upper case. Every format is worth 10, so the total is ten
    // times the number of matches.
    for (const auto& format : c.formats) c.profile.formatScores[format.id.upperText()] = 10;
    std::vector<ReleaseCandidate> candidates;
    for (int i = 0; i < 12; ++i) {
        const char* codec = i % 3 == 0 ? "x265" : "x264";
        const char* source = i % 2 == 0 ? "WEB-DL" : "HDTV";
        // Two sources and two codecs give only four titles for twelve candidates, but sizes run
        // from 1 to 4 GB. The x264 WEB-DL title occurs at both 1 and 3 GB, so reusing the result
        // of a whole format for a title would be caught.
        candidates.push_back(candidate(fmt::format("Harbor.Lights.S02E05.1080p.{}.{}-GRP", source, codec), 10,
                                       (i % 4 + 1) * 1024 * kMiB, std::to_string(i)));
    }
    const auto decided = ReleaseDecisionEngine::decide(candidates, c);
    ASSERT_EQ(decided.size(), candidates.size());
    for (const ReleaseDecision& d : decided) {
        std::vector<std::string> expected;
        for (const auto& format : c.formats) {
            // Asking each format about one candidate at a time gives the expected answer without
            // the engine's sharing between candidates.
            if (format.matches(d.candidate)) expected.push_back(format.name);
        }
        std::vector<std::string> matched;
        for (const FormatMatch& m : d.matchedFormats) matched.push_back(m.name);
        // The lists are compared in order, so matches must be reported in the order of the
        // context's formats.
        EXPECT_EQ(matched, expected) << d.candidate.release.title << " " << *d.candidate.release.size;
        EXPECT_EQ(d.formatScore, 10 * static_cast<std::int64_t>(expected.size()));
    }
}

}  // namespace
}  // namespace pellora::core
