/*
 * Holds a film at two sizes, a light list item and a full record that nests the shared records by
 * value. Recommendations are kept as summaries, so a full record never contains another full one,
 * though copying it still copies every list inside. The trailers are filtered from the stored
 * videos, and the release-date methods work from the map of regions, a single region falling back
 * on the worldwide dates. Since results are not stored, a change to a member shows at the next
 * call.
 */
#pragma once
// Films in the metadata model: `MovieSummary` as a list item, `MovieDetails` as the full record
// with its derived trailers and release dates. Plain values; any thread. Derived members are
// computed on every call.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "base/Date.hpp"
#include "core/metadata/ImagePath.hpp"
#include "core/metadata/MetadataFields.hpp"
#include "core/metadata/MetadataRecords.hpp"

namespace pellora::core {

// Only the id, the title and the list of genre ids are always there; the other members may be
// absent and must be tested before use.
struct MovieSummary {
    std::int64_t id = 0;
    std::string title;
    std::optional<std::string> originalTitle;
    std::optional<std::string> overview;
    std::optional<ImagePath> posterPath;
    std::optional<ImagePath> backdropPath;
    std::optional<base::Date> releaseDate;
    // Independent of voteCount: either can be present without the other, and an absent average is
    // not the same as an average of 0.
    std::optional<double> voteAverage;
    std::optional<std::int64_t> voteCount;
    std::optional<double> popularity;
    std::vector<std::int64_t> genreIDs;
    std::optional<std::string> originalLanguage;

    static constexpr auto metadataFields() {
        using M = MovieSummary;
        // The strings are separate from the C++ names, so renaming a member does not change its
        // string. All twelve members are listed.
        return std::tuple{field("id", &M::id),
                          field("title", &M::title),
                          field("originalTitle", &M::originalTitle),
                          field("overview", &M::overview),
                          field("posterPath", &M::posterPath),
                          field("backdropPath", &M::backdropPath),
                          field("releaseDate", &M::releaseDate),
                          field("voteAverage", &M::voteAverage),
                          field("voteCount", &M::voteCount),
                          field("popularity", &M::popularity),
                          field("genreIDs", &M::genreIDs),
                          field("originalLanguage", &M::originalLanguage)};
    }
};

// Not derived from MovieSummary: the members they share are declared in both, so a change to one
// of those has to be made twice.
struct MovieDetails {
    std::int64_t id = 0;
    std::string title;
    std::optional<std::string> originalTitle;
    // A missing tagline is an empty optional, so a test for presence is enough. Code that fills
    // the record must turn empty text into no value to keep this true.
    std::optional<std::string> tagline;  // never empty
    std::optional<std::string> overview;
    std::optional<std::string> status;
    std::optional<std::int64_t> runtime;  // minutes, above 0
    std::optional<ImagePath> posterPath;
    std::optional<ImagePath> backdropPath;
    // One date without a region, stored apart from the map below. Nothing here keeps the two in
    // step.
    std::optional<base::Date> releaseDate;
    std::optional<double> voteAverage;
    std::optional<std::int64_t> voteCount;
    std::optional<double> popularity;
    std::optional<std::string> originalLanguage;
    std::optional<std::string> homepage;
    std::vector<Genre> genres;
    std::vector<Company> productionCompanies;
    std::optional<CollectionRef> collection;
    ExternalIDs externalIDs;
    Credits credits;
    std::vector<Video> videos;
    WatchProviders watchProviders;
    std::vector<MovieSummary> recommendations;
    // As an example of the lookup, take a region with its own theatrical date and no digital one:
    // releaseDates gives that theatrical date together with the earliest digital date of any
    // region. If the region has no certification, none is borrowed from elsewhere.
    std::map<std::string, ReleaseDates> releaseDatesByRegion;  // upper-case region codes

    // Returns a reference into this record, so it must not be kept beyond the record's life, nor
    // taken from a temporary.
    const std::optional<std::string>& imdbID() const noexcept { return externalIDs.imdbID; }
    // Builds a new list of copies on each call, so keep the result when looping over it: calling
    // this separately for begin and end would give iterators of two different lists.
    std::vector<Video> trailers() const { return trailersOf(videos); }
    // The earliest date of each kind across all regions, without a certification.
    ReleaseDates worldwideReleaseDates() const;
    // The region's own dates (looked up upper-cased), each missing one filled from the worldwide
    // dates; the certification is the region's only.
    ReleaseDates releaseDates(std::string_view region) const;

    static constexpr auto metadataFields() {
        using M = MovieDetails;
        return std::tuple{field("id", &M::id),
                          field("title", &M::title),
                          field("originalTitle", &M::originalTitle),
                          field("tagline", &M::tagline),
                          field("overview", &M::overview),
                          field("status", &M::status),
                          field("runtime", &M::runtime),
                          field("posterPath", &M::posterPath),
                          field("backdropPath", &M::backdropPath),
                          field("releaseDate", &M::releaseDate),
                          field("voteAverage", &M::voteAverage),
                          field("voteCount", &M::voteCount),
                          field("popularity", &M::popularity),
                          field("originalLanguage", &M::originalLanguage),
                          field("homepage", &M::homepage),
                          field("genres", &M::genres),
                          field("productionCompanies", &M::productionCompanies),
                          field("collection", &M::collection),
                          field("externalIDs", &M::externalIDs),
                          field("credits", &M::credits),
                          field("videos", &M::videos),
                          field("watchProviders", &M::watchProviders),
                          field("recommendations", &M::recommendations),
                          field("releaseDatesByRegion", &M::releaseDatesByRegion)};
    }
};

}  // namespace pellora::core
