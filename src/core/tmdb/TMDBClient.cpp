/*
 * Fetches TMDB documents over HTTP through a cache and maps them to typed results. An operation
 * assembles a path and query items, picks a lifetime field of the cache policy and a mapping, and
 * passes them through request and requestOnStrand to fetchOnStrand. There a live cache entry
 * answers directly; otherwise the request is sent, an expired entry is revalidated by its ETag or
 * stands in when the network is unreachable, and rate limits are waited out. Decoding and mapping
 * run as a check inside the fetch, so a typed operation stores only bodies it could use.
 */
#include "core/tmdb/TMDBClient.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <exception>
#include <utility>

#include <fmt/format.h>

#include "base/Numbers.hpp"
#include "base/text/CanonicalText.hpp"
#include "base/text/Text.hpp"
#include "core/tmdb/TMDBDocuments.hpp"
#include "core/tmdb/TMDBMapping.hpp"

namespace pellora::core {

namespace {

// In seconds; used after a 429 answer whose Retry-After is absent or not a plain number.
constexpr double kDefaultRetryWait = 2.0;
constexpr double kRequestTimeout = 60;

// Joins the raw segments, without encoding, for the cache key and for error text; makeRequest
// encodes them on its own for the URL. {"movie", "603"} gives "movie/603".
std::string joinedPath(const TMDBPath& path) {
    std::string text;
    for (std::size_t i = 0; i < path.size(); ++i) {
        if (i > 0) text.push_back('/');
        text += path[i];
    }
    return text;
}

// The reverse of joinedPath for fixed paths: "genre/movie/list" gives three segments. An empty
// text gives one empty segment, not an empty path.
TMDBPath pathOf(std::string_view text) {
    TMDBPath path;
    while (true) {
        const auto slash = text.find('/');
        path.emplace_back(text.substr(0, slash));
        if (slash == std::string_view::npos) break;
        text.remove_prefix(slash + 1);
    }
    return path;
}

// Best effort: the message only adds detail to a server error, so a body that cannot be decoded
// yields nothing and the status is still reported.
std::optional<std::string> statusMessageOf(const std::string& body) {
    if (body.empty()) return std::nullopt;
    try {
        return decodeTMDBDocument<ErrorBodyDTO>(body).statusMessage;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// The server's directives win over the policy: max-age=600 with a ttl of 86400 gives 600. With
// no-cache the entry is stored but expires at once, which keeps its body and ETag at hand for
// revalidation.
double lifetimeOf(const CacheDirectives& directives, double ttl) {
    if (directives.noCache) return 0;
    if (directives.maxAge) return *directives.maxAge;
    return ttl;
}

// A lifetime in seconds added to an instant, saturating instead of overflowing.
base::Date plusSeconds(base::Date date, double seconds) {
    // clamp would let NaN through, and converting NaN to an integer is undefined.
    if (std::isnan(seconds)) return date;
    // 1e17 microseconds are about 3,170 years, well inside a 64-bit integer, so even an infinite
    // lifetime converts and leaves room for the addition.
    const double micros = std::clamp(seconds * 1e6, -1e17, 1e17);
    return date + std::chrono::microseconds(static_cast<std::int64_t>(micros));
}

// Entries the mapping refuses are dropped, so a page can be shorter than what the server sent: 20
// entries with 2 refused give 18, while the total count is passed on unchanged. Missing page
// numbers count as 1.
template <class T, class F>
Page<T> pageOf(const PageDTO& document, F&& map) {
    std::vector<T> results;
    if (document.results) {
        results.reserve(document.results->size());
        for (const ResultDTO& entry : *document.results) {
            if (auto mapped = map(entry)) results.push_back(std::move(*mapped));
        }
    }
    return Page<T>::make(document.page.value_or(1), document.totalPages.value_or(1), document.totalResults,
                         std::move(results));
}

std::string decimal(std::int64_t value) { return std::to_string(value); }

}  // namespace

// --- pure parts ------------------------------------------------------------------------------------

TMDBCredential TMDBCredential::fromSecret(std::string_view secret) {
    // Trimmed before measuring, so that a pasted line break does not tip the length. 40 characters
    // make an API key, 41 a read access token; makeRequest sends the first as a query item and the
    // second as a header.
    const std::string trimmed(base::trimWhitespaceAndNewlines(secret));
    if (trimmed.size() >= 41) return readAccessToken(trimmed);
    return apiKey(trimmed);
}

// Sorts by name so that the order in which items were added does not matter: query=dune and page=1
// on "search/movie" give "search/movie?page=1&query=dune". The stable sort keeps repeated names in
// their given order. An absent value and an empty one give the same key. The credential is not
// part of it, since makeRequest adds that later.
std::string tmdbCacheKey(std::string_view path, const std::vector<TMDBQueryItem>& query) {
    std::vector<const TMDBQueryItem*> sorted;
    sorted.reserve(query.size());
    for (const auto& item : query) sorted.push_back(&item);
    std::stable_sort(sorted.begin(), sorted.end(), [](const TMDBQueryItem* a, const TMDBQueryItem* b) {
        return base::canonicalCompare(a->name, b->name) < 0;
    });
    std::string key(path);
    key.push_back('?');
    for (std::size_t i = 0; i < sorted.size(); ++i) {
        if (i > 0) key.push_back('&');
        key += sorted[i]->name;
        key.push_back('=');
        key += sorted[i]->value.value_or("");
    }
    return key;
}

// Takes the first non-empty piece between dashes as the language: "de-DE" gives "de,en,null",
// "en-US" gives "en,null", and an empty text or "--" falls back on English. In TMDB's query, null
// stands for videos without a language.
std::string tmdbIncludeVideoLanguage(std::string_view language) {
    std::string_view code;
    std::string_view rest = language;
    while (!rest.empty()) {
        const auto dash = rest.find('-');
        const std::string_view part = rest.substr(0, dash);
        if (!part.empty()) {
            code = part;
            break;
        }
        if (dash == std::string_view::npos) break;
        rest.remove_prefix(dash + 1);
    }
    if (code.empty()) code = "en";
    if (code == "en") return "en,null";
    return fmt::format("{},en,null", code);
}

std::string joinedNumbers(const std::vector<std::int64_t>& numbers, std::string_view separator) {
    std::string text;
    for (std::size_t i = 0; i < numbers.size(); ++i) {
        if (i > 0) text += separator;
        text += decimal(numbers[i]);
    }
    return text;
}

// The day is taken in UTC, so the filter does not depend on the machine's time zone.
std::string dayString(base::Date date) { return base::formatCalendarDay(base::utcCalendarDay(date)); }

std::vector<TMDBQueryItem> discoverQueryItems(const DiscoverFilter& filter, bool series) {
    std::vector<TMDBQueryItem> items;
    items.push_back({"page", decimal(filter.page)});
    items.push_back({"sort_by", std::string(base::rawValue(filter.sortBy))});
    if (!filter.genres.empty()) {
        // TMDB reads a comma as "and" and a bar as "or": genres 28 and 12 become "28,12" when all
        // must match, otherwise "28|12".
        items.push_back({"with_genres", joinedNumbers(filter.genres, filter.matchAllGenres ? "," : "|")});
    }
    if (!filter.excludedGenres.empty()) items.push_back({"without_genres", joinedNumbers(filter.excludedGenres, ",")});
    // Networks apply to series only; for a movie query they are left out without an error.
    if (series && !filter.networks.empty()) items.push_back({"with_networks", joinedNumbers(filter.networks, "|")});
    if (!filter.companies.empty()) items.push_back({"with_companies", joinedNumbers(filter.companies, "|")});
    if (!filter.watchProviders.empty()) {
        items.push_back({"with_watch_providers", joinedNumbers(filter.watchProviders, "|")});
        // The region is sent only along with providers, because it qualifies them.
        items.push_back({"watch_region", base::toUpper(filter.watchRegion)});
    }
    // Movies and series name their date differently, so the same filter yields first_air_date.gte
    // or primary_release_date.gte. Both bounds include the day itself.
    const std::string dateKey = series ? "first_air_date" : "primary_release_date";
    if (filter.releasedAfter) items.push_back({dateKey + ".gte", dayString(*filter.releasedAfter)});
    if (filter.releasedBefore) items.push_back({dateKey + ".lte", dayString(*filter.releasedBefore)});
    if (filter.originalLanguage) items.push_back({"with_original_language", *filter.originalLanguage});
    if (filter.minVoteAverage) items.push_back({"vote_average.gte", base::formatShortest(*filter.minVoteAverage)});
    if (filter.minVoteCount) items.push_back({"vote_count.gte", decimal(*filter.minVoteCount)});
    return items;
}

// Understands the form in seconds only. A Retry-After given as an HTTP date yields nothing, and
// fetchOnStrand then uses its default wait.
std::optional<double> retryAfterSeconds(std::optional<std::string_view> header) {
    if (!header) return std::nullopt;
    return base::parseDouble(base::trimSpacesAndTabs(*header), base::SignRule::none);
}

// Marks the failures for which fetchOnStrand may answer from an expired entry. Other failures are
// reported even if the cache holds one.
bool isConnectivityError(base::HttpErrorCode code) noexcept {
    switch (code) {
        case base::HttpErrorCode::cannotFindHost:
        case base::HttpErrorCode::cannotConnectToHost:
        case base::HttpErrorCode::timedOut:
        case base::HttpErrorCode::networkConnectionLost:
            return true;
        default:
            return false;
    }
}

// --- the client ------------------------------------------------------------------------------------

TMDBClient::TMDBClient(const asio::any_io_executor& executor, TMDBClientConfiguration configuration)
    : Service(executor),
      m_language(std::move(configuration.language)),
      m_cachePolicy(configuration.cachePolicy),
      m_credential(std::move(configuration.credential)),
      m_transport(std::move(configuration.transport)),
      m_cache(
          MetadataCache::create(executor, configuration.memoryCacheCapacity, std::move(configuration.cacheDirectory))),
      m_baseURL(std::move(configuration.baseURL)),
      m_maxRetries(configuration.maxRetries),
      m_maxRetryWait(configuration.maxRetryWait),
      m_clock(configuration.clock ? std::move(configuration.clock) : std::make_shared<base::SteadyClock>()),
      m_now(configuration.now ? std::move(configuration.now) : std::function<base::Date()>(base::currentDate)) {}

std::shared_ptr<TMDBClient> TMDBClient::create(const asio::any_io_executor& executor,
                                               TMDBClientConfiguration configuration) {
    return std::shared_ptr<TMDBClient>(new TMDBClient(executor, std::move(configuration)));
}

std::string TMDBClient::includeVideoLanguage() const { return tmdbIncludeVideoLanguage(m_language); }

asio::awaitable<TMDBCachePolicy> TMDBClient::cachePolicy() {
    // Goes through the strand because fetches read the policy there.
    auto read = [this] { return m_cachePolicy; };
    co_return co_await callOnStrand(read);
}

asio::awaitable<void> TMDBClient::setCachePolicy(TMDBCachePolicy policy) {
    // Applies to fetches that start afterwards. One under way has read its lifetime already, and
    // stored entries keep their expiry.
    auto replace = [this, policy] { m_cachePolicy = policy; };
    co_await callOnStrand(replace);
}

// A fetch still under way can store its answer after this has finished.
asio::awaitable<void> TMDBClient::clearCache() { co_await m_cache->clear(); }

MetadataHTTPRequest TMDBClient::makeRequest(const TMDBPath& path, const std::vector<TMDBQueryItem>& query) const {
    base::Url url = m_baseURL;
    // Ensures one slash between the base path and the first segment: a base path of "/3" with
    // {"movie", "603"} gives "/3/movie/603".
    if (!url.path.ends_with('/')) url.path.push_back('/');
    for (std::size_t i = 0; i < path.size(); ++i) {
        if (i > 0) url.path.push_back('/');
        url.path += base::percentEncode(path[i], base::UrlCharset::pathSegment);
    }
    // Works on a copy, so the key reaches the URL but not the caller's items.
    std::vector<TMDBQueryItem> items = query;
    if (m_credential.kind == TMDBCredential::Kind::apiKey) items.push_back({"api_key", m_credential.value});
    // A query or fragment in the base URL is dropped; what remains comes from the items alone.
    url.query.reset();
    url.fragment.reset();
    if (!items.empty()) url.setQueryItems(items);
    if (!url.isAbsolute() || !url.isValid() || !url.host || url.host->empty()) {
        // Refused before anything is sent. The error names the path only, so it does not carry the
        // credential.
        throw MetadataError::invalidRequest(joinedPath(path));
    }
    MetadataHTTPRequest request;
    request.url = std::move(url);
    request.timeout = kRequestTimeout;
    request.headers.emplace_back("Accept", "application/json");
    if (m_credential.kind == TMDBCredential::Kind::readAccessToken) {
        request.headers.emplace_back("Authorization", "Bearer " + m_credential.value);
    }
    return request;
}

asio::awaitable<std::string> TMDBClient::fetch(TMDBPath path, std::vector<TMDBQueryItem> query,
                                               double TMDBCachePolicy::*ttl) {
    // Hands over no check, so a successful body is cached without being decoded. Typed operations
    // use the same keys, which is one reason they check cached bodies too.
    return runOnStrand(fetchOnStrand(std::move(path), std::move(query), ttl));
}

namespace {

// Returns the failure instead of letting it escape, because callers must first await the removal
// of a cache entry, and co_await is not allowed inside a catch handler. Null means that the body
// passed or that there was no check.
std::exception_ptr checkFailure(const std::function<void(const std::string&)>& check, const std::string& body) {
    if (!check) return nullptr;
    try {
        check(body);
    } catch (...) {
        return std::current_exception();
    }
    return nullptr;
}

}  // namespace

asio::awaitable<std::string> TMDBClient::fetchOnStrand(TMDBPath path, std::vector<TMDBQueryItem> query,
                                                       double TMDBCachePolicy::*ttl, BodyCheck check) {
    const std::string key = tmdbCacheKey(joinedPath(path), query);
    // ttl points to a field of the policy, so the value is read here, on the strand, and stays
    // fixed for this fetch.
    const double lifetime = m_cachePolicy.*ttl;
    std::optional<CachedResponse> entry = co_await m_cache->entry(key);
    // An entry that expires exactly now counts as expired. It is kept in hand for revalidation and
    // for the offline case.
    if (entry && entry->expiresAt > m_now()) {
        const std::exception_ptr failure = checkFailure(check, entry->body);
        if (!failure) co_return std::move(entry->body);
        // An unusable body is removed and its failure reported; the next call then goes to the
        // network.
        co_await m_cache->remove(key);
        std::rethrow_exception(failure);
    }

    MetadataHTTPRequest request = makeRequest(path, query);
    // Lets the server answer 304 without a body when the expired entry is still current.
    if (entry && entry->etag) request.headers.emplace_back("If-None-Match", *entry->etag);

    // Only a 429 answer comes round again, with the same request; every other outcome returns or
    // throws.
    for (std::int64_t retries = 0;; ++retries) {
        std::optional<MetadataHTTPResponse> response;
        // Carried out of the handler because the branch below awaits the cache, which a catch
        // block cannot do.
        std::optional<base::HttpError> failure;
        try {
            response = co_await m_transport->send(request);
        } catch (const base::HttpError& error) {
            failure = error;
        }
        if (failure) {
            if (!isConnectivityError(failure->code())) throw MetadataError::unknown(failure->userMessage());
            // Offline, an expired entry is better than none. Its expiry is not extended, so the
            // next call tries the network again.
            if (entry && !checkFailure(check, entry->body)) co_return std::move(entry->body);
            // Reached with an entry only when it failed the check, so keeping it would serve
            // nobody.
            if (entry) co_await m_cache->remove(key);
            throw MetadataError::offline();
        }

        const std::int64_t status = response->status;
        if (status >= 200 && status <= 299) {
            const auto* control = response->header("cache-control");
            const CacheDirectives directives =
                parseCacheControl(control ? std::optional<std::string_view>(*control) : std::nullopt);
            // Comes before the no-store return as well, because the check is also what produces
            // the typed result. Each normal return from this function has passed it.
            if (const std::exception_ptr unusable = checkFailure(check, response->body))
                std::rethrow_exception(unusable);
            if (directives.noStore) co_return std::move(response->body);
            const base::Date now = m_now();
            const auto* etag = response->header("etag");
            CachedResponse fresh{.key = key,
                                 .body = response->body,
                                 .etag = etag ? std::optional<std::string>(*etag) : std::nullopt,
                                 .storedAt = now,
                                 .expiresAt = plusSeconds(now, lifetimeOf(directives, lifetime))};
            co_await m_cache->store(std::move(fresh));
            co_return std::move(response->body);
        }
        if (status == 304) {
            // Nothing is cached that the answer could refer to, so there is no body to return.
            if (!entry) throw MetadataError::server(304, std::nullopt);
            const auto* control = response->header("cache-control");
            const CacheDirectives directives =
                parseCacheControl(control ? std::optional<std::string_view>(*control) : std::nullopt);
            const base::Date now = m_now();
            // The old body is tested before it is renewed; otherwise an unusable one would be
            // given another full lifetime.
            if (const std::exception_ptr unusable = checkFailure(check, entry->body)) {
                co_await m_cache->remove(key);
                std::rethrow_exception(unusable);
            }
            // Only the times change, while body and ETag stay. The new lifetime comes from the 304
            // answer's own directives, or from the policy if it has none.
            entry->storedAt = now;
            entry->expiresAt = plusSeconds(now, lifetimeOf(directives, lifetime));
            CachedResponse renewed = *entry;
            co_await m_cache->store(std::move(renewed));
            co_return std::move(entry->body);
        }
        // Both statuses are reported as a credential problem and not retried, since the same
        // request would carry the same credential.
        if (status == 401 || status == 403) throw MetadataError::invalidAPIKey();
        if (status == 404) throw MetadataError::notFound();
        if (status != 429) throw MetadataError::server(status, statusMessageOf(response->body));

        const auto* retryAfter = response->header("retry-after");
        const double wait = retryAfterSeconds(retryAfter ? std::optional<std::string_view>(*retryAfter) : std::nullopt)
                                .value_or(kDefaultRetryWait);
        // With m_maxRetries at 3, the answers at retries 0, 1 and 2 lead to a wait and the fourth
        // 429 throws. A wait beyond the limit gives up at once, and the error carries the number
        // of seconds for the caller.
        if (retries + 1 > m_maxRetries || wait > m_maxRetryWait) throw MetadataError::rateLimited(wait);
        const auto duration = std::chrono::duration_cast<base::Clock::Duration>(std::chrono::duration<double>(wait));
        // Awaited rather than blocking, so the strand can serve other work meanwhile.
        co_await m_clock->sleep(duration);
    }
}

// Not a coroutine itself: it moves its arguments into requestOnStrand, whose frame owns them while
// the work is suspended. Document is the decoded JSON shape, Result what the caller receives.
template <class Document, class Result>
asio::awaitable<Result> TMDBClient::request(TMDBPath path, std::vector<TMDBQueryItem> query,
                                            double TMDBCachePolicy::*ttl, std::function<Result(const Document&)> map) {
    return runOnStrand(requestOnStrand<Document, Result>(std::move(path), std::move(query), ttl, std::move(map)));
}

template <class Document, class Result>
asio::awaitable<Result> TMDBClient::requestOnStrand(TMDBPath path, std::vector<TMDBQueryItem> query,
                                                    double TMDBCachePolicy::*ttl,
                                                    std::function<Result(const Document&)> map) {
    // The answer is decoded and mapped before it is kept: a web page a captive portal sends with 200
    // must not stand in the cache for the request's whole lifetime.
    std::optional<Result> result;
    // Captures by reference; result and map live in this coroutine's frame, which lasts until the
    // awaited fetch is over.
    BodyCheck check = [&result, &map](const std::string& body) {
        Document document;
        try {
            document = decodeTMDBDocument<Document>(body);
        } catch (const MetadataDecodingError& error) {
            // Only decoding errors are translated. Whatever map throws, such as the error from
            // orFail, passes unchanged.
            throw MetadataError::decoding(error.userMessage());
        }
        result = map(document);
    };
    // The returned body is discarded, because the check has already left the mapped value in
    // result. A fetch that skipped the check on some path would make the dereference below
    // undefined.
    co_await fetchOnStrand(std::move(path), std::move(query), ttl, std::move(check));
    co_return std::move(*result);
}

// The language becomes part of the cache key too, so answers in different languages do not replace
// each other.
std::vector<TMDBQueryItem> TMDBClient::withLanguage(std::vector<TMDBQueryItem> items) const {
    items.push_back({"language", m_language});
    return items;
}

// --- operations ------------------------------------------------------------------------------------

namespace {

// Turns a mapping that may yield nothing into one that throws a decoding error, for documents that
// describe a single thing. It runs inside the check, so an incomplete document is not cached.
// Lists go through pageOf instead, which drops the entry and keeps the rest.
template <class T, class Dto>
std::function<T(const Dto&)> orFail(std::optional<T> (*map)(const Dto&), std::string message) {
    return [map, message = std::move(message)](const Dto& document) {
        auto value = map(document);
        if (!value) throw MetadataError::decoding(message);
        return std::move(*value);
    };
}

}  // namespace

asio::awaitable<Page<SearchResult>> TMDBClient::search(std::string query, std::int64_t page, bool includeAdult) {
    // Each of these items is part of the cache key, so pages and adult settings are cached
    // separately.
    auto items = withLanguage(
        {{"query", std::move(query)}, {"page", decimal(page)}, {"include_adult", includeAdult ? "true" : "false"}});
    return request<PageDTO, Page<SearchResult>>(
        pathOf("search/multi"), std::move(items), &TMDBCachePolicy::search,
        [](const PageDTO& d) { return pageOf<SearchResult>(d, TMDBMapping::searchResult); });
}

asio::awaitable<Page<MovieSummary>> TMDBClient::searchMovies(std::string query, std::optional<std::int64_t> year,
                                                             std::int64_t page) {
    std::vector<TMDBQueryItem> items{{"query", std::move(query)}, {"page", decimal(page)}};
    // Sent only when given; an absent year leaves the search open to all years.
    if (year) items.push_back({"year", decimal(*year)});
    return request<PageDTO, Page<MovieSummary>>(
        pathOf("search/movie"), withLanguage(std::move(items)), &TMDBCachePolicy::search,
        [](const PageDTO& d) { return pageOf<MovieSummary>(d, TMDBMapping::movieSummary); });
}

asio::awaitable<Page<SeriesSummary>> TMDBClient::searchSeries(std::string query,
                                                              std::optional<std::int64_t> firstAirDateYear,
                                                              std::int64_t page) {
    std::vector<TMDBQueryItem> items{{"query", std::move(query)}, {"page", decimal(page)}};
    // Series are filtered under another parameter name than movies.
    if (firstAirDateYear) items.push_back({"first_air_date_year", decimal(*firstAirDateYear)});
    return request<PageDTO, Page<SeriesSummary>>(
        pathOf("search/tv"), withLanguage(std::move(items)), &TMDBCachePolicy::search,
        [](const PageDTO& d) { return pageOf<SeriesSummary>(d, TMDBMapping::seriesSummary); });
}

asio::awaitable<MovieDetails> TMDBClient::movieDetails(std::int64_t id) {
    // append_to_response brings the related lists in the same answer, so one request and one cache
    // entry cover the whole details page.
    auto items = withLanguage(
        {{"append_to_response", "external_ids,release_dates,credits,videos,watch/providers,recommendations"},
         {"include_video_language", includeVideoLanguage()}});
    return request<MovieDetailsDTO, MovieDetails>(
        {"movie", decimal(id)}, std::move(items), &TMDBCachePolicy::details,
        orFail(TMDBMapping::movieDetails, fmt::format("movie {} is missing its id or title", id)));
}

asio::awaitable<SeriesDetails> TMDBClient::seriesDetails(std::int64_t id) {
    // Without release_dates, which TMDB offers for movies.
    auto items = withLanguage({{"append_to_response", "external_ids,credits,videos,watch/providers,recommendations"},
                               {"include_video_language", includeVideoLanguage()}});
    return request<SeriesDetailsDTO, SeriesDetails>(
        {"tv", decimal(id)}, std::move(items), &TMDBCachePolicy::details,
        orFail(TMDBMapping::seriesDetails, fmt::format("series {} is missing its id or name", id)));
}

asio::awaitable<SeasonDetails> TMDBClient::seasonDetails(std::int64_t seriesID, std::int64_t season) {
    // The season number is part of the path, so each season has its own cache entry, with a
    // lifetime separate from that of the series details.
    return request<SeasonDTO, SeasonDetails>(
        {"tv", decimal(seriesID), "season", decimal(season)}, withLanguage({}), &TMDBCachePolicy::season,
        orFail(TMDBMapping::season, fmt::format("season {} of series {} is incomplete", season, seriesID)));
}

asio::awaitable<PersonDetails> TMDBClient::person(std::int64_t id) {
    return request<PersonDTO, PersonDetails>(
        {"person", decimal(id)}, withLanguage({}), &TMDBCachePolicy::details,
        orFail(TMDBMapping::person, fmt::format("person {} is missing its id or name", id)));
}

asio::awaitable<PersonCredits> TMDBClient::personCredits(std::int64_t id) {
    // This mapping always yields a value, so it needs no orFail.
    return request<PersonCreditsDTO, PersonCredits>({"person", decimal(id), "combined_credits"}, withLanguage({}),
                                                    &TMDBCachePolicy::details, TMDBMapping::personCredits);
}

asio::awaitable<CollectionDetails> TMDBClient::collection(std::int64_t id) {
    return request<CollectionDTO, CollectionDetails>(
        {"collection", decimal(id)}, withLanguage({}), &TMDBCachePolicy::details,
        orFail(TMDBMapping::collection, fmt::format("collection {} is missing its id or name", id)));
}

asio::awaitable<Page<SearchResult>> TMDBClient::trending(TrendingMedia media, TrendingWindow window,
                                                         std::int64_t page) {
    std::function<Page<SearchResult>(const PageDTO&)> map;
    // Each medium needs its case: one that is missing would leave map empty, and calling an empty
    // std::function throws std::bad_function_call.
    switch (media) {
        case TrendingMedia::all:
            map = [](const PageDTO& d) { return pageOf<SearchResult>(d, TMDBMapping::searchResult); };
            break;
        case TrendingMedia::movie:
            map = [](const PageDTO& d) {
                // The list holds one kind only, so entries are read as movies directly and wrapped
                // to give the same result type as the mixed list.
                return pageOf<SearchResult>(d, [](const ResultDTO& r) -> std::optional<SearchResult> {
                    if (auto movie = TMDBMapping::movieSummary(r)) return SearchResult::movie(std::move(*movie));
                    return std::nullopt;
                });
            };
            break;
        case TrendingMedia::tv:
            map = [](const PageDTO& d) {
                // Same approach as for movies, reading the entries as series.
                return pageOf<SearchResult>(d, [](const ResultDTO& r) -> std::optional<SearchResult> {
                    if (auto series = TMDBMapping::seriesSummary(r)) return SearchResult::series(std::move(*series));
                    return std::nullopt;
                });
            };
            break;
    }
    return request<PageDTO, Page<SearchResult>>(
        {"trending", std::string(base::rawValue(media)), std::string(base::rawValue(window))},
        withLanguage({{"page", decimal(page)}}), &TMDBCachePolicy::trending, std::move(map));
}

asio::awaitable<Page<MovieSummary>> TMDBClient::trendingMovies(TrendingWindow window, std::int64_t page) {
    // Keeps the specific summary type, for callers that need no mixed SearchResult.
    return request<PageDTO, Page<MovieSummary>>(
        {"trending", "movie", std::string(base::rawValue(window))}, withLanguage({{"page", decimal(page)}}),
        &TMDBCachePolicy::trending,
        [](const PageDTO& d) { return pageOf<MovieSummary>(d, TMDBMapping::movieSummary); });
}

asio::awaitable<Page<SeriesSummary>> TMDBClient::trendingSeries(TrendingWindow window, std::int64_t page) {
    return request<PageDTO, Page<SeriesSummary>>(
        {"trending", "tv", std::string(base::rawValue(window))}, withLanguage({{"page", decimal(page)}}),
        &TMDBCachePolicy::trending,
        [](const PageDTO& d) { return pageOf<SeriesSummary>(d, TMDBMapping::seriesSummary); });
}

asio::awaitable<Page<MovieSummary>> TMDBClient::popularMovies(std::int64_t page) {
    // Popular lists have no lifetime of their own and use the one for trending.
    return request<PageDTO, Page<MovieSummary>>(
        pathOf("movie/popular"), withLanguage({{"page", decimal(page)}}), &TMDBCachePolicy::trending,
        [](const PageDTO& d) { return pageOf<MovieSummary>(d, TMDBMapping::movieSummary); });
}

asio::awaitable<Page<SeriesSummary>> TMDBClient::popularSeries(std::int64_t page) {
    return request<PageDTO, Page<SeriesSummary>>(
        pathOf("tv/popular"), withLanguage({{"page", decimal(page)}}), &TMDBCachePolicy::trending,
        [](const PageDTO& d) { return pageOf<SeriesSummary>(d, TMDBMapping::seriesSummary); });
}

asio::awaitable<Page<MovieSummary>> TMDBClient::discoverMovies(DiscoverFilter filter) {
    // false selects the movie date parameter and leaves networks out.
    return request<PageDTO, Page<MovieSummary>>(
        pathOf("discover/movie"), withLanguage(discoverQueryItems(filter, false)), &TMDBCachePolicy::discover,
        [](const PageDTO& d) { return pageOf<MovieSummary>(d, TMDBMapping::movieSummary); });
}

asio::awaitable<Page<SeriesSummary>> TMDBClient::discoverSeries(DiscoverFilter filter) {
    // true selects first_air_date and lets the filter's networks through.
    return request<PageDTO, Page<SeriesSummary>>(
        pathOf("discover/tv"), withLanguage(discoverQueryItems(filter, true)), &TMDBCachePolicy::discover,
        [](const PageDTO& d) { return pageOf<SeriesSummary>(d, TMDBMapping::seriesSummary); });
}

asio::awaitable<ImageConfiguration> TMDBClient::configuration() {
    // The one operation here that sends no language; its cache key is just "configuration?".
    return request<ConfigurationDTO, ImageConfiguration>({"configuration"}, {}, &TMDBCachePolicy::configuration,
                                                         TMDBMapping::imageConfiguration);
}

asio::awaitable<std::vector<Genre>> TMDBClient::movieGenres() {
    // Genre names are translated, hence the language item.
    return request<GenresDTO, std::vector<Genre>>(pathOf("genre/movie/list"), withLanguage({}),
                                                  &TMDBCachePolicy::genres, TMDBMapping::genres);
}

asio::awaitable<std::vector<Genre>> TMDBClient::seriesGenres() {
    return request<GenresDTO, std::vector<Genre>>(pathOf("genre/tv/list"), withLanguage({}), &TMDBCachePolicy::genres,
                                                  TMDBMapping::genres);
}

asio::awaitable<std::vector<WatchProvider>> TMDBClient::watchProviders(std::string region, TrendingMedia media) {
    // Any medium other than tv, including all, asks for the movie catalogue. Upper-casing the
    // region lets "de" and "DE" share one cache entry, which lives as long as the genre lists.
    return request<ProviderCatalogueDTO, std::vector<WatchProvider>>(
        pathOf(media == TrendingMedia::tv ? "watch/providers/tv" : "watch/providers/movie"),
        withLanguage({{"watch_region", base::toUpper(region)}}), &TMDBCachePolicy::genres,
        TMDBMapping::providerCatalogue);
}

asio::awaitable<FindResults> TMDBClient::find(std::string externalID, ExternalSource source) {
    // The id is one path segment; an empty or dot segment would name another resource. The refusal
    // reaches the caller when it awaits, like every other failure.
    if (externalID.empty() || externalID == "." || externalID == "..") {
        throw MetadataError::notFound();
    }
    auto found = request<FindDTO, FindResults>({"find", std::move(externalID)},
                                               withLanguage({{"external_source", std::string(base::rawValue(source))}}),
                                               &TMDBCachePolicy::find, TMDBMapping::find);
    // An awaitable can be moved but not copied, and it does not start until it is awaited here.
    co_return co_await std::move(found);
}

}  // namespace pellora::core
