/*
 * Converts the parsed TMDB documents into metadata records. A mapping that returns an optional
 * first checks the fields its record can't do without, usually an id and a name, and gives none if
 * one is missing; optional fields are then carried over, cleaned or defaulted. Lists go through
 * mapEach, which calls such a mapping per entry and keeps what it yields, so one incomplete entry
 * never costs the whole list. The detail mappings for movies and series build on the smaller ones
 * for credits, videos, providers and recommendations. Nothing is kept between calls.
 */
#include "core/tmdb/TMDBMapping.hpp"

#include <algorithm>
#include <limits>
#include <utility>

#include "base/text/Text.hpp"

namespace pellora::core::TMDBMapping {

namespace {

// Only an absent path gives none; a present one is wrapped as it stands, with no check for empty
// text.
std::optional<ImagePath> image(const std::optional<std::string>& path) {
    if (!path) return std::nullopt;
    return ImagePath(*path);
}

// Folds empty text into none, so that readers of the record have a single "nothing there" case to
// test.
std::optional<std::string> nonEmpty(const std::optional<std::string>& text) {
    if (!text || text->empty()) return std::nullopt;
    return text;
}

// The mapping must return an optional by value, since the element type of the result is read from
// that optional's value_type. An absent list and an empty one both come back as an empty vector,
// so callers can't tell them apart.
template <class T, class F>
auto mapEach(const std::optional<std::vector<T>>& list, F&& map) {
    using Result = typename std::invoke_result_t<F&, const T&>::value_type;
    std::vector<Result> out;
    if (!list) return out;
    // The source size is an upper bound: refused entries leave the vector shorter, and it never
    // has to grow in the loop.
    out.reserve(list->size());
    for (const T& item : *list) {
        if (auto mapped = map(item)) out.push_back(std::move(*mapped));
    }
    return out;
}

// Copies a list of plain values without filtering; absent becomes empty. Entries that can be
// incomplete need mapEach instead.
template <class T>
std::vector<T> listOrEmpty(const std::optional<std::vector<T>>& list) {
    return list ? *list : std::vector<T>{};
}

// Shared by the movie details, the series details and the genre list, so all three drop the same
// incomplete genres.
std::optional<Genre> genre(const GenreDTO& dto) {
    if (!dto.id || !dto.name) return std::nullopt;
    return Genre{.id = *dto.id, .name = *dto.name};
}

// Serves both the regional offers and the provider catalogue. The display priority stays optional
// here; providerCatalogue decides where a provider without one is placed.
std::optional<WatchProvider> provider(const WatchProvidersDTO::Provider& dto) {
    if (!dto.providerId || !dto.providerName) return std::nullopt;
    return WatchProvider{.id = *dto.providerId,
                         .name = *dto.providerName,
                         .logoPath = image(dto.logoPath),
                         .displayPriority = dto.displayPriority};
}

// The parent decides how entries are read: a movie's recommendations all go through movieSummary,
// whatever media type an entry states. An entry without a title is dropped.
std::vector<MovieSummary> movieRecommendations(const std::optional<PageDTO>& page) {
    if (!page) return {};
    return mapEach(page->results, movieSummary);
}

// Series counterpart: the same page type, but read through seriesSummary, which needs a name
// instead of a title.
std::vector<SeriesSummary> seriesRecommendations(const std::optional<PageDTO>& page) {
    if (!page) return {};
    return mapEach(page->results, seriesSummary);
}

// The season number must be set, because it is dereferenced without a check when the name is
// absent; both callers test it first. Number 3 without a name gives "Season 3", while a present
// but empty name is kept.
std::string seasonName(const SeasonDTO& dto) {
    return dto.name ? *dto.name : "Season " + std::to_string(*dto.seasonNumber);
}

// "+hhmm" at the end becomes "+hh:mm", the form the ISO reader takes.
std::string withColonInOffset(std::string_view text) {
    std::string out(text);
    // Shorter text has no room for a sign and four digits, and the unsigned subtraction below
    // would wrap round.
    if (out.size() >= 5) {
        // For "2024-05-01T10:00:00+0100", 24 characters long, the sign sits at 19 and the colon
        // goes in at 22, which gives "+01:00".
        const std::size_t sign = out.size() - 5;
        const auto digit = [&](std::size_t i) { return out[i] >= '0' && out[i] <= '9'; };
        // Text that ends in "Z" or already has "+01:00" fails this test and passes through
        // unchanged: the fifth character from the end of "+01:00" is "0", not a sign.
        if ((out[sign] == '+' || out[sign] == '-') && digit(sign + 1) && digit(sign + 2) && digit(sign + 3) &&
            digit(sign + 4)) {
            out.insert(sign + 3, ":");
        }
    }
    return out;
}

}  // namespace

std::optional<base::Date> readDate(const std::optional<std::string>& text) {
    if (!text || text->empty()) return std::nullopt;
    // The length alone picks the reader. Ten characters that don't form a valid day are refused
    // here and never reach the ISO readers.
    if (text->size() == 10) {
        const auto day = base::parseCalendarDay(*text);
        if (!day) return std::nullopt;
        return base::startOfDay(*day);
    }
    // Both readers below get the normalised text, so an offset without a colon works with or
    // without fractional seconds.
    const std::string normal = withColonInOffset(*text);
    // The fractional reader goes first and a refusal from it is not final. The plain reader's
    // answer is returned as it is, so none means that both refused.
    if (auto date = base::parseIso8601Fractional(normal)) return date;
    return base::parseIso8601(normal);
}

// Used for search results, recommendations, collection parts and find results. Only the id and
// title are required: a release date that can't be read leaves that field empty and keeps the
// movie.
std::optional<MovieSummary> movieSummary(const ResultDTO& dto) {
    if (!dto.id || !dto.title) return std::nullopt;
    return MovieSummary{.id = *dto.id,
                        .title = *dto.title,
                        .originalTitle = dto.originalTitle,
                        .overview = dto.overview,
                        .posterPath = image(dto.posterPath),
                        .backdropPath = image(dto.backdropPath),
                        .releaseDate = readDate(dto.releaseDate),
                        .voteAverage = dto.voteAverage,
                        .voteCount = dto.voteCount,
                        .popularity = dto.popularity,
                        .genreIDs = listOrEmpty(dto.genreIds),
                        .originalLanguage = dto.originalLanguage};
}

// Reads the same DTO type as movieSummary but takes the series fields: name, original name, first
// air date and origin countries. A document that has only a title is refused.
std::optional<SeriesSummary> seriesSummary(const ResultDTO& dto) {
    if (!dto.id || !dto.name) return std::nullopt;
    return SeriesSummary{.id = *dto.id,
                         .name = *dto.name,
                         .originalName = dto.originalName,
                         .overview = dto.overview,
                         .posterPath = image(dto.posterPath),
                         .backdropPath = image(dto.backdropPath),
                         .firstAirDate = readDate(dto.firstAirDate),
                         .voteAverage = dto.voteAverage,
                         .voteCount = dto.voteCount,
                         .popularity = dto.popularity,
                         .genreIDs = listOrEmpty(dto.genreIds),
                         .originCountry = listOrEmpty(dto.originCountry),
                         .originalLanguage = dto.originalLanguage};
}

// The DTO type is shared by movies, series and people, so the media type has to be known before
// any field is read. Without it the entry is refused rather than guessed from the fields present.
std::optional<SearchResult> searchResult(const ResultDTO& dto) {
    if (!dto.mediaType) return std::nullopt;
    if (*dto.mediaType == "movie") {
        // An incomplete movie ends here; it isn't tried as another kind.
        if (auto movie = movieSummary(dto)) return SearchResult::movie(std::move(*movie));
        return std::nullopt;
    }
    if (*dto.mediaType == "tv") {
        if (auto series = seriesSummary(dto)) return SearchResult::series(std::move(*series));
        return std::nullopt;
    }
    // People have no mapping of their own for summaries, so the id and name check is made in
    // place.
    if (*dto.mediaType == "person") {
        if (!dto.id || !dto.name) return std::nullopt;
        return SearchResult::person(PersonSummary{.id = *dto.id,
                                                  .name = *dto.name,
                                                  .profilePath = image(dto.profilePath),
                                                  .knownForDepartment = dto.knownForDepartment});
    }
    // Any other media type is dropped from the results.
    return std::nullopt;
}

// Cast and crew are filtered separately and people are not merged by id, so somebody with two jobs
// stays in the crew twice. The cast's order number is only carried along; the list keeps the
// document's order.
Credits credits(const CreditsDTO& dto) {
    Credits out;
    out.cast = mapEach(dto.cast, [](const CreditsDTO::Cast& c) -> std::optional<CastMember> {
        if (!c.id || !c.name) return std::nullopt;
        return CastMember{.id = *c.id,
                          .name = *c.name,
                          .character = c.character,
                          .profilePath = image(c.profilePath),
                          .order = c.order};
    });
    out.crew = mapEach(dto.crew, [](const CreditsDTO::Crew& c) -> std::optional<CrewMember> {
        if (!c.id || !c.name) return std::nullopt;
        return CrewMember{.id = *c.id,
                          .name = *c.name,
                          .job = c.job,
                          .department = c.department,
                          .profilePath = image(c.profilePath)};
    });
    return out;
}

// The key and the site are what a video can't do without. Other gaps are filled with plain
// defaults: empty name and type, and not official.
std::vector<Video> videos(const VideosDTO& dto) {
    return mapEach(dto.results, [](const VideosDTO::Item& v) -> std::optional<Video> {
        if (!v.key || !v.site) return std::nullopt;
        // The key stands in for a missing id, so each video kept has an id taken from the
        // document.
        return Video{.id = v.id ? *v.id : *v.key,
                     .key = *v.key,
                     .name = v.name.value_or(""),
                     .site = *v.site,
                     .type = v.type.value_or(""),
                     .official = v.official.value_or(false),
                     .publishedAt = readDate(v.publishedAt)};
    });
}

// A region stays in the result even if all its provider lists turn out empty. No results at all
// gives a value without regions.
WatchProviders regionalProviders(const WatchProvidersDTO& dto) {
    WatchProviders out;
    if (!dto.results) return out;
    for (const auto& [code, region] : *dto.results) {
        RegionProviders providers;
        if (region.link) {
            // A link that doesn't parse or is relative is left out, but the region and its
            // providers remain.
            if (auto link = base::Url::parse(*region.link); link && link->isAbsolute())
                providers.link = std::move(*link);
        }
        // The five kinds of offer are filtered independently, so a provider may appear in several
        // of them.
        providers.flatrate = mapEach(region.flatrate, provider);
        providers.rent = mapEach(region.rent, provider);
        providers.buy = mapEach(region.buy, provider);
        providers.ads = mapEach(region.ads, provider);
        providers.free = mapEach(region.free, provider);
        // Look up regions by upper-case code: "us" is stored as "US". Codes that differ only in
        // case share a slot, and the one visited last replaces the other.
        out.byRegion[base::toUpper(code)] = std::move(providers);
    }
    return out;
}

// Walks every entry of a region once, picking up the certification and the dates side by side. A
// region without a code is skipped, as there is no key to store it under.
std::map<std::string, ReleaseDates> releaseDates(const ReleaseDatesDTO& dto) {
    std::map<std::string, ReleaseDates> out;
    if (!dto.results) return out;
    for (const auto& region : *dto.results) {
        if (!region.iso31661) continue;
        ReleaseDates dates;
        if (region.releaseDates) {
            for (const auto& entry : *region.releaseDates) {
                // This comes before the type and date checks on purpose of order: an entry without
                // a usable date can still supply the certification. Once one is found, later ones
                // are ignored.
                if (!dates.certification && entry.certification && !entry.certification->empty()) {
                    dates.certification = entry.certification;
                }
                if (!entry.type) continue;
                const auto date = readDate(entry.releaseDate);
                if (!date) continue;
                // Points at the field the entry's type belongs to, so that the comparison for the
                // earliest date is written once for all types.
                std::optional<base::Date>* slot = nullptr;
                switch (*entry.type) {
                    case 1:
                        slot = &dates.premiere;
                        break;
                    // Types 2 and 3 compete for one field: type 3 on 10 May and type 2 on 1 May
                    // leave 1 May as the theatrical date.
                    case 2:
                    case 3:
                        slot = &dates.theatrical;
                        break;
                    case 4:
                        slot = &dates.digital;
                        break;
                    case 5:
                        slot = &dates.physical;
                        break;
                    case 6:
                        slot = &dates.tv;
                        break;
                    // An unknown type leaves the pointer null, and the entry's date is ignored.
                    default:
                        break;
                }
                // The first date fills an empty field and later ones replace it only when strictly
                // earlier, so the order of entries doesn't matter.
                if (slot && (!*slot || *date < **slot)) *slot = date;
            }
        }
        // Assigns rather than merges: if a region code occurs twice, the later block's dates and
        // certification stand alone.
        out[base::toUpper(*region.iso31661)] = std::move(dates);
    }
    return out;
}

// Only the id and title are required. Missing nested documents give empty parts, not a refusal, so
// a bare movie document still maps.
std::optional<MovieDetails> movieDetails(const MovieDetailsDTO& dto) {
    if (!dto.id || !dto.title) return std::nullopt;
    // A runtime of zero or less counts as unknown and becomes none; 95 is kept.
    MovieDetails out{.id = *dto.id,
                     .title = *dto.title,
                     .originalTitle = dto.originalTitle,
                     .tagline = nonEmpty(dto.tagline),
                     .overview = dto.overview,
                     .status = dto.status,
                     .runtime = dto.runtime && *dto.runtime > 0 ? dto.runtime : std::nullopt,
                     .posterPath = image(dto.posterPath),
                     .backdropPath = image(dto.backdropPath),
                     .releaseDate = readDate(dto.releaseDate),
                     .voteAverage = dto.voteAverage,
                     .voteCount = dto.voteCount,
                     .popularity = dto.popularity,
                     .originalLanguage = dto.originalLanguage,
                     .homepage = dto.homepage};
    out.genres = mapEach(dto.genres, genre);
    out.productionCompanies = mapEach(dto.productionCompanies, [](const CompanyDTO& c) -> std::optional<Company> {
        if (!c.id || !c.name) return std::nullopt;
        return Company{.id = *c.id, .name = *c.name, .logoPath = image(c.logoPath), .originCountry = c.originCountry};
    });
    // The reference needs both id and name. Otherwise the movie simply has no collection.
    if (const auto& c = dto.belongsToCollection; c && c->id && c->name) {
        out.collection = CollectionRef{
            .id = *c->id, .name = *c->name, .posterPath = image(c->posterPath), .backdropPath = image(c->backdropPath)};
    }
    if (dto.externalIds) {
        out.externalIDs.imdbID = nonEmpty(dto.externalIds->imdbId);
        out.externalIDs.tvdbID = dto.externalIds->tvdbId;
        out.externalIDs.tmdbID = dto.externalIds->id;
    } else {
        out.externalIDs.tmdbID = dto.id;
    }
    // Must follow the block above, since it fills only a gap. If the external ids hold an empty
    // IMDb id, nonEmpty has already made it none and the movie's own field is used.
    if (!out.externalIDs.imdbID) out.externalIDs.imdbID = nonEmpty(dto.imdbId);
    // An absent nested document and one with nothing usable in it look the same in the record.
    out.credits = dto.credits ? credits(*dto.credits) : Credits::empty();
    out.videos = dto.videos ? videos(*dto.videos) : std::vector<Video>{};
    out.watchProviders = dto.watchProviders ? regionalProviders(*dto.watchProviders) : WatchProviders::empty();
    out.recommendations = movieRecommendations(dto.recommendations);
    out.releaseDatesByRegion =
        dto.releaseDates ? releaseDates(*dto.releaseDates) : std::map<std::string, ReleaseDates>{};
    return out;
}

// Maps the episodes of a season as well as a series' next and last episode. A missing season
// number becomes 0, and episode number 4 without a name gives "Episode 4".
std::optional<EpisodeInfo> episode(const EpisodeDTO& dto) {
    if (!dto.id || !dto.episodeNumber) return std::nullopt;
    return EpisodeInfo{.id = *dto.id,
                       .seasonNumber = dto.seasonNumber.value_or(0),
                       .episodeNumber = *dto.episodeNumber,
                       .name = dto.name ? *dto.name : "Episode " + std::to_string(*dto.episodeNumber),
                       .overview = dto.overview,
                       .airDate = readDate(dto.airDate),
                       .runtime = dto.runtime,
                       .stillPath = image(dto.stillPath),
                       .voteAverage = dto.voteAverage};
}

// The short form listed in a series, with an episode count in place of the episodes. The number is
// checked before seasonName, which depends on it.
std::optional<SeasonSummary> seasonSummary(const SeasonDTO& dto) {
    if (!dto.id || !dto.seasonNumber) return std::nullopt;
    return SeasonSummary{.id = *dto.id,
                         .seasonNumber = *dto.seasonNumber,
                         .name = seasonName(dto),
                         .overview = dto.overview,
                         .posterPath = image(dto.posterPath),
                         .airDate = readDate(dto.airDate),
                         .episodeCount = dto.episodeCount};
}

// The full form of the same DTO: episodes are mapped one by one, and those without an id or number
// are dropped while the season stays.
std::optional<SeasonDetails> season(const SeasonDTO& dto) {
    if (!dto.id || !dto.seasonNumber) return std::nullopt;
    return SeasonDetails{.id = *dto.id,
                         .seasonNumber = *dto.seasonNumber,
                         .name = seasonName(dto),
                         .overview = dto.overview,
                         .posterPath = image(dto.posterPath),
                         .airDate = readDate(dto.airDate),
                         .episodes = mapEach(dto.episodes, episode)};
}

// Follows the same plan as movieDetails: scalar fields first, then lists and nested documents,
// whose gaps never refuse the series.
std::optional<SeriesDetails> seriesDetails(const SeriesDetailsDTO& dto) {
    if (!dto.id || !dto.name) return std::nullopt;
    SeriesDetails out{.id = *dto.id,
                      .name = *dto.name,
                      .originalName = dto.originalName,
                      .tagline = nonEmpty(dto.tagline),
                      .overview = dto.overview,
                      .status = dto.status,
                      .type = dto.type,
                      .posterPath = image(dto.posterPath),
                      .backdropPath = image(dto.backdropPath),
                      .firstAirDate = readDate(dto.firstAirDate),
                      .lastAirDate = readDate(dto.lastAirDate),
                      .inProduction = dto.inProduction,
                      .numberOfSeasons = dto.numberOfSeasons,
                      .numberOfEpisodes = dto.numberOfEpisodes,
                      .episodeRunTime = listOrEmpty(dto.episodeRunTime),
                      .voteAverage = dto.voteAverage,
                      .voteCount = dto.voteCount,
                      .popularity = dto.popularity,
                      .originalLanguage = dto.originalLanguage,
                      .homepage = dto.homepage};
    out.genres = mapEach(dto.genres, genre);
    out.networks = mapEach(dto.networks, [](const SeriesDetailsDTO::NetworkDTO& n) -> std::optional<Network> {
        if (!n.id || !n.name) return std::nullopt;
        return Network{.id = *n.id, .name = *n.name, .logoPath = image(n.logoPath), .originCountry = n.originCountry};
    });
    // Creators are reduced to their names. The lambda returns a copy of the optional name, which
    // is the by-value optional mapEach needs; unnamed creators fall out.
    out.createdBy = mapEach(dto.createdBy, [](const SeriesDetailsDTO::Creator& c) { return c.name; });
    out.seasons = mapEach(dto.seasons, seasonSummary);
    // An episode that is present but incomplete also ends as none, because the mapping's refusal
    // is assigned directly.
    if (dto.nextEpisodeToAir) out.nextEpisodeToAir = episode(*dto.nextEpisodeToAir);
    if (dto.lastEpisodeToAir) out.lastEpisodeToAir = episode(*dto.lastEpisodeToAir);
    if (dto.externalIds) {
        // For a series this block is the only source of the IMDb id; there is no second field to
        // fall back on as for movies.
        out.externalIDs.imdbID = nonEmpty(dto.externalIds->imdbId);
        out.externalIDs.tvdbID = dto.externalIds->tvdbId;
        out.externalIDs.tmdbID = dto.externalIds->id;
    } else {
        out.externalIDs.tmdbID = dto.id;
    }
    out.credits = dto.credits ? credits(*dto.credits) : Credits::empty();
    out.videos = dto.videos ? videos(*dto.videos) : std::vector<Video>{};
    out.watchProviders = dto.watchProviders ? regionalProviders(*dto.watchProviders) : WatchProviders::empty();
    out.recommendations = seriesRecommendations(dto.recommendations);
    return out;
}

// Free texts and the IMDb id lose their empty form here, so a blank biography reads as none. The
// dates are optional too and never refuse the person.
std::optional<PersonDetails> person(const PersonDTO& dto) {
    if (!dto.id || !dto.name) return std::nullopt;
    return PersonDetails{.id = *dto.id,
                         .name = *dto.name,
                         .biography = nonEmpty(dto.biography),
                         .birthday = readDate(dto.birthday),
                         .deathday = readDate(dto.deathday),
                         .placeOfBirth = nonEmpty(dto.placeOfBirth),
                         .profilePath = image(dto.profilePath),
                         .knownForDepartment = dto.knownForDepartment,
                         .homepage = nonEmpty(dto.homepage),
                         .imdbID = nonEmpty(dto.imdbId)};
}

std::optional<PersonCredit> personCredit(const PersonCreditsDTO::Item& dto) {
    if (!dto.id || !dto.mediaType) return std::nullopt;
    // The media text must match a raw value of the enum. An unknown kind refuses the credit, as
    // the record can't express it.
    const auto media = base::fromRawValue<PersonCredit::Media>(*dto.mediaType);
    if (!media) return std::nullopt;
    // Movies carry a title and series a name; the title wins if both are present. Both operands
    // are fields of the DTO, so the reference binds to one of them without a copy.
    const std::optional<std::string>& title = dto.title ? dto.title : dto.name;
    if (!title) return std::nullopt;
    return PersonCredit{.media = *media,
                        .titleID = *dto.id,
                        .title = *title,
                        .character = nonEmpty(dto.character),
                        .job = nonEmpty(dto.job),
                        .department = nonEmpty(dto.department),
                        .date = readDate(dto.releaseDate ? dto.releaseDate : dto.firstAirDate),
                        .posterPath = image(dto.posterPath),
                        .backdropPath = image(dto.backdropPath),
                        .voteAverage = dto.voteAverage,
                        .voteCount = dto.voteCount,
                        .popularity = dto.popularity,
                        .episodeCount = dto.episodeCount,
                        .overview = nonEmpty(dto.overview)};
}

// Cast and crew items share one mapping. Character, job and department are all optional in it, so
// neither kind is refused for lacking the other's fields.
PersonCredits personCredits(const PersonCreditsDTO& dto) {
    return PersonCredits{.cast = mapEach(dto.cast, personCredit), .crew = mapEach(dto.crew, personCredit)};
}

std::optional<CollectionDetails> collection(const CollectionDTO& dto) {
    if (!dto.id || !dto.name) return std::nullopt;
    CollectionDetails out{.id = *dto.id,
                          .name = *dto.name,
                          .overview = nonEmpty(dto.overview),
                          .posterPath = image(dto.posterPath),
                          .backdropPath = image(dto.backdropPath),
                          .parts = mapEach(dto.parts, movieSummary)};
    // Sorts by release date, with undated parts last: 2003, none, 2001 becomes 2001, 2003, none.
    // Being stable, it leaves parts with equal dates, and the undated ones, in the document's
    // order.
    std::stable_sort(out.parts.begin(), out.parts.end(), [](const MovieSummary& a, const MovieSummary& b) {
        return a.releaseDate.value_or(base::Date::max()) < b.releaseDate.value_or(base::Date::max());
    });
    return out;
}

// Starts from the built-in defaults and replaces only what the document states, so the caller gets
// a full configuration even without an images block.
ImageConfiguration imageConfiguration(const ConfigurationDTO& dto) {
    ImageConfiguration out = ImageConfiguration::defaultConfiguration();
    if (!dto.images) return out;
    const auto& images = *dto.images;
    if (images.secureBaseUrl) out.baseURL = *images.secureBaseUrl;
    // Presence decides, not content: a list that is present but empty replaces the default sizes
    // too.
    if (images.posterSizes) out.posterSizes = *images.posterSizes;
    if (images.backdropSizes) out.backdropSizes = *images.backdropSizes;
    if (images.profileSizes) out.profileSizes = *images.profileSizes;
    if (images.stillSizes) out.stillSizes = *images.stillSizes;
    if (images.logoSizes) out.logoSizes = *images.logoSizes;
    return out;
}

std::vector<WatchProvider> providerCatalogue(const ProviderCatalogueDTO& dto) {
    std::vector<WatchProvider> out = mapEach(dto.results, provider);
    std::stable_sort(out.begin(), out.end(), [](const WatchProvider& a, const WatchProvider& b) {
        // The largest value stands in for a missing priority: 5, none, 1 sorts as 1, 5, none.
        constexpr auto last = std::numeric_limits<std::int64_t>::max();
        return a.displayPriority.value_or(last) < b.displayPriority.value_or(last);
    });
    return out;
}

std::vector<Genre> genres(const GenresDTO& dto) { return mapEach(dto.genres, genre); }

// Movies and series stay in separate lists, each filtered by its own mapping; an id that matched
// nothing gives two empty lists.
FindResults find(const FindDTO& dto) {
    return FindResults{.movies = mapEach(dto.movieResults, movieSummary),
                       .series = mapEach(dto.tvResults, seriesSummary)};
}

}  // namespace pellora::core::TMDBMapping
