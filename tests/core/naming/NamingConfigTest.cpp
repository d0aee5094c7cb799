/*
 * Pins down how naming settings are stored, read back and used to pick a template. Settings go out
 * to JSON text and must come back equal, while text with a wrong key or value is refused with an
 * exception instead of being partly read. The remaining tests cover the lookups that rendering
 * relies on: raw enum values, labels, the resolution for a frame size, and the template for a
 * context. The last one builds a context through its full constructor to check that its input is
 * put in order there.
 */
#include "core/naming/NamingConfig.hpp"

#include <gtest/gtest.h>

#include "base/Json.hpp"
#include "core/naming/NamingContext.hpp"

namespace pellora::core {
namespace {

TEST(NamingConfig, DefaultsAndStoredForm) {
    const NamingConfig config = NamingConfig::defaults();
    EXPECT_EQ(config.movieTemplate, "{Movie Title} ({Year})/{Movie Title} ({Year}) [{Quality Full}].{ext}");
    EXPECT_EQ(config.multiEpisodeStyle, MultiEpisodeStyle::prefixedRange);
    EXPECT_EQ(config.colon, ColonReplacement::smart);
    EXPECT_EQ(config.characters, CharacterPolicy::macOS);
    EXPECT_EQ(config.spaces, std::nullopt);
    EXPECT_EQ(config.maxComponentBytes, 255);

    // Stored text uses raw values, not enumerator names: underscore is written as "_" and
    // deleteColon as "delete". Renaming an enumerator is harmless, but changing a raw value makes
    // stored settings unreadable.
    NamingConfig custom = config;
    custom.spaces = SpaceReplacement::underscore;
    custom.colon = ColonReplacement::deleteColon;
    const std::string text = base::toJsonText(custom);
    EXPECT_NE(text.find("\"spaces\":\"_\""), std::string::npos);
    EXPECT_NE(text.find("\"colon\":\"delete\""), std::string::npos);
    EXPECT_EQ(base::fromJsonText<NamingConfig>(text), custom);

    // An unset optional is left out of the text altogether, and a missing key reads back as unset,
    // so the round trip still compares equal.
    const std::string plain = base::toJsonText(config);
    EXPECT_EQ(plain.find("spaces"), std::string::npos);
    EXPECT_EQ(base::fromJsonText<NamingConfig>(plain), config);
}

TEST(NamingConfig, ReadingFailsAsAWhole) {
    // Swaps the first match in the default JSON. The searched text must occur there: otherwise
    // replace throws std::out_of_range, which the JsonError checks below would report as a
    // failure.
    auto json = [](std::string_view replace, std::string_view with) {
        std::string text = base::toJsonText(NamingConfig::defaults());
        text.replace(text.find(replace), replace.size(), with);
        return text;
    };
    EXPECT_EQ(base::fromJsonText<NamingConfig>(json("\"prefixedRange\"", "\"range\"")).multiEpisodeStyle,
              MultiEpisodeStyle::range);
    EXPECT_THROW(base::fromJsonText<NamingConfig>(json("\"prefixedRange\"", "\"ranged\"")), base::JsonError);
    EXPECT_THROW(base::fromJsonText<NamingConfig>(json("\"colon\"", "\"colour\"")), base::JsonError);
    EXPECT_THROW(base::fromJsonText<NamingConfig>(json("\"maxComponentBytes\":255", "\"maxComponentBytes\":\"x\"")),
                 base::JsonError);
}

TEST(NamingConfig, RawValuesAndLabels) {
    EXPECT_EQ(base::rawValue(SpaceReplacement::dot), ".");
    // Lookup goes by raw value, so "." is found while the enumerator's own name is not.
    EXPECT_EQ(base::fromRawValue<SpaceReplacement>("dot"), std::nullopt);
    EXPECT_EQ(base::fromRawValue<CharacterPolicy>("portable"), CharacterPolicy::portable);
    EXPECT_EQ(example(MultiEpisodeStyle::duplicate), "S01E01.S01E02.S01E03");
    EXPECT_EQ(fileLabel(QualityTier::webDL1080p), "WEBDL-1080p");
    EXPECT_EQ(sourceLabel(QualityTier::preRelease), "Pre");
    EXPECT_EQ(sourceLabel(QualityTier::unknown), "Unknown");
    EXPECT_EQ(sourceLabel(QualityTier::remux2160p), "Remux");
}

TEST(NamingConfig, ClosestResolution) {
    struct Case {
        std::int64_t width, height;
        std::optional<Resolution> expected;
    };
    // Width counts as well as height: 1920x800 is 1080p although 800 lines lie nearer to 720. At
    // equal width the height decides, as with 720x576 and 720x480. Small frames end at 480p, and a
    // zero or negative side gives no result. The huge width must not overflow the calculation.
    for (const Case& c : std::vector<Case>{{1920, 800, Resolution::p1080},
                                           {1280, 720, Resolution::p720},
                                           {720, 576, Resolution::p576},
                                           {720, 480, Resolution::p480},
                                           {640, 360, Resolution::p480},
                                           {3840, 1600, Resolution::p2160},
                                           {0, 1080, std::nullopt},
                                           {1920, -1, std::nullopt},
                                           {INT64_MAX, 1, Resolution::p2160}}) {
        EXPECT_EQ(closestResolution(c.width, c.height), c.expected) << c.width << "x" << c.height;
    }
}

NamingContext episodeContext(SeriesType type) {
    NamingContext c;
    c.kind = NamingContext::Kind::episode;
    c.seriesType = type;
    return c;
}

TEST(NamingConfig, TemplateChoice) {
    const NamingConfig config;
    NamingContext daily = episodeContext(SeriesType::daily);
    // Comparing addresses shows that templateFor returns a reference into the config, so the
    // config has to outlive the result. A daily series without an air date falls back to the
    // episode template.
    EXPECT_EQ(&config.templateFor(daily), &config.episodeTemplate);
    daily.airDate = AirDate{2024, 3, 7};
    EXPECT_EQ(&config.templateFor(daily), &config.dailyTemplate);
    NamingContext anime = episodeContext(SeriesType::anime);
    EXPECT_EQ(&config.templateFor(anime), &config.episodeTemplate);
    anime.absoluteEpisodes = {12};
    EXPECT_EQ(&config.templateFor(anime), &config.animeTemplate);
    // The kind is looked at before the series type: this context still has its absolute episode
    // number, yet gets the movie template.
    anime.kind = NamingContext::Kind::movie;
    EXPECT_EQ(&config.templateFor(anime), &config.movieTemplate);
}

TEST(NamingContext, SortsEpisodesAndCompletesResolutionFromMedia) {
    MediaInfo uhd;
    uhd.width = 3840;
    uhd.height = 2160;
    ParsedRelease named;
    named.resolution = Resolution::p720;
    named.source = Source::webDL;
    const NamingContext c(NamingContext::Kind::episode, "Show", 2020, SeriesType::standard, 1, {3, 1, 2, 1}, {9, 7},
                          std::nullopt, {}, named, uhd, "a.MKV", "MKV");
    // Episode numbers are sorted but duplicates are kept, so 3, 1, 2, 1 becomes 1, 1, 2, 3.
    EXPECT_EQ(c.episodes, (std::vector<std::int64_t>{1, 1, 2, 3}));
    EXPECT_EQ(c.absoluteEpisodes, (std::vector<std::int64_t>{7, 9}));
    EXPECT_EQ(c.ext, "mkv");
    // The resolution from the release name wins over the 3840x2160 media. The media size is
    // consulted once the name gives none, as below.
    EXPECT_EQ(c.effectiveParsed().resolution, Resolution::p720);

    NamingContext fromMedia = c;
    fromMedia.parsed.resolution.reset();
    fromMedia.media->width = 1920;
    fromMedia.media->height = 1080;
    EXPECT_EQ(fromMedia.effectiveParsed().resolution, Resolution::p1080);
    EXPECT_EQ(fromMedia.tier(), QualityTier::webDL1080p);
}

}  // namespace
}  // namespace pellora::core
