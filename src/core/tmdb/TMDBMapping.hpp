#pragma once
// Turns the TMDB documents into the metadata model. Each mapping yields a value or refuses (an
// incomplete document or entry); inside a list a refused entry is dropped and the rest keep their
// order. Pure functions: no clock, no locale, no time zone; any thread.

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "base/Date.hpp"
#include "core/metadata/ImageConfiguration.hpp"
#include "core/metadata/MetadataRecords.hpp"
#include "core/metadata/MovieRecords.hpp"
#include "core/metadata/PersonRecords.hpp"
#include "core/metadata/SearchRecords.hpp"
#include "core/metadata/SeriesRecords.hpp"
#include "core/tmdb/TMDBDocuments.hpp"

namespace pellora::core::TMDBMapping {

// Absent or empty: none. Ten characters: a calendar date at midnight UTC. Otherwise an ISO 8601
// date and time ("Z" or an offset such as +0100 or +01:00), with fractional seconds, then without.
std::optional<base::Date> readDate(const std::optional<std::string>& text);

std::optional<SearchResult> searchResult(const ResultDTO& dto);
std::optional<MovieSummary> movieSummary(const ResultDTO& dto);
std::optional<SeriesSummary> seriesSummary(const ResultDTO& dto);
std::optional<MovieDetails> movieDetails(const MovieDetailsDTO& dto);
std::optional<SeriesDetails> seriesDetails(const SeriesDetailsDTO& dto);
std::optional<SeasonSummary> seasonSummary(const SeasonDTO& dto);
std::optional<SeasonDetails> season(const SeasonDTO& dto);
std::optional<EpisodeInfo> episode(const EpisodeDTO& dto);
std::optional<PersonDetails> person(const PersonDTO& dto);
PersonCredits personCredits(const PersonCreditsDTO& dto);
std::optional<PersonCredit> personCredit(const PersonCreditsDTO::Item& dto);
std::optional<CollectionDetails> collection(const CollectionDTO& dto);
ImageConfiguration imageConfiguration(const ConfigurationDTO& dto);
// Providers with an id and a name, by display priority (none counts as last), stable.
std::vector<WatchProvider> providerCatalogue(const ProviderCatalogueDTO& dto);
Credits credits(const CreditsDTO& dto);
std::vector<Video> videos(const VideosDTO& dto);
WatchProviders regionalProviders(const WatchProvidersDTO& dto);
// Per upper-cased region: the earliest date of each release type and the first non-empty
// certification.
std::map<std::string, ReleaseDates> releaseDates(const ReleaseDatesDTO& dto);
std::vector<Genre> genres(const GenresDTO& dto);
FindResults find(const FindDTO& dto);

}  // namespace pellora::core::TMDBMapping
