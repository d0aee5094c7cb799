/*
 * Maps the JSON answers of TMDB onto plain C++ structures and declares the two functions that do
 * the mapping. A caller picks a document type D and passes the body to decodeTMDBDocument;
 * D::documentFields() pairs converted keys with the members that receive their values. Where a
 * member is itself a document or a list of documents, that type brings its own field list, so one
 * movie body can fill credits, videos and a page of recommendations. Small documents come before
 * the larger ones that hold them by value, because std::optional needs a complete type. The using
 * lines near the end lift the documents into pellora::core, while the short aliases stay inside
 * tmdb_documents.
 */
#pragma once
// The documents into which the TMDB client reads the service's answers. Every field is optional
// (absent when the key is missing or null) and nothing is interpreted here: dates and image paths
// stay text. Each document declares its fields once (name after key conversion, member pointer);
// the one reader (`decodeTMDBDocument`) converts every key with camelCaseKey, ignores unknown
// keys, and fails the whole document, with the key path, on the first value of the wrong type.
// Plain values; any thread.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "core/metadata/MetadataFields.hpp"

namespace pellora::core {

namespace tmdb_documents {
// Test these for presence and for value separately. An optional used as a condition reports
// presence, so a Flag holding false still passes a plain if, and an Int holding 0 differs from an
// absent one. Dereferencing an absent value is undefined behaviour; use value_or or check first.
template <class T>
using Opt = std::optional<T>;
using Int = std::optional<std::int64_t>;
using Number = std::optional<double>;
using Text = std::optional<std::string>;
using Flag = std::optional<bool>;
// Separates an absent list from an empty one: a key with [] gives a present vector of size 0,
// while a missing key gives nullopt. Check for presence before taking the size or iterating.
template <class T>
using List = std::optional<std::vector<T>>;

// One record shape serves movies, series and people, so it carries alternative sets of members:
// title, originalTitle and releaseDate for a movie, name, originalName and firstAirDate for a
// series, name, profilePath and knownForDepartment for a person. The members that do not apply
// stay absent without failing the decoding. Code that needs a display name must therefore look at
// both title and name.
struct ResultDTO {
    Int id;
    // When this is absent, no other member states the kind of the record. The caller then has to
    // take the kind from the request it made or from the list that held the record, such as
    // FindDTO::tvResults.
    Text mediaType;
    Text title;
    Text originalTitle;
    Text name;
    Text originalName;
    Text overview;
    Text posterPath;
    Text backdropPath;
    Text profilePath;
    Text releaseDate;
    Text firstAirDate;
    Number voteAverage;
    Int voteCount;
    Number popularity;
    // Holds numbers without names; a name is found by matching the number against GenreDTO::id in
    // a GenresDTO. The details documents carry whole GenreDTO entries instead.
    List<std::int64_t> genreIds;
    // A list here, whereas CompanyDTO and NetworkDTO hold a single text under the same key. The
    // two declarations cannot be swapped, since the wrong shape would fail the decoding.
    List<std::string> originCountry;
    Text originalLanguage;
    Text knownForDepartment;

    // Being static, the list can be had from the type alone, and the member pointers are later
    // applied to whichever object is being filled. A member function body sees the whole class, so
    // the pointers may name members declared anywhere in it.
    static constexpr auto documentFields() {
        using D = ResultDTO;
        // A member declared above but left out of this tuple still compiles, and decoding then
        // leaves it nullopt, so a new field needs both edits. The text must be the key after
        // conversion: poster_path splits into poster and path and becomes posterPath, so an entry
        // spelled poster_path would match nothing.
        return std::tuple{field("id", &D::id),
                          field("mediaType", &D::mediaType),
                          field("title", &D::title),
                          field("originalTitle", &D::originalTitle),
                          field("name", &D::name),
                          field("originalName", &D::originalName),
                          field("overview", &D::overview),
                          field("posterPath", &D::posterPath),
                          field("backdropPath", &D::backdropPath),
                          field("profilePath", &D::profilePath),
                          field("releaseDate", &D::releaseDate),
                          field("firstAirDate", &D::firstAirDate),
                          field("voteAverage", &D::voteAverage),
                          field("voteCount", &D::voteCount),
                          field("popularity", &D::popularity),
                          field("genreIds", &D::genreIds),
                          field("originCountry", &D::originCountry),
                          field("originalLanguage", &D::originalLanguage),
                          field("knownForDepartment", &D::knownForDepartment)};
    }
};

// Wraps one page of a longer list. The size of results counts this page, while totalResults and
// totalPages describe the whole list, so the numbers normally differ once there is more than one
// page.
struct PageDTO {
    Int page;
    Int totalPages;
    Int totalResults;
    List<ResultDTO> results;

