/*
 * Models a series from list item down to single episode. SeriesDetails nests its seasons as
 * SeasonSummary, without episodes; the episodes of a season come in a SeasonDetails, which no
 * series record holds, so the caller has to pair the two by season number. Single episodes appear
 * inside a series only as the next and the last one to air. As in the film records, nested data is
 * held by value and recommendations are summaries, so no record contains itself.
 */
#pragma once
// Series in the metadata model: `SeriesSummary` as a list item, `SeriesDetails` as the full
// record, its seasons (`SeasonSummary` without episodes, `SeasonDetails` with them), episodes
// (`EpisodeInfo`) and networks. Plain values; any thread.

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "base/Date.hpp"
#include "core/metadata/ImagePath.hpp"
#include "core/metadata/MetadataFields.hpp"
#include "core/metadata/MetadataRecords.hpp"

namespace pellora::core {

// The series counterpart of MovieSummary, with name and firstAirDate where that has title and
// releaseDate. Code that handles both kinds has to map these by hand, as there is no common base.
struct SeriesSummary {
    std::int64_t id = 0;
    std::string name;
    std::optional<std::string> originalName;
    std::optional<std::string> overview;
    std::optional<ImagePath> posterPath;
    std::optional<ImagePath> backdropPath;
    // The first date only. The last one, and whether the series is still being made, are known to
    // SeriesDetails alone.
    std::optional<base::Date> firstAirDate;
    std::optional<double> voteAverage;
    std::optional<std::int64_t> voteCount;
    std::optional<double> popularity;
    std::vector<std::int64_t> genreIDs;
    // A list, unlike the single optional country of a company or network. Unknown is therefore an
    // empty list, not an absent value.
    std::vector<std::string> originCountry;
    std::optional<std::string> originalLanguage;

    static constexpr auto metadataFields() {
        using S = SeriesSummary;
        return std::tuple{field("id", &S::id),
                          field("name", &S::name),
                          field("originalName", &S::originalName),
                          field("overview", &S::overview),
                          field("posterPath", &S::posterPath),
                          field("backdropPath", &S::backdropPath),
                          field("firstAirDate", &S::firstAirDate),
                          field("voteAverage", &S::voteAverage),
                          field("voteCount", &S::voteCount),
                          field("popularity", &S::popularity),
                          field("genreIDs", &S::genreIDs),
                          field("originCountry", &S::originCountry),
                          field("originalLanguage", &S::originalLanguage)};
    }
};

// Carries its own season number, so an episode can be placed when it is held outside a season, as
// the two in SeriesDetails are. It has no series id, though, so the holder must know the series.
struct EpisodeInfo {
    std::int64_t id = 0;
    std::int64_t seasonNumber = 0;
    // Counts within a season, so it identifies an episode only together with seasonNumber: episode
    // 1 exists in season 1 and in season 2. The id is the shorter key.
    std::int64_t episodeNumber = 0;
    std::string name;
    std::optional<std::string> overview;
    std::optional<base::Date> airDate;
    // Absent when unknown, so adding up a season's runtimes has to skip or estimate such episodes.
    std::optional<std::int64_t> runtime;  // minutes
    std::optional<ImagePath> stillPath;
    std::optional<double> voteAverage;

    static constexpr auto metadataFields() {
        using E = EpisodeInfo;
        return std::tuple{field("id", &E::id),
                          field("seasonNumber", &E::seasonNumber),
                          field("episodeNumber", &E::episodeNumber),
                          field("name", &E::name),
                          field("overview", &E::overview),
                          field("airDate", &E::airDate),
                          field("runtime", &E::runtime),
                          field("stillPath", &E::stillPath),
                          field("voteAverage", &E::voteAverage)};
    }
};

// Says how many episodes there are without holding them, which keeps a series record with many
// seasons small.
struct SeasonSummary {
    std::int64_t id = 0;
    // Because 0 is a real season here, it cannot serve as a sign for "no season", and a season
    // number is not an index into the list of seasons: with specials first, season 1 sits at index
    // 1, and without them at index 0.
    std::int64_t seasonNumber = 0;  // 0 is the season of specials
    std::string name;
    std::optional<std::string> overview;
    std::optional<ImagePath> posterPath;
    std::optional<base::Date> airDate;
    // Absent means not known, which differs from a season known to have 0 episodes.
    std::optional<std::int64_t> episodeCount;

    static constexpr auto metadataFields() {
        using S = SeasonSummary;
        return std::tuple{field("id", &S::id),
                          field("seasonNumber", &S::seasonNumber),
                          field("name", &S::name),
                          field("overview", &S::overview),
                          field("posterPath", &S::posterPath),
                          field("airDate", &S::airDate),
                          field("episodeCount", &S::episodeCount)};
    }
};

// Repeats the members of SeasonSummary, except that the episode count gives way to the list
// itself, whose size is the count.
struct SeasonDetails {
    std::int64_t id = 0;
    // The default is also the number of the specials, so a record nobody filled in looks like that
    // season.
    std::int64_t seasonNumber = 0;
    std::string name;
    std::optional<std::string> overview;
    std::optional<ImagePath> posterPath;
    std::optional<base::Date> airDate;
    // Look an episode up by its episodeNumber and not by its index, as nothing here ensures that
    // the list is sorted or free of gaps.
    std::vector<EpisodeInfo> episodes;

