#pragma once
// Everything read from one release name or file path: title, year, numbering, technical vocabulary, group
// and kind. A plain value: copied, compared and hashed as a whole, and freely handed between threads.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/release/ReleaseVocabulary.hpp"

namespace pellora::core {

struct ParsedRelease {
    std::string input;  // the name, or the whole path, that was parsed
    std::string title;
    std::optional<std::int64_t> year;
    MediaKind kind = MediaKind::unknown;
    std::vector<std::int64_t> seasons;
    std::vector<std::int64_t> episodes;
    std::vector<std::int64_t> absoluteEpisodes;
    std::optional<AirDate> airDate;
    bool isSpecial = false;
    std::optional<Resolution> resolution;
    std::optional<Source> source;
    std::optional<VideoCodec> videoCodec;
    std::vector<HDRFormat> hdr;
    std::optional<std::int64_t> bitDepth;
    std::vector<AudioCodec> audioCodecs;
    std::optional<std::string> audioChannels;  // "5.1", "7.1.4"
    std::vector<Language> languages;
    std::optional<std::string> releaseGroup;
    std::optional<std::string> crc32;  // eight upper-case hexadecimal digits
    std::int64_t version = 1;          // 2 or more for a second or later revision
    std::vector<Edition> editions;
    std::optional<std::string> streamingService;  // "AMZN", "NF"
    std::optional<std::string> container;         // the lower-case file extension
    std::optional<std::string> episodeTitle;
    ReleaseFlags flags;
    std::vector<std::string> unparsedTokens;  // words after the title no rule consumed, as written

    // A season pack, several seasons, a whole series, or an anime batch of two or more absolute episodes.
    bool isPack() const;
    bool isProperOrRepack() const;
    // The title's comparison key (computed on every call).
    std::string normalizedTitle() const;

    // All fields equal; texts compare as Unicode text (canonically equivalent texts are equal), flags as a set.
    friend bool operator==(const ParsedRelease& a, const ParsedRelease& b);
};

}  // namespace pellora::core

template <>
struct std::hash<pellora::core::ParsedRelease> {
    std::size_t operator()(const pellora::core::ParsedRelease& r) const noexcept;
};