    static constexpr auto documentFields() {
        return std::tuple{field("page", &PageDTO::page), field("totalPages", &PageDTO::totalPages),
                          field("totalResults", &PageDTO::totalResults), field("results", &PageDTO::results)};
    }
};

// The key that held a record tells its kind: movie_results arrives as movieResults and tv_results
// as tvResults. Matches under other keys are dropped, because no member is declared for them.
struct FindDTO {
    List<ResultDTO> movieResults;
    List<ResultDTO> tvResults;

    static constexpr auto documentFields() {
        return std::tuple{field("movieResults", &FindDTO::movieResults), field("tvResults", &FindDTO::tvResults)};
    }
};

// The full collection with its films. MovieDetailsDTO::Collection is the shorter form found inside
// a movie and has neither overview nor parts; its id links the two.
struct CollectionDTO {
    Int id;
    Text name;
    Text overview;
    Text posterPath;
    Text backdropPath;
    // Reuses the general record, so the films carry title and releaseDate but none of the extra
    // members of MovieDetailsDTO, such as runtime.
    List<ResultDTO> parts;

    static constexpr auto documentFields() {
        using D = CollectionDTO;
        return std::tuple{field("id", &D::id),
                          field("name", &D::name),
                          field("overview", &D::overview),
                          field("posterPath", &D::posterPath),
                          field("backdropPath", &D::backdropPath),
                          field("parts", &D::parts)};
    }
};

struct ConfigurationDTO {
    // Supplies what turns an image path into an address: the base, then one size name, then the
    // path. The size must come from the list that fits the path, so a stillPath goes with
    // stillSizes and a logoPath with logoSizes.
    struct Images {
        Text secureBaseUrl;
        List<std::string> posterSizes;
        List<std::string> backdropSizes;
        List<std::string> profileSizes;
        List<std::string> stillSizes;
        List<std::string> logoSizes;

        static constexpr auto documentFields() {
            return std::tuple{
                field("secureBaseUrl", &Images::secureBaseUrl), field("posterSizes", &Images::posterSizes),
                field("backdropSizes", &Images::backdropSizes), field("profileSizes", &Images::profileSizes),
                field("stillSizes", &Images::stillSizes),       field("logoSizes", &Images::logoSizes)};
        }
    };
    // Needs two presence checks before use, one for the images object and one for the member
    // inside it, because either may be absent on its own.
    Opt<Images> images;

    // With a single argument, std::tuple{...} copies a std::tuple and unpacks a std::pair rather
    // than wrapping it. The one-entry lists here and below therefore depend on field returning
    // some other type.
    static constexpr auto documentFields() { return std::tuple{field("images", &ConfigurationDTO::images)}; }
};

struct GenreDTO {
    Int id;
    Text name;

    static constexpr auto documentFields() {
        return std::tuple{field("id", &GenreDTO::id), field("name", &GenreDTO::name)};
    }
};

// Serves as the lookup table for ResultDTO::genreIds. Entries may lack an id or a name, so check
// both before building a map from them.
struct GenresDTO {
    List<GenreDTO> genres;

    static constexpr auto documentFields() { return std::tuple{field("genres", &GenresDTO::genres)}; }
};

struct WatchProvidersDTO {
    // Shared by the regional lists below and by ProviderCatalogueDTO, so a change to a member here
    // affects the decoding of both documents.
    struct Provider {
        Int providerId;
        Text providerName;
        Text logoPath;
        Int displayPriority;

        static constexpr auto documentFields() {
            return std::tuple{field("providerId", &Provider::providerId),
                              field("providerName", &Provider::providerName), field("logoPath", &Provider::logoPath),
                              field("displayPriority", &Provider::displayPriority)};
        }
    };
    // Sorts providers by kind of offer. Nothing merges the five lists: a provider that both rents
    // and sells a title appears in rent and in buy, and a caller wanting distinct providers must
    // compare providerId.
    struct Region {
        Text link;
        List<Provider> flatrate;
        List<Provider> rent;
        List<Provider> buy;
        List<Provider> ads;
        List<Provider> free;

