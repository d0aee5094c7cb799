// The pure rules of an import: release facts, file quality, the naming context and the upgrade judgement.

#include <gtest/gtest.h>

#include "core/release/ReleaseParser.hpp"
#include "engine/import/ImportFacts.hpp"
#include "engine/import/UpgradeJudgement.hpp"
#include "support/LibraryTestSupport.hpp"

namespace pellora::engine {
namespace {

namespace fs = std::filesystem;

using core::QualityTier;

// Source is named in both: BluRay in the release beats webdl in the file. Resolution, codec and
// version are missing from the release and come from the file, where v2 gives 2.
TEST(ImportFactsTest, TheReleaseNameLeadsAndTheFileNameFillsGaps) {
    const auto facts = releaseFacts("Heat.1995.BluRay-GRP", "heat.1995.1080p.webdl.x265.v2.mkv");
    EXPECT_EQ(facts.source, core::Source::bluRay);
    EXPECT_EQ(facts.resolution, core::Resolution::p1080);
    EXPECT_EQ(facts.videoCodec, core::VideoCodec::h265);
    EXPECT_EQ(facts.title, "Heat");
    EXPECT_EQ(facts.version, 2);
}

TEST(ImportFactsTest, QualityFallsBackToThePictureSizeAndTheTier) {
    core::MediaInfo wide;
    // A widescreen film cropped to 800 lines. Its height alone would fall short of 1080p, so the
    // width has to count.
    wide.width = 1920;
    wide.height = 800;
    const auto named = core::ReleaseParser::parse("Heat.1995.WEB-DL-GRP");
    const FileQuality quality = fileQuality(named, wide);
    EXPECT_EQ(quality.resolution, core::Resolution::p1080);
    EXPECT_EQ(quality.tier, QualityTier::webDL1080p);
    EXPECT_EQ(storedResolution(quality), 1080);
    // Without a resolution the tier supplies the number, 480 for DVD and 1080 for a 1080p remux.
    // An unknown tier yields no value instead of a guess.
    EXPECT_EQ(storedResolution(FileQuality{std::nullopt, QualityTier::unknown}), std::nullopt);
    EXPECT_EQ(storedResolution(FileQuality{std::nullopt, QualityTier::dvd}), 480);
    EXPECT_EQ(storedResolution(FileQuality{std::nullopt, QualityTier::remux1080p}), 1080);
}

TEST(ImportFactsTest, TheNamingContextSortsEpisodesAndSplitsTheAirDateInUTC) {
    ImportTargetResolution target;
    target.title = pellora::test::makeTitle(core::TitleKind::series, "Daily");
    core::Episode e3;
    e3.seasonNumber = 1;
    e3.episodeNumber = 3;
    e3.title = "Three";
    core::Episode e2;
    e2.seasonNumber = 1;
    e2.episodeNumber = 2;
    e2.absoluteNumber = 12;
    // Half an hour before midnight in UTC. Splitting the date in a zone one hour ahead would
    // already give 6 March.
    e2.airDate = pellora::test::day(2024, 3, 5, 23, 30);
    // Episode 3 is put first so that the sorted result, 2 then 3, can't be a matter of input
    // order.
    target.episodes = {e3, e2};
    const auto context = namingContext(target, {}, {}, "/d/Daily.S01E02E03.MKV");
    EXPECT_EQ(context.kind, core::NamingContext::Kind::episode);
    EXPECT_EQ(context.season, 1);
    EXPECT_EQ(context.episodes, (std::vector<std::int64_t>{2, 3}));
    // Only episode 2 has an absolute number and only episode 3 has a title. Gaps are left out of
    // these lists, so their positions don't line up with the episodes list.
    EXPECT_EQ(context.absoluteEpisodes, (std::vector<std::int64_t>{12}));
    EXPECT_EQ(context.episodeTitles, std::vector<std::string>{"Three"});
    EXPECT_EQ(context.airDate, (core::AirDate{2024, 3, 5}));
    EXPECT_EQ(context.originalFilename, "Daily.S01E02E03.MKV");
    // The extension is lower-cased and loses its dot, while the original file name keeps its case.
    EXPECT_EQ(context.ext, "mkv");
}

// Builds a library file known only by its quality name, with a random id so that two of them are
// never the same file.
PreviousFile stored(std::string quality, std::vector<base::Uuid> episodes = {}) {
    PreviousFile file;
    file.record.id = base::Uuid::random();
    file.record.qualityName = std::move(quality);
    file.episodeIDs = std::move(episodes);
    return file;
}

TEST(UpgradeJudgementTest, OnlyABetterTierReplacesAndTheProfileGroupsTiers) {
    ImportTargetResolution movie;
    movie.title = pellora::test::makeTitle(core::TitleKind::movie, "Heat");
    const auto web720 = stored("720p WEB-DL");
    // A better tier replaces and an equal one doesn't. With a mixed list only the worse file is
    // returned: the 720p goes and the 2160p remux stays.
    EXPECT_EQ(replaceableFiles({web720}, movie, QualityTier::webDL1080p, std::nullopt).size(), 1u);
    EXPECT_TRUE(replaceableFiles({web720}, movie, QualityTier::webDL720p, std::nullopt).empty());
    EXPECT_EQ(replaceableFiles({web720, stored("2160p Remux")}, movie, QualityTier::webDL1080p, std::nullopt).size(),
              1u);

    core::QualityProfileConfig profile;
    // A profile that forbids upgrades wins over any difference in tier, even 720p against a 2160p
    // remux.
    profile.upgradeAllowed = false;
    EXPECT_TRUE(replaceableFiles({web720}, movie, QualityTier::remux2160p, profile).empty());
    profile.upgradeAllowed = true;
    // Tiers in one group count as equal, so 1080p no longer improves on 720p. The 2160p tier is
    // outside the group and still does.
    profile.groups = {core::QualityGroup(std::string("HD"), {QualityTier::webDL720p, QualityTier::webDL1080p}, true)};
    EXPECT_TRUE(replaceableFiles({web720}, movie, QualityTier::webDL1080p, profile).empty());
    EXPECT_EQ(replaceableFiles({web720}, movie, QualityTier::bluray2160p, profile).size(), 1u)
        << "ranks decide outside the groups";

    core::MediaFile uhd;
    uhd.resolution = 2160;
    // The row has no quality name, so its tier follows from the resolution alone. The expected
    // value is derived from a release that states nothing but 2160p, which avoids fixing a tier
    // here.
    EXPECT_EQ(storedTier(uhd), core::deriveQualityTier([] {
                  core::ParsedRelease r = core::ReleaseParser::parse("");
                  r.resolution = core::Resolution::p2160;
                  return r;
              }()));
}

TEST(UpgradeJudgementTest, ASeriesFileIsReplacedOnlyWhenEveryEpisodeIsCovered) {
    ImportTargetResolution target;
    target.title = pellora::test::makeTitle(core::TitleKind::series, "Show");
    core::Episode e1;
    e1.id = base::Uuid::random();
    core::Episode e2;
    e2.id = base::Uuid::random();
    // The new file holds only episode 1 while the stored one holds 1 and 2, so replacing it would
    // lose episode 2. The other way round, a double episode may replace a single one.
    target.episodes = {e1};
    const auto both = stored("720p WEB-DL", {e1.id, e2.id});
    EXPECT_TRUE(replaceableFiles({both}, target, QualityTier::remux2160p, std::nullopt).empty());
    target.episodes = {e1, e2};
    EXPECT_EQ(replaceableFiles({stored("720p WEB-DL", {e1.id})}, target, QualityTier::remux2160p, std::nullopt).size(),
              1u);
}

}  // namespace
}  // namespace pellora::engine
