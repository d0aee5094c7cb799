/*
 * Checks the built-in custom formats in two ways: their fixed ids, names and patterns, and what
 * they match on whole release names. For the second, each title becomes a candidate through the
 * shared test helper and runs against the full list, so a format that matches unexpectedly fails a
 * row just as a missing one does.
 */
#include "core/decisions/BuiltInFormats.hpp"

#include <gtest/gtest.h>

#include <set>

#include "CandidateSupport.hpp"
#include "core/decisions/CompiledFormat.hpp"

namespace pellora::core {
namespace {

using test::candidate;

// Collecting into a set makes the result independent of the order of BuiltInFormats::all().
std::set<std::string> matchedNames(const ReleaseCandidate& c) {
    std::set<std::string> names;
    for (const auto& format : BuiltInFormats::all()) {
        if (format.matches(c)) names.insert(format.name);
    }
    return names;
}

TEST(BuiltInFormats, FixedIdsNamesAndSpecifications) {
    const auto& all = BuiltInFormats::all();
    ASSERT_EQ(all.size(), 14u);
    // FormatScorer takes its scores keyed by this upper-case id text, so a changed id would no
    // longer find a score stored under the old one.
    EXPECT_EQ(all.front().id.upperText(), "70656C6C-0000-4000-8000-000000000001");
    EXPECT_EQ(all.back().id.upperText(), "70656C6C-0000-4000-8000-000000000014");
    EXPECT_EQ(BuiltInFormats::threeD().id.upperText(), "70656C6C-0000-4000-8000-000000000010");
    EXPECT_EQ(BuiltInFormats::hevc().name, "x265 (HEVC)");
    EXPECT_EQ(BuiltInFormats::losslessAudio().specifications.size(), 5u);
    EXPECT_EQ(BuiltInFormats::dolbyVision().specifications.at(0).name, "hdr: dolbyVision");
    EXPECT_EQ(BuiltInFormats::dualAudio().specifications.at(0).value, "\\bdual[ ._-]?audio\\b");
    // The pattern itself has 20 characters; the doubled backslashes exist only in the C++ literal.
    // A second layer of escaping would change the count.
    EXPECT_EQ(BuiltInFormats::dualAudio().specifications.at(0).value.size(), 20u);
    for (const auto& format : all) EXPECT_TRUE(format.validationIssues().empty()) << format.name;
}

TEST(BuiltInFormats, MatchRealReleaseNames) {
    struct Row {
        const char* title;
        std::set<std::string> formats;
        test::ReleaseOptions options = {};
    };
    // The Dolby Vision row expects HDR10 as well, though its title does not say so. The same x264
    // WEB-DL name gains Freeleech purely from the download factor 0.0, and MULTi without
    // DUAL.AUDIO is not dual audio.
    const Row rows[] = {
        {"Movie.2020.1080p.WEB-DL.DDP5.1.H.264-NTb", {}},
        {"Movie.2020.2160p.WEB-DL.DV.DDP5.1.Atmos.H.265-FLUX", {"Dolby Vision", "Atmos", "x265 (HEVC)", "HDR10"}},
        {"Movie.2020.2160p.UHD.BluRay.HDR10.TrueHD.7.1-GRP", {"HDR10", "Lossless audio"}},
        {"Movie.2020.720p.BluRay.x264-YIFY", {"Low-quality groups"}},
        {"Movie.2020.PROPER.1080p.WEB-DL.x264-GRP", {"Proper/Repack"}},
        {"Movie.2020.1080p.WEB-DL.x264-GRP", {"Freeleech"}, {.downloadFactor = 0.0}},
        {"Movie.2020.1080p.BluRay.DUAL.AUDIO.MULTi.x264-GRP", {"Dual audio"}},
        {"Movie.2020.1080p.BluRay.MULTi.x264-GRP", {}},
        {"[SubsPlease] Show - 01 (1080p) [ABCD1234].mkv", {"Anime web groups"}},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(matchedNames(candidate(row.title, row.options)), row.formats) << row.title;
    }
}

}  // namespace
}  // namespace pellora::core
