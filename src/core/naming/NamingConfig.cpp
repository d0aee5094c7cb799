/*
 * Moves the naming settings to and from JSON, chooses the template for a file, and turns quality
 * tiers and picture sizes into labels and resolution classes. readJson and writeJson use the same
 * keys and the same raw enumeration texts, so a setting added to one belongs in the other. The
 * functions keep no state between calls, and the returned labels are views of string literals.
 */
#include "core/naming/NamingConfig.hpp"

#include <algorithm>
#include <array>
#include <cstdint>

#include "core/naming/NamingContext.hpp"

namespace pellora::core {
namespace {

// The failure is raised on the member's reader, not on the parent's. Dereferencing the value
// afterwards relies on fail not returning.
template <class E>
E readEnum(const base::JsonReader& in, std::string_view key) {
    const base::JsonReader member = in.member(key);
    const auto value = base::fromRawValue<E>(member.readString());
    if (!value) member.fail("is not a known choice");
    return *value;
}

}  // namespace

std::string_view example(MultiEpisodeStyle style) {
    switch (style) {
        case MultiEpisodeStyle::prefixedRange:
            return "S01E01-E03";
        case MultiEpisodeStyle::range:
            return "S01E01-03";
        case MultiEpisodeStyle::repeated:
            return "S01E01E02E03";
        case MultiEpisodeStyle::extend:
            return "S01E01-02-03";
        case MultiEpisodeStyle::duplicate:
            return "S01E01.S01E02.S01E03";
    }
    // Reached only by a value outside the enumeration, since each named style returns above.
    return {};
}

// The reference points into this configuration and must not outlive it. The kind is tested first,
// so a movie's series type plays no part.
const std::string& NamingConfig::templateFor(const NamingContext& context) const {
    if (context.kind == NamingContext::Kind::movie) return movieTemplate;
    switch (context.seriesType) {
        case SeriesType::standard:
            return episodeTemplate;
        case SeriesType::daily:
            // Without an air date the air-date token would render as nothing, so the numbered
            // episode template is used instead.
            return context.airDate ? dailyTemplate : episodeTemplate;
        case SeriesType::anime:
            return context.absoluteEpisodes.empty() ? episodeTemplate : animeTemplate;
    }
    return episodeTemplate;
}

// The fields are filled one by one, so when a later key fails the earlier ones have already been
// replaced.
void readJson(const base::JsonReader& in, NamingConfig& out) {
    if (!in.isObject()) in.fail("is not an object");
    out.movieTemplate = in.required<std::string>("movieTemplate");
    out.episodeTemplate = in.required<std::string>("episodeTemplate");
    out.dailyTemplate = in.required<std::string>("dailyTemplate");
    out.animeTemplate = in.required<std::string>("animeTemplate");
    out.multiEpisodeStyle = readEnum<MultiEpisodeStyle>(in, "multiEpisodeStyle");
    out.colon = readEnum<ColonReplacement>(in, "colon");
    out.characters = readEnum<CharacterPolicy>(in, "characters");
    // Clears a value left in out from before, so that a missing key means "keep spaces"; writeJson
    // leaves the key out in that same case.
    out.spaces.reset();
    if (in.hasMember("spaces")) out.spaces = readEnum<SpaceReplacement>(in, "spaces");
    out.maxComponentBytes = in.required<std::int64_t>("maxComponentBytes");
}

void writeJson(base::JsonWriter& out, const NamingConfig& value) {
    out.beginObject();
    out.member("movieTemplate", value.movieTemplate);
    out.member("episodeTemplate", value.episodeTemplate);
    out.member("dailyTemplate", value.dailyTemplate);
    out.member("animeTemplate", value.animeTemplate);
    out.member("multiEpisodeStyle", base::rawValue(value.multiEpisodeStyle));
    out.member("colon", base::rawValue(value.colon));
    out.member("characters", base::rawValue(value.characters));
    if (value.spaces) out.member("spaces", base::rawValue(*value.spaces));
    out.member("maxComponentBytes", value.maxComponentBytes);
}

std::string_view fileLabel(QualityTier tier) {
    // Indexed by the tier's numeric value, so the order must follow QualityTier and a new tier
    // needs its label at the same place.
    static constexpr std::array<std::string_view, 20> labels{
        "Unknown",     "Pre-release", "SDTV",         "DVD",         "WEBRip-480p",  "WEBDL-480p",  "HDTV-720p",
        "WEBRip-720p", "WEBDL-720p",  "Bluray-720p",  "HDTV-1080p",  "WEBRip-1080p", "WEBDL-1080p", "Bluray-1080p",
        "Remux-1080p", "HDTV-2160p",  "WEBRip-2160p", "WEBDL-2160p", "Bluray-2160p", "Remux-2160p"};
    return labels[static_cast<std::size_t>(tier)];
}

std::string_view sourceLabel(QualityTier tier) {
    const std::string_view label = fileLabel(tier);
    // A label without "-" is returned whole, because find then gives npos: "DVD" stays "DVD".
    return label.substr(0, label.find('-'));
}

std::optional<Resolution> closestResolution(std::int64_t width, std::int64_t height) {
    if (width <= 0 || height <= 0) return std::nullopt;
    // Huge sizes from a broken probe must not overflow the 16:9 arithmetic.
    const std::int64_t wideHeight = width > INT64_MAX / 9 ? INT64_MAX / 16 : width * 9 / 16;
    // Taking the larger height keeps cropped pictures in their class: 1920x800 counts as 1920 * 9
    // / 16 = 1080 and gives p1080, while 720x576 keeps 576 over 405 and gives p576.
    const std::int64_t h = std::max(height, wideHeight);
    if (h >= 1800) return Resolution::p2160;
    if (h >= 900) return Resolution::p1080;
    if (h >= 620) return Resolution::p720;
    if (h >= 530) return Resolution::p576;
    return Resolution::p480;
}

}  // namespace pellora::core