        static constexpr auto documentFields() {
            return std::tuple{field("link", &Region::link), field("flatrate", &Region::flatrate),
                              field("rent", &Region::rent), field("buy", &Region::buy),
                              field("ads", &Region::ads),   field("free", &Region::free)};
        }
    };
    // Here the keys of the JSON object become map keys instead of naming members, so regions need
    // no declaration. A key such as US has a single part and passes the key conversion unchanged.
    // Look regions up with find, as operator[] would insert an empty Region for an unknown one.
    Opt<std::map<std::string, Region>> results;

    static constexpr auto documentFields() { return std::tuple{field("results", &WatchProvidersDTO::results)}; }
};

struct ProviderCatalogueDTO {
    // A plain list, although WatchProvidersDTO uses the same key for an object keyed by region.
    // Decoding one answer as the other document would fail on the type of results.
    List<WatchProvidersDTO::Provider> results;

    static constexpr auto documentFields() { return std::tuple{field("results", &ProviderCatalogueDTO::results)}; }
};

struct PersonDTO {
    Int id;
    Text name;
    Text biography;
    Text birthday;
    // Absent both for a living person and when the date is not known, so absence alone does not
    // prove either.
    Text deathday;
    Text placeOfBirth;
    Text profilePath;
    Text knownForDepartment;
    Text homepage;
    Text imdbId;

    static constexpr auto documentFields() {
        using D = PersonDTO;
        return std::tuple{field("id", &D::id),
                          field("name", &D::name),
                          field("biography", &D::biography),
                          field("birthday", &D::birthday),
                          field("deathday", &D::deathday),
                          field("placeOfBirth", &D::placeOfBirth),
                          field("profilePath", &D::profilePath),
                          field("knownForDepartment", &D::knownForDepartment),
                          field("homepage", &D::homepage),
                          field("imdbId", &D::imdbId)};
    }
};

struct PersonCreditsDTO {
    // One type covers cast and crew entries, unlike CreditsDTO, which has a type for each. In a
    // cast entry expect job and department to be absent, in a crew entry character. As in
    // ResultDTO, movies use title and releaseDate, series name and firstAirDate.
    struct Item {
        Int id;
        Text mediaType;
        Text title;
        Text name;
        Text character;
        Text job;
        Text department;
        Text releaseDate;
        Text firstAirDate;
        Text posterPath;
        Text backdropPath;
        Number voteAverage;
        Int voteCount;
        Number popularity;
        // Concerns series credits; a movie credit leaves it absent, which is not the same as 0
        // episodes.
        Int episodeCount;
        Text overview;

        static constexpr auto documentFields() {
            return std::tuple{field("id", &Item::id),
                              field("mediaType", &Item::mediaType),
                              field("title", &Item::title),
                              field("name", &Item::name),
                              field("character", &Item::character),
                              field("job", &Item::job),
                              field("department", &Item::department),
                              field("releaseDate", &Item::releaseDate),
                              field("firstAirDate", &Item::firstAirDate),
                              field("posterPath", &Item::posterPath),
                              field("backdropPath", &Item::backdropPath),
                              field("voteAverage", &Item::voteAverage),
                              field("voteCount", &Item::voteCount),
                              field("popularity", &Item::popularity),
                              field("episodeCount", &Item::episodeCount),
                              field("overview", &Item::overview)};
        }
    };
    List<Item> cast;
    List<Item> crew;

    static constexpr auto documentFields() {
        return std::tuple{field("cast", &PersonCreditsDTO::cast), field("crew", &PersonCreditsDTO::crew)};
    }
};

// Serves both as a document of its own and as externalIds inside movie and series details. When
// nested, id may be absent, so take the id from the enclosing document.
struct ExternalIDsDTO {
    Int id;
    Text imdbId;
    // A number, while imdbId above is text because IMDb identifiers begin with letters.
    Int tvdbId;

    static constexpr auto documentFields() {
        return std::tuple{field("id", &ExternalIDsDTO::id), field("imdbId", &ExternalIDsDTO::imdbId),
                          field("tvdbId", &ExternalIDsDTO::tvdbId)};
    }
};

struct CreditsDTO {
    struct Cast {
        Int id;
        Text name;
        Text character;
        Text profilePath;
        // The billing position, where lower comes first. It is optional, so a sort needs a rule
        // for entries without it; comparing the optionals directly puts nullopt before every
        // number.
        Int order;

