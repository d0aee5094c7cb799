/*
 * Exercises the form in which custom formats and quality profiles are exchanged. Exporting keys
 * each profile's scores by format name instead of id, encoding and decoding carry the bundle as
 * JSON text, and materialize builds formats and profiles with new ids and links the names to them.
 * Decoding throws on malformed input, whereas materialize reports doubtful content as warnings
 * beside its result.
 */
#include "core/decisions/FormatBundle.hpp"

#include <gtest/gtest.h>

#include "core/decisions/BuiltInFormats.hpp"
#include "core/decisions/QualityProfilePresets.hpp"

namespace pellora::core {
namespace {

using T = SpecificationType;

TEST(FormatBundle, ExportThenImportRelinksScoresToNewIds) {
    const auto& formats = BuiltInFormats::all();
    const auto bundle = FormatBundle::exportBundle("Mine", formats, QualityProfilePresets::all());
    EXPECT_EQ(bundle.schemaVersion, 1);
    ASSERT_EQ(bundle.profiles.size(), 5u);
    // A bundled profile lists its allowed tiers rather than groups. Index 4 is Remux, whose two
    // allowed groups come out as two tiers.
    EXPECT_EQ(bundle.profiles[4].allowed, (std::vector<QualityTier>{QualityTier::remux1080p, QualityTier::remux2160p}));
    // Scores are keyed by name because the ids change on import, which would leave an id key
    // pointing at nothing.
    EXPECT_EQ(bundle.profiles[3].formatScores.at("Hardcoded subs"), -50);

    const auto decoded = FormatBundle::decode(bundle.encoded());
    EXPECT_EQ(decoded, bundle);

    const auto imported = decoded.materialize();
    // The streamed front() is evaluated only when the assertion fails, so it never runs on an
    // empty list.
    EXPECT_TRUE(imported.warnings.empty()) << imported.warnings.front();
    ASSERT_EQ(imported.formats.size(), formats.size());
    for (std::size_t i = 0; i < formats.size(); ++i) {
        EXPECT_NE(imported.formats[i].id, formats[i].id);
        EXPECT_EQ(imported.formats[i].name, formats[i].name);
        EXPECT_EQ(imported.formats[i].specifications, formats[i].specifications);
    }
    const auto& anime = imported.profiles[3];
    EXPECT_NE(anime.id, QualityProfilePresets::anime().id);
    // The groups are rebuilt from the tier list and have to equal the preset's own.
    EXPECT_EQ(anime.groups, QualityProfilePresets::anime().groups);
    EXPECT_EQ(anime.score(imported.formats[8].id), -50);  // Hardcoded subs, by its new id
    // The built-in id is unknown to the imported profile, so it scores 0. Only the new id carries
    // the -50.
    EXPECT_EQ(anime.score(BuiltInFormats::hardcodedSubs().id), 0);
    // Equal sizes show that no score was lost while names were linked to ids.
    EXPECT_EQ(anime.formatScores.size(), QualityProfilePresets::anime().formatScores.size());
}

TEST(FormatBundle, EncodesIndentedWithSortedKeys) {
    FormatBundle bundle;
    bundle.name = "B";
    bundle.formats = {CustomFormatConfig{*base::Uuid::parse("6F9619FF-8B86-D011-B42D-00C04FC964FF"),
                                         "F",
                                         {FormatSpecification("", T::size, "", 1.0, std::nullopt)}}};
    bundle.profiles = {
        FormatBundle::Profile{.name = "P", .cutoff = QualityTier::webDL1080p, .formatScores = {{"F", 3}}}};
    const std::string text = bundle.encoded();
    EXPECT_NE(text.find("\n  \"formats\": ["), std::string::npos) << text;
    // The search includes the value "B" because the format inside the bundle has a "name" key too,
    // and it comes earlier in the text.
    EXPECT_LT(text.find("\"formats\""), text.find("\"name\": \"B\""));
    EXPECT_LT(text.find("\"name\": \"B\""), text.find("\"profiles\""));
    EXPECT_LT(text.find("\"profiles\""), text.find("\"schemaVersion\": 1"));
    EXPECT_NE(text.find("\"cutoff\": \"webDL1080p\""), std::string::npos);
    EXPECT_EQ(FormatBundle::decode(text), bundle);
}

TEST(FormatBundle, ImportWarnsAndStillReturnsEverything) {
    const auto bundle = FormatBundle::decode(R"({"schemaVersion": 2, "name": "X",
        "formats": [{"name": "Empty"}, {"name": "Twice", "specifications": [{"type": "releaseTitle", "value": ""}]},
                    {"name": "Twice", "specifications": [{"type": "source", "value": "web"}]}],
        "profiles": [{"name": "Bare"}, {"name": "P", "allowed": ["webDL1080p"], "formatScores": {"Twice": 5, "Nope": 1}}]})");
    const auto imported = bundle.materialize();
    // Format warnings come before profile warnings. The second message quotes the name derived
    // from type and value, which ends after the colon because the value is empty. Schema version 2
    // causes no warning.
    EXPECT_EQ(imported.warnings, (std::vector<std::string>{"Format \"Empty\" has no specifications and never matches",
                                                           "Twice: Invalid pattern in \"releaseTitle: \"",
                                                           "Profile \"P\" scores unknown format \"Nope\""}));
    ASSERT_EQ(imported.formats.size(), 3u);
    ASSERT_EQ(imported.profiles.size(), 2u);
    // A profile with only a name still gets the full ladder of 16 groups, none of them allowed,
    // and no cutoff.
    const auto& bare = imported.profiles[0];
    EXPECT_EQ(bare.groups.size(), 16u);
    for (const auto& group : bare.groups) EXPECT_FALSE(group.allowed);
    EXPECT_FALSE(bare.cutoff);
    EXPECT_TRUE(bare.upgradeAllowed);
    EXPECT_EQ(bare.minFormatScore, 0);
    EXPECT_EQ(bare.minFormatScoreIncrement, 1);
    EXPECT_EQ(bare.sizePreference, SizePreference::nearPreferred);
    const auto& p = imported.profiles[1];
    // Two formats are called Twice, and the score goes to the first of them, at index 1. The score
    // for Nope is dropped after its warning.
    EXPECT_EQ(p.formatScores, (std::map<std::string, std::int64_t>{{imported.formats[1].id.upperText(), 5}}));
    // The tier webDL1080p belongs to group 9, so allowing the tier allows that group.
    EXPECT_TRUE(p.groups[9].allowed);
}

TEST(FormatBundle, DecodingNeedsTheFourMembers) {
    // The four top-level members have no defaults. A profile also needs a name, and its tiers have
    // to be known words, so 4k fails.
    for (const char* text :
         {R"({"name": "X", "formats": [], "profiles": []})", R"({"schemaVersion": 1, "formats": [], "profiles": []})",
          R"({"schemaVersion": 1, "name": "X", "profiles": []})",
          R"({"schemaVersion": 1, "name": "X", "formats": [], "profiles": [{"allowed": []}]})",
          R"({"schemaVersion": 1, "name": "X", "formats": [], "profiles": [{"name": "P", "allowed": ["4k"]}]})",
          "not json"}) {
        EXPECT_THROW(FormatBundle::decode(text), base::JsonError) << text;
    }
    const auto bundle =
        FormatBundle::decode(R"({"schemaVersion": 1, "name": "X", "formats": [{"name": "NoId"}], "profiles": []})");
    // A format without an id is accepted and given one.
    EXPECT_FALSE(bundle.formats[0].id.isNil());
}

}  // namespace
}  // namespace pellora::core
