/*
 * Pins the contents of the built-in quality profiles: ids, names, allowed groups, cutoffs and
 * format scores. Groups are checked by their index in the 16-step ladder and scores through the
 * ids of the built-in formats. A change to the ladder or to those formats can therefore fail these
 * tests even when the presets themselves stay the same.
 */
#include "core/decisions/QualityProfilePresets.hpp"

#include <gtest/gtest.h>

#include <set>

#include <fmt/format.h>

#include "core/decisions/BuiltInFormats.hpp"

namespace pellora::core {
namespace {

// Returns the indexes in ascending order, so the ladders can be compared as exact lists.
std::vector<std::size_t> allowedGroups(const QualityProfileConfig& profile) {
    std::vector<std::size_t> out;
    for (std::size_t i = 0; i < profile.groups.size(); ++i)
        if (profile.groups[i].allowed) out.push_back(i);
    return out;
}

TEST(QualityProfilePresets, FixedIdsNamesAndLadders) {
    const auto& all = QualityProfilePresets::all();
    ASSERT_EQ(all.size(), 5u);
    const char* names[] = {"Efficient", "Balanced", "Best", "Anime", "Remux"};
    for (std::size_t i = 0; i < all.size(); ++i) {
        EXPECT_EQ(all[i].name, names[i]);
        // The number is padded to twelve digits, so Efficient ends in 000000000001 and Remux in
        // 000000000005. Seeding looks stored presets up by these ids, and a changed id would make
        // an existing row seem missing.
        EXPECT_EQ(all[i].id.upperText(), fmt::format("70656C6C-0001-4000-8000-{:012d}", i + 1));
        EXPECT_EQ(all[i].groups.size(), 16u);
        EXPECT_TRUE(all[i].upgradeAllowed);
        EXPECT_EQ(all[i].minFormatScoreIncrement, 1);
    }
    EXPECT_EQ(allowedGroups(QualityProfilePresets::efficient()), (std::vector<std::size_t>{5, 6, 8, 9, 10}));
    EXPECT_EQ(allowedGroups(QualityProfilePresets::balanced()), (std::vector<std::size_t>{5, 6, 7, 8, 9, 10}));
    EXPECT_EQ(allowedGroups(QualityProfilePresets::best()), (std::vector<std::size_t>{9, 10, 11, 13, 14, 15}));
    EXPECT_EQ(allowedGroups(QualityProfilePresets::anime()), (std::vector<std::size_t>{5, 6, 7, 9, 10}));
    EXPECT_EQ(allowedGroups(QualityProfilePresets::remux()), (std::vector<std::size_t>{11, 15}));
    // The cutoff lies one step below the highest allowed group, which is 10.
    EXPECT_EQ(QualityProfilePresets::efficient().cutoffGroupIndex(), 9u);
    // Remux allows only groups 11 and 15, and this tier is in neither.
    EXPECT_FALSE(QualityProfilePresets::remux().isAllowed(QualityTier::webDL2160p));
    EXPECT_TRUE(QualityProfilePresets::best().isAllowed(QualityTier::webDL2160p));
    EXPECT_EQ(QualityProfilePresets::best().sizePreference, SizePreference::larger);
    EXPECT_EQ(QualityProfilePresets::anime().upgradeUntilFormatScore, 150);
}

TEST(QualityProfilePresets, ScoreOnlyBuiltInFormats) {
    std::set<std::string> builtIn;
    // Scores are keyed by the upper-case text of the id, so the set has to use the same spelling
    // for the lookup to succeed.
    for (const auto& format : BuiltInFormats::all()) builtIn.insert(format.id.upperText());
    for (const auto& preset : QualityProfilePresets::all()) {
        for (const auto& [id, score] : preset.formatScores) EXPECT_TRUE(builtIn.count(id)) << preset.name << " " << id;
        // This penalty outweighs the bonuses: with the 150 that Best gives Dolby Vision, the sum
        // is still -9850.
        EXPECT_EQ(preset.score(BuiltInFormats::threeD().id), -10000) << preset.name;
        EXPECT_EQ(preset.score(BuiltInFormats::lowQualityGroups().id), -10000) << preset.name;
        // A format without an entry scores 0 instead of failing.
        EXPECT_EQ(preset.score(base::Uuid::random()), 0);
    }
    // Anime only marks hardcoded subtitles down, where Balanced gives them the full penalty.
    EXPECT_EQ(QualityProfilePresets::anime().score(BuiltInFormats::hardcodedSubs().id), -50);
    EXPECT_EQ(QualityProfilePresets::balanced().score(BuiltInFormats::hardcodedSubs().id), -10000);
    EXPECT_EQ(QualityProfilePresets::best().score(BuiltInFormats::dolbyVision().id), 150);
    EXPECT_EQ(QualityProfilePresets::balanced().score(BuiltInFormats::dolbyVision().id), 0);
    EXPECT_EQ(QualityProfilePresets::efficient().formatScores.size(), 6u);
    EXPECT_EQ(QualityProfilePresets::anime().formatScores.size(), 8u);
}

}  // namespace
}  // namespace pellora::core