        static constexpr auto documentFields() {
            return std::tuple{field("id", &Cast::id), field("name", &Cast::name), field("character", &Cast::character),
                              field("profilePath", &Cast::profilePath), field("order", &Cast::order)};
        }
    };
    struct Crew {
        Int id;
        Text name;
        Text job;
        Text department;
        Text profilePath;

        static constexpr auto documentFields() {
            return std::tuple{field("id", &Crew::id), field("name", &Crew::name), field("job", &Crew::job),
                              field("department", &Crew::department), field("profilePath", &Crew::profilePath)};
        }
    };
    List<Cast> cast;
    List<Crew> crew;

    static constexpr auto documentFields() {
        return std::tuple{field("cast", &CreditsDTO::cast), field("crew", &CreditsDTO::crew)};
    }
};

struct VideosDTO {
    struct Item {
        // Text, unlike the numeric id of the other documents. Declaring it Int would make a single
        // video fail the whole details document that contains it.
        Text id;
        Text key;
        Text name;
        Text site;
        Text type;
        // Three states are possible; value_or(false) treats a video that says nothing as
        // unofficial.
        Flag official;
        Text publishedAt;

        static constexpr auto documentFields() {
            return std::tuple{field("id", &Item::id),
                              field("key", &Item::key),
                              field("name", &Item::name),
                              field("site", &Item::site),
                              field("type", &Item::type),
                              field("official", &Item::official),
                              field("publishedAt", &Item::publishedAt)};
        }
    };
    List<Item> results;

    static constexpr auto documentFields() { return std::tuple{field("results", &VideosDTO::results)}; }
};

struct ReleaseDatesDTO {
    struct Entry {
        // A numeric code here, although VideosDTO::Item and SeriesDetailsDTO hold text under the
        // same key.
        Int type;
        Text releaseDate;
        Text certification;

        static constexpr auto documentFields() {
            return std::tuple{field("type", &Entry::type), field("releaseDate", &Entry::releaseDate),
                              field("certification", &Entry::certification)};
        }
    };
    // Groups the releases of one region. Regions come as a list with the code inside each entry,
    // so finding one means a search, not the map lookup that WatchProvidersDTO offers.
    struct Region {
        // The digits have no upper case, so iso_3166_1 loses its underscores without gaining a
        // capital, and this odd spelling must be kept.
        Text iso31661;
        List<Entry> releaseDates;

        static constexpr auto documentFields() {
            return std::tuple{field("iso31661", &Region::iso31661), field("releaseDates", &Region::releaseDates)};
        }
    };
    List<Region> results;

    static constexpr auto documentFields() { return std::tuple{field("results", &ReleaseDatesDTO::results)}; }
};

struct CompanyDTO {
    Int id;
    Text name;
    Text logoPath;
    Text originCountry;

    static constexpr auto documentFields() {
        return std::tuple{field("id", &CompanyDTO::id), field("name", &CompanyDTO::name),
                          field("logoPath", &CompanyDTO::logoPath), field("originCountry", &CompanyDTO::originCountry)};
    }
};

// Used for the entries of a season and for the next and last episode of a series, so seasonNumber
// matters where no SeasonDTO surrounds it.
struct EpisodeDTO {
    Int id;
    Int seasonNumber;
    Int episodeNumber;
    Text name;
    Text overview;
    Text airDate;
    Int runtime;
    Text stillPath;
    Number voteAverage;

    static constexpr auto documentFields() {
        using D = EpisodeDTO;
        return std::tuple{field("id", &D::id),
                          field("seasonNumber", &D::seasonNumber),
                          field("episodeNumber", &D::episodeNumber),
                          field("name", &D::name),
                          field("overview", &D::overview),
                          field("airDate", &D::airDate),
                          field("runtime", &D::runtime),
                          field("stillPath", &D::stillPath),
                          field("voteAverage", &D::voteAverage)};
    }
};

// Covers both the short season entries in SeriesDetailsDTO and a season read on its own.
struct SeasonDTO {
    Int id;
    Int seasonNumber;
    Text name;
    Text overview;
    Text posterPath;
    Text airDate;
    // Independent of episodes: a count of 10 may stand beside an absent list, so neither can
    // replace the other without a check.
    Int episodeCount;
    List<EpisodeDTO> episodes;

