/*
 * Pins down how a quality profile answers questions about its ladder of tier groups, and how it
 * travels through JSON. A group's place in the list is its rank, and lookups turn a tier into such
 * an index before deciding whether it is allowed or where the cutoff lies. Format scores and size
 * definitions are looked up separately and fall back to defaults. The JSON part first proves a
 * lossless round trip, then damages valid text one spot at a time to show that reading is strict.
 */
#include "core/release/QualityProfileConfig.hpp"

#include <gtest/gtest.h>

namespace pellora::core {
namespace {

using T = QualityTier;

// The id is fixed so that the JSON test can look for its exact text.
QualityProfileConfig profile(std::vector<QualityGroup> groups, std::optional<QualityTier> cutoff = std::nullopt) {
    QualityProfileConfig p;
    p.id = *base::Uuid::parse("70656C6C-0001-4000-8000-000000000002");
    p.name = "Test";
    p.groups = std::move(groups);
    p.cutoff = cutoff;
    return p;
}

TEST(QualityGroup, NamesItselfAfterItsTiers) {
    // Without a given name, the tiers' display names are joined with " / " in list order.
    EXPECT_EQ(QualityGroup(std::nullopt, {T::webRip1080p, T::webDL1080p}, true).name, "1080p WEBRip / 1080p WEB-DL");
    EXPECT_EQ(QualityGroup(std::nullopt, {}, true).name, "");
    // An explicit empty name is kept as it is; only an absent name is derived from the tiers.
    EXPECT_EQ(QualityGroup(std::string{}, {T::dvd}, true).name, "");
    EXPECT_EQ(QualityGroup("Good", {T::dvd}, true).name, "Good");
}

TEST(QualityProfileConfig, StandardLadder) {
    const auto none = QualityProfileConfig::standardGroups({});
    ASSERT_EQ(none.size(), 16u);
    EXPECT_TRUE(std::none_of(none.begin(), none.end(), [](const QualityGroup& g) { return g.allowed; }));
    const auto one = QualityProfileConfig::standardGroups({T::webDL1080p});
    // Allowing one tier opens just its rung. Index 9 holds both 1080p WEBRip and 1080p WEB-DL, so
    // WEBRip is let in along with it.
    for (std::size_t i = 0; i < one.size(); ++i) EXPECT_EQ(one[i].allowed, i == 9) << i;
    EXPECT_EQ(one[9].name, "1080p WEBRip / 1080p WEB-DL");
    EXPECT_EQ(one[0].name, "Unknown quality");
    EXPECT_EQ(one[15].name, "2160p Remux");
}

TEST(QualityProfileConfig, Queries) {
    const auto p = profile(QualityProfileConfig::standardGroups({T::webDL720p, T::webDL1080p, T::bluray1080p}));
    EXPECT_EQ(p.groupIndex(T::webRip1080p), 9u);
    EXPECT_EQ(p.groupIndex(T::remux2160p), 15u);
    EXPECT_TRUE(p.isAllowed(T::webRip1080p));  // shares the rung of an allowed tier
    EXPECT_FALSE(p.isAllowed(T::remux1080p));
    // The three allowed tiers open rungs 6, 9 and 10, so the highest is 10, and with no cutoff set
    // the cutoff falls there too.
    EXPECT_EQ(p.highestAllowedGroupIndex(), 10u);
    EXPECT_EQ(p.cutoffGroupIndex(), 10u);

    auto withCutoff = p;
    withCutoff.cutoff = T::webDL720p;
    EXPECT_EQ(withCutoff.cutoffGroupIndex(), 6u);

    // DVD sits in a closed group at index 0 and an open one at index 2, while the cutoff tier is
    // in no group at all.
    const auto partial =
        profile({QualityGroup(std::nullopt, {T::dvd}, false), QualityGroup(std::nullopt, {T::sdtv}, true),
                 QualityGroup(std::nullopt, {T::dvd, T::hdtv720p}, true)},
                T::remux2160p);
    EXPECT_EQ(partial.cutoffGroupIndex(), 2u);  // a cutoff in no group: the last allowed group
    EXPECT_FALSE(partial.isAllowed(T::dvd));    // the earlier group decides
    EXPECT_FALSE(partial.groupIndex(T::remux2160p));
    EXPECT_FALSE(partial.isAllowed(T::remux2160p));

    const auto closed = profile(QualityProfileConfig::standardGroups({}));
    // With nothing allowed the cutoff index still comes out as 0, while the highest allowed index
    // is empty. Callers must not read that 0 as an allowed rung.
    EXPECT_EQ(closed.cutoffGroupIndex(), 0u);
    EXPECT_FALSE(closed.highestAllowedGroupIndex());
}

TEST(QualityProfileConfig, ScoresAndDefinitions) {
    auto p = profile(QualityProfileConfig::standardGroups({T::webDL1080p}));
    const auto format = *base::Uuid::parse("e621e1f8-c36c-495a-93fc-0c247a3e6e5f");
    // Scores are keyed by the id's upper-case text; a format without an entry scores 0.
    p.formatScores[format.upperText()] = 25;
    EXPECT_EQ(p.score(format), 25);
    EXPECT_EQ(p.score(*base::Uuid::parse("00000000-0000-4000-8000-000000000001")), 0);
    p.formatScores = {{format.lowerText(), 40}};
    EXPECT_EQ(p.score(format), 0);  // keys match exactly

    // Two overrides name the same tier and the first one wins, so the preferred size is 70 and not
    // 2. A tier without an override gets the built-in definition.
    p.definitionOverrides = {{T::webDL1080p, 10, 70, 300}, {T::webDL1080p, 1, 2, 3}};
    EXPECT_EQ(p.definition(T::webDL1080p).preferredMBPerMinute, 70);
    EXPECT_EQ(p.definition(T::bluray1080p), QualityDefinition::defaultDefinition(T::bluray1080p));
}

TEST(QualityProfileConfig, JsonRoundTripAndStrictReading) {
    auto p = profile(QualityProfileConfig::standardGroups({T::webDL1080p}), T::webDL1080p);
    p.formatScores = {{"E621E1F8-C36C-495A-93FC-0C247A3E6E5F", -10}};
    p.sizePreference = SizePreference::larger;
    p.definitionOverrides = {{T::webDL1080p, 10, 70, std::nullopt}};
    const std::string text = base::toJsonText(p);
    EXPECT_NE(text.find(R"("id":"70656C6C-0001-4000-8000-000000000002")"), std::string::npos);
    EXPECT_NE(text.find(R"("sizePreference":"larger")"), std::string::npos);
    const auto back = base::fromJsonText<QualityProfileConfig>(text);
    EXPECT_EQ(back, p);
    // Equal profiles must hash alike, or lookups in unordered containers would miss them.
    EXPECT_EQ(std::hash<QualityProfileConfig>{}(back), std::hash<QualityProfileConfig>{}(p));

    p.cutoff.reset();
    const std::string noCutoff = base::toJsonText(p);
    // An unset cutoff is left out of the text altogether, and reading must accept its absence.
    EXPECT_EQ(noCutoff.find("cutoff"), std::string::npos);
    EXPECT_EQ(base::fromJsonText<QualityProfileConfig>(noCutoff), p);

    // Swaps the first match in valid text, so each case below has a single defect. The searched
    // text must occur: otherwise replace throws out_of_range, which is not the expected JsonError.
    const auto replaced = [&](std::string_view from, std::string_view to) {
        std::string t = noCutoff;
        t.replace(t.find(from), from.size(), to);
        return t;
    };
    // In turn: an unknown enum value, a tier name in the wrong case, a missing required field and
    // a malformed id. Each must be refused, not replaced by a default.
    EXPECT_THROW(base::fromJsonText<QualityProfileConfig>(replaced(R"("larger")", R"("biggest")")), base::JsonError);
    EXPECT_THROW(base::fromJsonText<QualityProfileConfig>(replaced(R"("webDL1080p")", R"("webdl1080p")")),
                 base::JsonError);
    EXPECT_THROW(base::fromJsonText<QualityProfileConfig>(replaced(R"("upgradeAllowed":true,)", "")), base::JsonError);
    EXPECT_THROW(base::fromJsonText<QualityProfileConfig>(replaced("70656C6C-0001", "not-a-uuid")), base::JsonError);
}

}  // namespace
}  // namespace pellora::core
