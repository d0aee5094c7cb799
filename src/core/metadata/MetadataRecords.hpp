/*
 * Defines the plain building blocks that the film and series records are assembled from, and that
 * the answer pages wrap. Each struct lists its data members a second time in metadataFields, and
 * that table is what comparing, hashing and JSON work from, so a member added to the struct but
 * not to the table takes no part in them. An absent value is an empty optional, an empty string or
 * an empty list, depending on the member's type. The two region-keyed lookups built on these
 * records expect upper-case region codes as map keys, which whoever fills the maps must supply.
 */
#pragma once
// The small records that the movie, series and person records share: a page of results, genres,
// external ids, cast and crew, videos, watch providers by region, companies, a collection reference
// and one region's release dates. Plain values; any thread. Their equality, hashing and JSON form
// come from their field tables (MetadataFields.hpp).

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "base/Date.hpp"
#include "base/Url.hpp"
#include "core/metadata/ImagePath.hpp"
#include "core/metadata/MetadataFields.hpp"

namespace pellora::core {

// The hosts of a video's watch page and of the catalogue's web site.
inline constexpr std::string_view kYouTubeWatchPrefix = "https://www.youtube.com/watch?v=";
// Has no trailing slash, so a path appended to it must start with one. The watch prefix above ends
// in "v=" instead, so a video key can follow it directly.
inline constexpr std::string_view kTMDBWebsite = "https://www.themoviedb.org";

// One page of a paged answer.
template <class T>
struct Page {
    // Counted from 1, so a default page is page 1 of 1, with nothing after it.
    std::int64_t page = 1;
    std::int64_t totalPages = 1;
    std::int64_t totalResults = 0;
    std::vector<T> results;

    // `totalResults` absent: the number of results.
    static Page make(std::int64_t page, std::int64_t totalPages, std::optional<std::int64_t> totalResults,
                     std::vector<T> results) {
        // The size has to be read here, before the next line moves the list away. The fallback
        // counts this page alone: with no total given, 20 results on page 1 of 5 give a total of
        // 20, not 100.
        const auto total = totalResults.value_or(static_cast<std::int64_t>(results.size()));
        // Filled by position, so the order of these values must follow the order in which the
        // members are declared. The first three share one type, and a swap would still compile.
        return Page{page, totalPages, total, std::move(results)};
    }

    // Compares the page numbers only and ignores the results: page 2 of 5 has more even with an
    // empty list, while page 5 of 5, or any page when totalPages is 0, has not.
    bool hasMore() const noexcept { return page < totalPages; }

    // A page has a JSON form but declares itself without a hash. The other records here carry no
    // such constant.
    static constexpr MetadataCapabilities kMetadataCapabilities{.json = true, .hash = false};
    static constexpr auto metadataFields() {
        return std::tuple{field("page", &Page::page), field("totalPages", &Page::totalPages),
                          field("totalResults", &Page::totalResults), field("results", &Page::results)};
    }
};

// The details records hold genres in this form, with the name, while the movie and series
// summaries hold bare ids.
struct Genre {
    std::int64_t id = 0;
    std::string name;

    static constexpr auto metadataFields() { return std::tuple{field("id", &Genre::id), field("name", &Genre::name)}; }
};

// Each identifier can be absent independently of the others. The IMDb one is text because such ids
// have a letter prefix and leading zeros, which an integer would lose.
struct ExternalIDs {
    std::optional<std::string> imdbID;
    std::optional<std::int64_t> tvdbID;
    std::optional<std::int64_t> tmdbID;

    static constexpr auto metadataFields() {
        return std::tuple{field("imdbID", &ExternalIDs::imdbID), field("tvdbID", &ExternalIDs::tvdbID),
                          field("tmdbID", &ExternalIDs::tmdbID)};
    }
};

struct CastMember {
    std::int64_t id = 0;
    std::string name;
    std::optional<std::string> character;
    std::optional<ImagePath> profilePath;
    // Absent is distinct from 0, so a sort on this member must decide where entries without it go.
    std::optional<std::int64_t> order;

    static constexpr auto metadataFields() {
        return std::tuple{field("id", &CastMember::id), field("name", &CastMember::name),
                          field("character", &CastMember::character), field("profilePath", &CastMember::profilePath),
                          field("order", &CastMember::order)};
    }
};

// Holds a single job, so a person who both writes and directs needs two entries with the same id.
// The id alone is therefore no unique key within a crew list.
struct CrewMember {
    std::int64_t id = 0;
    std::string name;
    std::optional<std::string> job;
    std::optional<std::string> department;
    std::optional<ImagePath> profilePath;

    static constexpr auto metadataFields() {
        return std::tuple{field("id", &CrewMember::id), field("name", &CrewMember::name),
                          field("job", &CrewMember::job), field("department", &CrewMember::department),
                          field("profilePath", &CrewMember::profilePath)};
    }
};

struct Credits {
    std::vector<CastMember> cast;
    std::vector<CrewMember> crew;