    static constexpr auto documentFields() {
        using D = SeasonDTO;
        return std::tuple{field("id", &D::id),
                          field("seasonNumber", &D::seasonNumber),
                          field("name", &D::name),
                          field("overview", &D::overview),
                          field("posterPath", &D::posterPath),
                          field("airDate", &D::airDate),
                          field("episodeCount", &D::episodeCount),
                          field("episodes", &D::episodes)};
    }
};

struct MovieDetailsDTO {
    struct Collection {
        Int id;
        Text name;
        Text posterPath;
        Text backdropPath;

        static constexpr auto documentFields() {
            return std::tuple{field("id", &Collection::id), field("name", &Collection::name),
                              field("posterPath", &Collection::posterPath),
                              field("backdropPath", &Collection::backdropPath)};
        }
    };

    Int id;
    Text title;
    Text originalTitle;
    Text tagline;
    Text overview;
    Text status;
    Int runtime;
    Text posterPath;
    Text backdropPath;
    Text releaseDate;
    Number voteAverage;
    Int voteCount;
    Number popularity;
    Text originalLanguage;
    Text homepage;
    Text imdbId;
    List<GenreDTO> genres;
    List<CompanyDTO> productionCompanies;
    // A film outside any collection sends null here, which reads as absent and not as a Collection
    // with empty members.
    Opt<Collection> belongsToCollection;
    // Can repeat the imdbId declared directly above. Nothing reconciles the two, so a reader has
    // to choose which one wins.
    Opt<ExternalIDsDTO> externalIds;
    Opt<CreditsDTO> credits;
    Opt<VideosDTO> videos;
    // Shows why the key conversion treats a slash as an underscore: watch/providers becomes
    // watch_providers, splits into two parts and ends as watchProviders.
    Opt<WatchProvidersDTO> watchProviders;
    // Decoded along with the film, so a value of the wrong type in one recommended title discards
    // the details as well.
    Opt<PageDTO> recommendations;
    // The key release_dates occurs at two levels with different shapes: an object here, a list
    // inside each region. A certification is reached through releaseDates, results, one region,
    // its releaseDates and then one entry, with a presence check at each optional step.
    Opt<ReleaseDatesDTO> releaseDates;

    static constexpr auto documentFields() {
        using D = MovieDetailsDTO;
        return std::tuple{field("id", &D::id),
                          field("title", &D::title),
                          field("originalTitle", &D::originalTitle),
                          field("tagline", &D::tagline),
                          field("overview", &D::overview),
                          field("status", &D::status),
                          field("runtime", &D::runtime),
                          field("posterPath", &D::posterPath),
                          field("backdropPath", &D::backdropPath),
                          field("releaseDate", &D::releaseDate),
                          field("voteAverage", &D::voteAverage),
                          field("voteCount", &D::voteCount),
                          field("popularity", &D::popularity),
                          field("originalLanguage", &D::originalLanguage),
                          field("homepage", &D::homepage),
                          field("imdbId", &D::imdbId),
                          field("genres", &D::genres),
                          field("productionCompanies", &D::productionCompanies),
                          field("belongsToCollection", &D::belongsToCollection),
                          field("externalIds", &D::externalIds),
                          field("credits", &D::credits),
                          field("videos", &D::videos),
                          field("watchProviders", &D::watchProviders),
                          field("recommendations", &D::recommendations),
                          field("releaseDates", &D::releaseDates)};
    }
};

// The series counterpart of MovieDetailsDTO, with name and firstAirDate in place of title and
// releaseDate. It has no imdbId of its own; that value is found in externalIds.
struct SeriesDetailsDTO {
    struct NetworkDTO {
        Int id;
        Text name;
        Text logoPath;
        Text originCountry;

        static constexpr auto documentFields() {
            return std::tuple{field("id", &NetworkDTO::id), field("name", &NetworkDTO::name),
                              field("logoPath", &NetworkDTO::logoPath),
                              field("originCountry", &NetworkDTO::originCountry)};
        }
    };
    struct Creator {
        Text name;

        static constexpr auto documentFields() { return std::tuple{field("name", &Creator::name)}; }
    };

