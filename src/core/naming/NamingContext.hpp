#pragma once
// Every value a naming template may use for one imported file: title, numbering, episode titles, the
// parsed name and the probed media. A plain value built by the importer, one per file.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/library/MediaFile.hpp"
#include "core/library/SeriesType.hpp"
#include "core/release/ParsedRelease.hpp"
#include "core/release/QualityTier.hpp"

namespace pellora::core {

struct NamingContext {
    enum class Kind { movie, episode };

    Kind kind = Kind::movie;
    std::string title;
    std::optional<std::int64_t> year;
    SeriesType seriesType = SeriesType::standard;
    std::optional<std::int64_t> season;
    std::vector<std::int64_t> episodes;          // ascending
    std::vector<std::int64_t> absoluteEpisodes;  // ascending
    std::optional<AirDate> airDate;
    std::vector<std::string> episodeTitles;  // in episode order
    ParsedRelease parsed;
    std::optional<MediaInfo> media;
    std::string originalFilename;  // the source file's name with its extension
    std::string ext;               // lower case, without the dot

    NamingContext() = default;
    // Sorts the episode lists (duplicates kept) and lower-cases the extension.
    NamingContext(Kind kind, std::string title, std::optional<std::int64_t> year, SeriesType seriesType,
                  std::optional<std::int64_t> season, std::vector<std::int64_t> episodes,
                  std::vector<std::int64_t> absoluteEpisodes, std::optional<AirDate> airDate,
                  std::vector<std::string> episodeTitles, ParsedRelease parsed, std::optional<MediaInfo> media,
                  std::string originalFilename, std::string ext);

    // The parsed release, its missing resolution completed from the media's picture size.
    ParsedRelease effectiveParsed() const;
    QualityTier tier() const;

    friend bool operator==(const NamingContext&, const NamingContext&) = default;
};

}  // namespace pellora::core