    // A factory for a value with both lists empty, not a test: calling empty() on an existing
    // Credits returns a new blank one and says nothing about that object. To test, ask cast and
    // crew themselves.
    static Credits empty() { return {}; }

    static constexpr auto metadataFields() {
        return std::tuple{field("cast", &Credits::cast), field("crew", &Credits::crew)};
    }
};

// The text members are plain strings, so a missing value can only show as an empty one. The
// comparisons on type and site are case-sensitive: "trailer" or "Teaser" is no trailer. The
// official flag plays no part in isTrailer, so an unofficial video of type "Trailer" counts as
// well.
struct Video {
    std::string id;
    std::string key;
    std::string name;
    std::string site;
    std::string type;
    bool official = false;
    std::optional<base::Date> publishedAt;

    // `type` is exactly "Trailer".
    bool isTrailer() const noexcept { return type == "Trailer"; }
    // The video site's watch page when `site` is exactly "YouTube".
    std::optional<base::Url> youtubeURL() const;
    // The watch page, else the video's page on the catalogue's web site.
    std::optional<base::Url> externalURL() const;

    static constexpr auto metadataFields() {
        return std::tuple{field("id", &Video::id),
                          field("key", &Video::key),
                          field("name", &Video::name),
                          field("site", &Video::site),
                          field("type", &Video::type),
                          field("official", &Video::official),
                          field("publishedAt", &Video::publishedAt)};
    }
};

// The videos whose type is exactly "Trailer", in their order.
std::vector<Video> trailersOf(const std::vector<Video>& videos);

struct WatchProvider {
    std::int64_t id = 0;
    std::string name;
    std::optional<ImagePath> logoPath;
    std::optional<std::int64_t> displayPriority;

    static constexpr auto metadataFields() {
        return std::tuple{field("id", &WatchProvider::id), field("name", &WatchProvider::name),
                          field("logoPath", &WatchProvider::logoPath),
                          field("displayPriority", &WatchProvider::displayPriority)};
    }
};

// One list for each kind of offer. A provider that both rents and sells a title belongs in two of
// them, so joining the lists can give the same id twice.
struct RegionProviders {
    std::optional<base::Url> link;
    std::vector<WatchProvider> flatrate;
    std::vector<WatchProvider> rent;
    std::vector<WatchProvider> buy;
    std::vector<WatchProvider> ads;
    std::vector<WatchProvider> free;

    static constexpr auto metadataFields() {
        return std::tuple{field("link", &RegionProviders::link), field("flatrate", &RegionProviders::flatrate),
                          field("rent", &RegionProviders::rent), field("buy", &RegionProviders::buy),
                          field("ads", &RegionProviders::ads),   field("free", &RegionProviders::free)};
    }
};

struct WatchProviders {
    // A lower-case key would never be found: providers("us") looks for "US". The map is sorted by
    // code, so walking it gives the same order whatever the order of insertion.
    std::map<std::string, RegionProviders> byRegion;  // keys in upper case

    static WatchProviders empty() { return {}; }
    // The entry of the region code upper-cased.
    std::optional<RegionProviders> providers(std::string_view region) const;

    static constexpr auto metadataFields() { return std::tuple{field("byRegion", &WatchProviders::byRegion)}; }
};

// Has the same members as Network in the series records but is a separate type, so the two cannot
// be passed for one another.
struct Company {
    std::int64_t id = 0;
    std::string name;
    std::optional<ImagePath> logoPath;
    std::optional<std::string> originCountry;

    static constexpr auto metadataFields() {
        return std::tuple{field("id", &Company::id), field("name", &Company::name),
                          field("logoPath", &Company::logoPath), field("originCountry", &Company::originCountry)};
    }
};

// Names the collection a film belongs to without listing its films; CollectionDetails carries
// those.
struct CollectionRef {
    std::int64_t id = 0;
    std::string name;
    std::optional<ImagePath> posterPath;
    std::optional<ImagePath> backdropPath;

    static constexpr auto metadataFields() {
        return std::tuple{field("id", &CollectionRef::id), field("name", &CollectionRef::name),
                          field("posterPath", &CollectionRef::posterPath),
                          field("backdropPath", &CollectionRef::backdropPath)};
    }
};

// A title's release dates in one region: the earliest of each kind, and the age rating.
struct ReleaseDates {
    // The record does not say which region it describes; that is the key it is stored under. The
    // same type also serves for dates merged across regions, where the certification is left out
    // because a rating belongs to one region.
    std::optional<base::Date> premiere;
    std::optional<base::Date> theatrical;
    std::optional<base::Date> digital;
    std::optional<base::Date> physical;
    std::optional<base::Date> tv;
    std::optional<std::string> certification;

    static ReleaseDates empty() { return {}; }

    static constexpr auto metadataFields() {
        return std::tuple{field("premiere", &ReleaseDates::premiere),
                          field("theatrical", &ReleaseDates::theatrical),
                          field("digital", &ReleaseDates::digital),
                          field("physical", &ReleaseDates::physical),
                          field("tv", &ReleaseDates::tv),
                          field("certification", &ReleaseDates::certification)};
    }
};

}  // namespace pellora::core