    Int id;
    Text name;
    Text originalName;
    Text tagline;
    Text overview;
    Text status;
    Text type;
    Text posterPath;
    Text backdropPath;
    Text firstAirDate;
    Text lastAirDate;
    Flag inProduction;
    Int numberOfSeasons;
    Int numberOfEpisodes;
    // A list of lengths, where a film or an episode has a single runtime. It can be present and
    // empty, so check before taking the first entry.
    List<std::int64_t> episodeRunTime;
    Number voteAverage;
    Int voteCount;
    Number popularity;
    Text originalLanguage;
    Text homepage;
    List<GenreDTO> genres;
    List<NetworkDTO> networks;
    List<Creator> createdBy;
    // Expect season summaries: episodeCount can be set while the episodes list inside is absent.
    List<SeasonDTO> seasons;
    // Null when no further episode is scheduled, which reads as absent. The same type serves
    // lastEpisodeToAir, so the two can be handled alike.
    Opt<EpisodeDTO> nextEpisodeToAir;
    Opt<EpisodeDTO> lastEpisodeToAir;
    Opt<ExternalIDsDTO> externalIds;
    Opt<CreditsDTO> credits;
    Opt<VideosDTO> videos;
    Opt<WatchProvidersDTO> watchProviders;
    Opt<PageDTO> recommendations;

    static constexpr auto documentFields() {
        using D = SeriesDetailsDTO;
        return std::tuple{field("id", &D::id),
                          field("name", &D::name),
                          field("originalName", &D::originalName),
                          field("tagline", &D::tagline),
                          field("overview", &D::overview),
                          field("status", &D::status),
                          field("type", &D::type),
                          field("posterPath", &D::posterPath),
                          field("backdropPath", &D::backdropPath),
                          field("firstAirDate", &D::firstAirDate),
                          field("lastAirDate", &D::lastAirDate),
                          field("inProduction", &D::inProduction),
                          field("numberOfSeasons", &D::numberOfSeasons),
                          field("numberOfEpisodes", &D::numberOfEpisodes),
                          field("episodeRunTime", &D::episodeRunTime),
                          field("voteAverage", &D::voteAverage),
                          field("voteCount", &D::voteCount),
                          field("popularity", &D::popularity),
                          field("originalLanguage", &D::originalLanguage),
                          field("homepage", &D::homepage),
                          field("genres", &D::genres),
                          field("networks", &D::networks),
                          field("createdBy", &D::createdBy),
                          field("seasons", &D::seasons),
                          field("nextEpisodeToAir", &D::nextEpisodeToAir),
                          field("lastEpisodeToAir", &D::lastEpisodeToAir),
                          field("externalIds", &D::externalIds),
                          field("credits", &D::credits),
                          field("videos", &D::videos),
                          field("watchProviders", &D::watchProviders),
                          field("recommendations", &D::recommendations)};
    }
};

// The error document of a failing status.
struct ErrorBodyDTO {
    // May be absent even when the body decodes, and a body that is not JSON makes the decoding
    // throw. Code that reports a failing status needs a fallback text for both cases.
    Text statusMessage;

    static constexpr auto documentFields() { return std::tuple{field("statusMessage", &ErrorBodyDTO::statusMessage)}; }
};

}  // namespace tmdb_documents

using tmdb_documents::CollectionDTO;
using tmdb_documents::CompanyDTO;
using tmdb_documents::ConfigurationDTO;
using tmdb_documents::CreditsDTO;
using tmdb_documents::EpisodeDTO;
using tmdb_documents::ErrorBodyDTO;
using tmdb_documents::ExternalIDsDTO;
using tmdb_documents::FindDTO;
using tmdb_documents::GenreDTO;
using tmdb_documents::GenresDTO;
using tmdb_documents::MovieDetailsDTO;
using tmdb_documents::PageDTO;
using tmdb_documents::PersonCreditsDTO;
using tmdb_documents::PersonDTO;
using tmdb_documents::ProviderCatalogueDTO;
using tmdb_documents::ReleaseDatesDTO;
using tmdb_documents::ResultDTO;
using tmdb_documents::SeasonDTO;
using tmdb_documents::SeriesDetailsDTO;
using tmdb_documents::VideosDTO;
using tmdb_documents::WatchProvidersDTO;

// The key conversion of every TMDB key: "/" becomes "_", the text is split at "_" (empty parts
// dropped); a key of fewer than two parts stays as it is; otherwise the first part lower-cased,
// then each further part with its first character upper-cased ("iso_3166_1" → "iso31661").
std::string camelCaseKey(std::string_view key);

// Reads a whole response body as document D (one of the documents above). Throws
// MetadataDecodingError (path and description) for text that is not JSON, a non-object, or a
// value of the wrong type anywhere.
template <class D>
D decodeTMDBDocument(std::string_view body);

}  // namespace pellora::core
