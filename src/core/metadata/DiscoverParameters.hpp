#pragma once
// What callers hand the metadata client to shape a request: which trending list, the catalogue of
// an outside identifier, and a whole discover query. The raw texts are what goes on the wire.
// Plain values; any thread.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "base/Date.hpp"
#include "base/RawValue.hpp"
#include "core/metadata/MetadataFields.hpp"

namespace pellora::core {

enum class TrendingMedia { all, movie, tv };
enum class TrendingWindow { day, week };
enum class ExternalSource { imdb, tvdb };
enum class DiscoverSort {
    popularityDesc,
    popularityAsc,
    ratingDesc,
    releaseDateDesc,
    releaseDateAsc,
    firstAirDateDesc,
    firstAirDateAsc,
    revenueDesc,
};

}  // namespace pellora::core

namespace pellora::base {

template <>
struct RawValueNames<core::TrendingMedia> {
    static constexpr std::array<std::string_view, 3> names{"all", "movie", "tv"};
};
template <>
struct RawValueNames<core::TrendingWindow> {
    static constexpr std::array<std::string_view, 2> names{"day", "week"};
};
template <>
struct RawValueNames<core::ExternalSource> {
    static constexpr std::array<std::string_view, 2> names{"imdb_id", "tvdb_id"};
};
template <>
struct RawValueNames<core::DiscoverSort> {
    static constexpr std::array<std::string_view, 8> names{
        "popularity.desc",          "popularity.asc",      "vote_average.desc",  "primary_release_date.desc",
        "primary_release_date.asc", "first_air_date.desc", "first_air_date.asc", "revenue.desc"};
};

}  // namespace pellora::base

namespace pellora::core {

// One discover query; the same filter serves a movie and a series query. Equality covers all
// fourteen fields; it has no hash and no JSON form.
struct DiscoverFilter {
    std::vector<std::int64_t> genres;
    bool matchAllGenres = true;  // false: any one genre suffices
    std::vector<std::int64_t> excludedGenres;
    std::vector<std::int64_t> networks;  // series queries only
    std::vector<std::int64_t> companies;
    std::vector<std::int64_t> watchProviders;
    std::string watchRegion = "US";
    DiscoverSort sortBy = DiscoverSort::popularityDesc;
    std::optional<base::Date> releasedAfter;
    std::optional<base::Date> releasedBefore;
    std::optional<std::string> originalLanguage;
    std::optional<double> minVoteAverage;
    std::optional<std::int64_t> minVoteCount;
    std::int64_t page = 1;

    static constexpr MetadataCapabilities kMetadataCapabilities{.json = false, .hash = false};
    static constexpr auto metadataFields() {
        using D = DiscoverFilter;
        return std::tuple{field("genres", &D::genres),
                          field("matchAllGenres", &D::matchAllGenres),
                          field("excludedGenres", &D::excludedGenres),
                          field("networks", &D::networks),
                          field("companies", &D::companies),
                          field("watchProviders", &D::watchProviders),
                          field("watchRegion", &D::watchRegion),
                          field("sortBy", &D::sortBy),
                          field("releasedAfter", &D::releasedAfter),
                          field("releasedBefore", &D::releasedBefore),
                          field("originalLanguage", &D::originalLanguage),
                          field("minVoteAverage", &D::minVoteAverage),
                          field("minVoteCount", &D::minVoteCount),
                          field("page", &D::page)};
    }
};

}  // namespace pellora::core
