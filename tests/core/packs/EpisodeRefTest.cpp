/*
 * Checks the text form and ordering of EpisodeRef and the questions a finished PackMappingResult
 * can answer. The result is filled by hand here, so its lookups are tested apart from the mapper
 * that normally produces it.
 */
#include "core/packs/EpisodeRef.hpp"
#include "core/packs/PackMappingResult.hpp"

#include <algorithm>
#include <vector>

#include <gtest/gtest.h>

namespace pellora::core {
namespace {

using base::FileIndex;

TEST(EpisodeRef, ParsesItsTextForm) {
    EXPECT_EQ(EpisodeRef::parse("s01e02"), (EpisodeRef{1, 2}));
    EXPECT_EQ(EpisodeRef::parse("S1E2"), (EpisodeRef{1, 2}));
    EXPECT_EQ(EpisodeRef::parse("S001E0002"), (EpisodeRef{1, 2}));
    EXPECT_EQ(EpisodeRef::parse("S2024E05"), (EpisodeRef{2024, 5}));
    EXPECT_EQ(EpisodeRef::parse("\u017F01e02"), (EpisodeRef{1, 2}));  // the long s upper-cases to "S"
    EXPECT_EQ(EpisodeRef::parse("s01\u00E902"), std::nullopt);
    // The whole text has to match: spaces, signs, extra episodes, a file extension or a missing
    // number all give nullopt.
    for (const char* bad : {"S01E02E03", "S01 E02", "S01E02.mkv", "SE02", "S01E", "E02", "S01", "S+E1", ""}) {
        EXPECT_EQ(EpisodeRef::parse(bad), std::nullopt) << bad;
    }
}

TEST(EpisodeRef, PrintsAndOrders) {
    EXPECT_EQ((EpisodeRef{1, 2}).description(), "S01E02");
    EXPECT_EQ((EpisodeRef{0, 0}).description(), "S00E00");
    // Two digits is a minimum width, so larger numbers are printed in full.
    EXPECT_EQ((EpisodeRef{123, 4}).description(), "S123E04");
    EXPECT_EQ((EpisodeRef{1, 100}).description(), "S01E100");
    // Order is by season, then by episode as a number, which puts episode 2 before 10.
    std::vector<EpisodeRef> refs{{2, 1}, {1, 10}, {1, 2}};
    std::sort(refs.begin(), refs.end());
    EXPECT_EQ(refs, (std::vector<EpisodeRef>{{1, 2}, {1, 10}, {2, 1}}));
}

TEST(PackMappingResult, AnswersWhichFilesPlayAnEpisode) {
    PackMappingResult result;
    result.assignments = {
        {.fileIndex = FileIndex{0}, .role = PackRole::episode, .episodes = {{1, 1}}, .isPreferred = true},
        {.fileIndex = FileIndex{1}, .role = PackRole::episode, .episodes = {{1, 1}}, .isPreferred = true},
        {.fileIndex = FileIndex{2}, .role = PackRole::sample, .episodes = {{1, 2}}, .isPreferred = true},
        {.fileIndex = FileIndex{3},
         .role = PackRole::multiEpisode,
         .episodes = {{1, 2}},
         .isPreferred = false,
         .isSuspicious = true},
    };
    EXPECT_EQ(result.files({1, 1}).size(), 2u);
    // Both claims on S01E02 are turned down: one file is a sample, the other isn't preferred.
    EXPECT_TRUE(result.files({1, 2}).empty());
    // Two files play S01E01, yet it is listed once.
    EXPECT_EQ(result.coveredEpisodes(), (std::vector<EpisodeRef>{{1, 1}}));
    // A suspicious file is reported even when it isn't preferred.
    EXPECT_EQ(result.suspiciousFiles(), (std::vector<FileIndex>{FileIndex{3}}));
    EXPECT_FALSE(result.needsFallback());
    EXPECT_EQ(packRoleFromRawValue("archiveVolume"), PackRole::archiveVolume);
    EXPECT_EQ(packRoleFromRawValue("Episode"), std::nullopt);
    // Unmatched means an episode role without any episodes. An extra has none either, but isn't
    // expected to.
    EXPECT_TRUE(PackFileAssignment{.role = PackRole::episode}.isUnmatched());
    EXPECT_FALSE(PackFileAssignment{.role = PackRole::extra}.isUnmatched());
}

}  // namespace
}  // namespace pellora::core