    static constexpr auto metadataFields() {
        using S = SeasonDetails;
        return std::tuple{field("id", &S::id),
                          field("seasonNumber", &S::seasonNumber),
                          field("name", &S::name),
                          field("overview", &S::overview),
                          field("posterPath", &S::posterPath),
                          field("airDate", &S::airDate),
                          field("episodes", &S::episodes)};
    }
};

// A type of its own beside Company, though the members are the same, so a series' networks cannot
// be mixed up with production companies.
struct Network {
    std::int64_t id = 0;
    std::string name;
    std::optional<ImagePath> logoPath;
    std::optional<std::string> originCountry;

    static constexpr auto metadataFields() {
        return std::tuple{field("id", &Network::id), field("name", &Network::name),
                          field("logoPath", &Network::logoPath), field("originCountry", &Network::originCountry)};
    }
};

// The full record of a series. Its counts, dates and lists are stored side by side as they were
// given, and no method here reconciles them.
struct SeriesDetails {
    std::int64_t id = 0;
    std::string name;
    std::optional<std::string> originalName;
    // Absent stands for "no tagline"; code that fills the record must not store empty text.
    std::optional<std::string> tagline;  // never empty
    std::optional<std::string> overview;
    std::optional<std::string> status;
    std::optional<std::string> type;
    std::optional<ImagePath> posterPath;
    std::optional<ImagePath> backdropPath;
    std::optional<base::Date> firstAirDate;
    std::optional<base::Date> lastAirDate;
    // Has three states: yes, no and unknown. Testing the optional itself only asks whether a value
    // is present, so a stored false would pass; read the value, for instance with value_or(false).
    std::optional<bool> inProduction;
    // Not computed from the seasons list. With specials included, that list can hold 6 entries
    // while this number says 5, so take the size of the list when walking it.
    std::optional<std::int64_t> numberOfSeasons;
    std::optional<std::int64_t> numberOfEpisodes;
    // Can hold several lengths, for series whose episodes differ, or none at all; test for empty
    // before taking the first.
    std::vector<std::int64_t> episodeRunTime;  // minutes
    std::optional<double> voteAverage;
    std::optional<std::int64_t> voteCount;
    std::optional<double> popularity;
    std::optional<std::string> originalLanguage;
    std::optional<std::string> homepage;
    std::vector<Genre> genres;
    std::vector<Network> networks;
    // Names only, without person ids, so an entry cannot be followed to a PersonDetails directly.
    std::vector<std::string> createdBy;
    std::vector<SeasonSummary> seasons;
    // Each of the two is absent independently: a finished series may have only the last, one yet
    // to start only the next. They are full copies, not pointers into a season.
    std::optional<EpisodeInfo> nextEpisodeToAir;
    std::optional<EpisodeInfo> lastEpisodeToAir;
    ExternalIDs externalIDs;
    Credits credits;
    std::vector<Video> videos;
    WatchProviders watchProviders;
    std::vector<SeriesSummary> recommendations;

    // This and tvdbID return references to members of externalIDs, which remains the only place
    // the ids are stored. Do not hold a reference longer than the record.
    const std::optional<std::string>& imdbID() const noexcept { return externalIDs.imdbID; }
    const std::optional<std::int64_t>& tvdbID() const noexcept { return externalIDs.tvdbID; }
    // Filters the videos anew and returns copies, in their stored order; a series without trailers
    // gives an empty list.
    std::vector<Video> trailers() const { return trailersOf(videos); }

    static constexpr auto metadataFields() {
        using S = SeriesDetails;
        // Lists all 31 members. When adding one above, add it here too, since nothing in this
        // struct makes the compiler notice that an entry is missing.
        return std::tuple{field("id", &S::id),
                          field("name", &S::name),
                          field("originalName", &S::originalName),
                          field("tagline", &S::tagline),
                          field("overview", &S::overview),
                          field("status", &S::status),
                          field("type", &S::type),
                          field("posterPath", &S::posterPath),
                          field("backdropPath", &S::backdropPath),
                          field("firstAirDate", &S::firstAirDate),
                          field("lastAirDate", &S::lastAirDate),
                          field("inProduction", &S::inProduction),
                          field("numberOfSeasons", &S::numberOfSeasons),
                          field("numberOfEpisodes", &S::numberOfEpisodes),
                          field("episodeRunTime", &S::episodeRunTime),
                          field("voteAverage", &S::voteAverage),
                          field("voteCount", &S::voteCount),
                          field("popularity", &S::popularity),
                          field("originalLanguage", &S::originalLanguage),
                          field("homepage", &S::homepage),
                          field("genres", &S::genres),
                          field("networks", &S::networks),
                          field("createdBy", &S::createdBy),
                          field("seasons", &S::seasons),
                          field("nextEpisodeToAir", &S::nextEpisodeToAir),
                          field("lastEpisodeToAir", &S::lastEpisodeToAir),
                          field("externalIDs", &S::externalIDs),
                          field("credits", &S::credits),
                          field("videos", &S::videos),
                          field("watchProviders", &S::watchProviders),
                          field("recommendations", &S::recommendations)};
    }
};

}  // namespace pellora::core
