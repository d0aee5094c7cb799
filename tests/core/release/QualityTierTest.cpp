/*
 * Checks how a release's source, resolution and codec are reduced to a single quality tier, and
 * what each tier carries: name, rank, resolution and default size limits. Most cases build a
 * release by hand with just those three fields, so the derivation is tested apart from the parser.
 * The last test joins the two by feeding real-looking names through the parser first. Source and
 * resolution decide together, and the codec is consulted only when the resolution is missing.
 */
#include "core/release/QualityTier.hpp"

#include <gtest/gtest.h>

#include "core/release/ReleaseParser.hpp"

namespace pellora::core {
namespace {

using T = QualityTier;

// Fields not passed here keep the defaults of ParsedRelease, so a result depends on these three
// alone.
ParsedRelease releaseWith(std::optional<Source> source, std::optional<Resolution> resolution,
                          std::optional<VideoCodec> codec = std::nullopt) {
    ParsedRelease r;
    r.source = source;
    r.resolution = resolution;
    r.videoCodec = codec;
    return r;
}

// The whole derivation grid: one row per source, one column per resolution (480p, 576p, 720p, 1080p,
// 2160p, none).
TEST(QualityTier, DerivesTheGrid) {
    struct Row {
        std::optional<Source> source;
        std::array<T, 6> tiers;
    };
    // The irregular cells matter most. Blu-ray at 480p or 576p counts as DVD, and without a
    // resolution as 1080p; HDTV without one counts as 720p. Remux is 1080p unless the release says
    // 2160p. With no source, a known resolution is taken as WEB-DL.
    const Row grid[] = {
        {Source::webDL, {T::webDL480p, T::webDL480p, T::webDL720p, T::webDL1080p, T::webDL2160p, T::webDL480p}},
        {Source::webRip, {T::webRip480p, T::webRip480p, T::webRip720p, T::webRip1080p, T::webRip2160p, T::webRip480p}},
        {Source::bluRay, {T::dvd, T::dvd, T::bluray720p, T::bluray1080p, T::bluray2160p, T::bluray1080p}},
        {Source::remux, {T::remux1080p, T::remux1080p, T::remux1080p, T::remux1080p, T::remux2160p, T::remux1080p}},
        {Source::hdtv, {T::sdtv, T::sdtv, T::hdtv720p, T::hdtv1080p, T::hdtv2160p, T::hdtv720p}},
        {Source::sdtv, {T::sdtv, T::sdtv, T::sdtv, T::sdtv, T::sdtv, T::sdtv}},
        {Source::vhs, {T::sdtv, T::sdtv, T::sdtv, T::sdtv, T::sdtv, T::sdtv}},
        {Source::dvd, {T::dvd, T::dvd, T::dvd, T::dvd, T::dvd, T::dvd}},
        {Source::cam, {T::preRelease, T::preRelease, T::preRelease, T::preRelease, T::preRelease, T::preRelease}},
        {Source::telesync, {T::preRelease, T::preRelease, T::preRelease, T::preRelease, T::preRelease, T::preRelease}},
        {Source::telecine, {T::preRelease, T::preRelease, T::preRelease, T::preRelease, T::preRelease, T::preRelease}},
        {Source::screener, {T::preRelease, T::preRelease, T::preRelease, T::preRelease, T::preRelease, T::preRelease}},
        {Source::workprint, {T::preRelease, T::preRelease, T::preRelease, T::preRelease, T::preRelease, T::preRelease}},
        {std::nullopt, {T::webDL480p, T::webDL480p, T::webDL720p, T::webDL1080p, T::webDL2160p, T::unknown}},
    };
    // Must stay in the same order as the six tiers of each row, since both are indexed by c.
    const std::optional<Resolution> columns[] = {Resolution::p480,  Resolution::p576,  Resolution::p720,
                                                 Resolution::p1080, Resolution::p2160, std::nullopt};
    for (const auto& row : grid) {
        for (std::size_t c = 0; c < 6; ++c) {
            // Compares raw names instead of enum values so that a failure prints readable tiers,
            // with the source and column added.
            EXPECT_EQ(base::rawValue(deriveQualityTier(releaseWith(row.source, columns[c]))),
                      base::rawValue(row.tiers[c]))
                << (row.source ? base::rawValue(*row.source) : "no source") << " column " << c;
        }
    }
}

TEST(QualityTier, CodecMattersOnlyWithoutResolution) {
    struct Row {
        std::optional<Source> source;
        std::optional<VideoCodec> codec;
        T tier;
    };
    // Without a resolution, an old codec lowers the guess: HDTV with xvid is SD instead of 720p,
    // and mpeg2 or divx with no source means DVD. A modern codec such as h265 says nothing by
    // itself, and Blu-ray keeps its 1080p default even with xvid.
    const Row rows[] = {
        {Source::hdtv, VideoCodec::xvid, T::sdtv},    {Source::hdtv, VideoCodec::h264, T::hdtv720p},
        {Source::hdtv, std::nullopt, T::hdtv720p},    {std::nullopt, std::nullopt, T::unknown},
        {std::nullopt, VideoCodec::mpeg2, T::dvd},    {std::nullopt, VideoCodec::divx, T::dvd},
        {std::nullopt, VideoCodec::h265, T::unknown}, {Source::bluRay, VideoCodec::xvid, T::bluray1080p},
    };
    for (const auto& row : rows)
        EXPECT_EQ(deriveQualityTier(releaseWith(row.source, std::nullopt, row.codec)), row.tier);
    // Once a resolution is known the codec is ignored: xvid at 720p is still WEB-DL 720p, not DVD.
    EXPECT_EQ(deriveQualityTier(releaseWith(std::nullopt, Resolution::p720, VideoCodec::xvid)), T::webDL720p);
}

TEST(QualityTier, NamesRanksAndResolutions) {
    EXPECT_EQ(base::allCases<QualityTier>().size(), 20u);
    EXPECT_EQ(base::fromRawValue<QualityTier>("bluray1080p"), T::bluray1080p);
    // Raw names match by exact case, so stored or received text has to use the precise spelling.
    EXPECT_EQ(base::fromRawValue<QualityTier>("bluRay1080p"), std::nullopt);
    EXPECT_EQ(base::fromRawValue<QualityTier>("BLURAY1080P"), std::nullopt);
    EXPECT_EQ(displayName(T::preRelease), "Pre-release (CAM/TS)");
    EXPECT_EQ(displayName(T::webDL1080p), "1080p WEB-DL");
    EXPECT_EQ(displayName(T::bluray720p), "720p Bluray");
    // Resolution outweighs source here: HDTV at 1080p ranks above Blu-ray at 720p.
    EXPECT_LT(T::bluray720p, T::hdtv1080p);
    EXPECT_LT(T::dvd, T::webRip480p);
    // The 2160p remux has rank 19, one below the count of 20 tiers.
    EXPECT_EQ(rank(T::remux2160p), 19);
    // Pre-release tiers have no resolution of their own and report 0.
    EXPECT_EQ(resolution(T::preRelease), 0);
    EXPECT_EQ(resolution(T::webDL480p), 480);
    EXPECT_EQ(resolution(T::remux1080p), 1080);
}

TEST(QualityDefinition, DefaultsHaveOneRowPerTier) {
    // Asking for each tier's default and checking the tier it names catches a missing or misplaced
    // row when a tier is added.
    for (QualityTier tier : base::allCases<QualityTier>()) {
        EXPECT_EQ(QualityDefinition::defaultDefinition(tier).tier, tier);
    }
    const auto& remux = QualityDefinition::defaultDefinition(T::remux1080p);
    EXPECT_EQ(remux.minMBPerMinute, 60);
    EXPECT_EQ(remux.preferredMBPerMinute, 250);
    // An empty maximum means that this tier has no upper size by default.
    EXPECT_FALSE(remux.maxMBPerMinute);
    EXPECT_EQ(QualityDefinition::defaultDefinition(T::bluray2160p).maxMBPerMinute, 1200);
    // 0.0 and -0.0 compare equal but differ in their bits, so a hash over the raw bits would break
    // the rule that equal values hash alike.
    const QualityDefinition zero{T::sdtv, 0.0, 1, std::nullopt};
    const QualityDefinition negativeZero{T::sdtv, -0.0, 1, std::nullopt};
    EXPECT_EQ(zero, negativeZero);
    EXPECT_EQ(std::hash<QualityDefinition>{}(zero), std::hash<QualityDefinition>{}(negativeZero));
}

TEST(QualityTier, ParsedNamesGetTheirTier) {
    EXPECT_EQ(deriveQualityTier(ReleaseParser::parse("Movie.2019.1080p.BluRay.x264-GRP")), T::bluray1080p);
    EXPECT_EQ(deriveQualityTier(ReleaseParser::parse("Show.S01E01.720p.WEB-DL")), T::webDL720p);
    // No resolution is named here; the CAM source alone is enough for the pre-release tier.
    EXPECT_EQ(deriveQualityTier(ReleaseParser::parse("Movie.2019.HDCAM")), T::preRelease);
    // The name holds both BluRay and REMUX, and remux has to win: read as Blu-ray, 2160p would
    // give bluray2160p by the grid above.
    EXPECT_EQ(deriveQualityTier(ReleaseParser::parse("Movie.2019.2160p.UHD.BluRay.REMUX")), T::remux2160p);
}

}  // namespace
}  // namespace pellora::core
