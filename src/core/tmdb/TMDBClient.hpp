#pragma once
// The metadata client: the only component that speaks to TMDB (API version 3). Every request goes
// through `fetch`, which serves fresh answers from the response cache, revalidates stale ones with
// their entity tag, waits out 429 answers on the injected clock, serves a stored answer of any age
// when the network cannot be reached, and turns every other failure into a MetadataError.
// A service: operations run on its strand and resume on the caller's executor; they give the
// strand up while they wait for the cache, the transport or a retry, so overlapping calls
// interleave. Documents are decoded and mapped on the strand, never on the caller's executor.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <asio/any_io_executor.hpp>
#include <asio/awaitable.hpp>

#include "base/Date.hpp"
#include "base/Url.hpp"
#include "base/async/Clock.hpp"
#include "base/async/Service.hpp"
#include "base/http/HttpError.hpp"
#include "core/metadata/CacheControl.hpp"
#include "core/metadata/DiscoverParameters.hpp"
#include "core/metadata/ImageConfiguration.hpp"
#include "core/metadata/MetadataCache.hpp"
#include "core/metadata/MetadataError.hpp"
#include "core/metadata/MetadataRecords.hpp"
#include "core/metadata/MetadataTransport.hpp"
#include "core/metadata/MovieRecords.hpp"
#include "core/metadata/PersonRecords.hpp"
#include "core/metadata/SearchRecords.hpp"
#include "core/metadata/SeriesRecords.hpp"

namespace pellora::core {

// How requests carry the user's credential: a read-access token as "Authorization: Bearer …",
// an API key as the query item "api_key" after every other item.
struct TMDBCredential {
    enum class Kind { readAccessToken, apiKey };
    Kind kind = Kind::apiKey;
    std::string value;

    static TMDBCredential readAccessToken(std::string token) { return {Kind::readAccessToken, std::move(token)}; }
    static TMDBCredential apiKey(std::string key) { return {Kind::apiKey, std::move(key)}; }
    // A stored secret, trimmed: 41 characters or more is a read-access token, fewer an API key.
    static TMDBCredential fromSecret(std::string_view secret);

    friend bool operator==(const TMDBCredential&, const TMDBCredential&) = default;
};

using TMDBQueryItem = base::UrlQueryItem;

// The TMDB API version 3 base address.
inline constexpr std::string_view kTMDBBaseURL = "https://api.themoviedb.org/3";

struct TMDBClientConfiguration {
    TMDBCredential credential;
    std::string language = "en-US";
    std::shared_ptr<MetadataTransport> transport;
    // None keeps the cache in memory only.
    std::optional<std::filesystem::path> cacheDirectory;
    std::int64_t memoryCacheCapacity = 256;
    TMDBCachePolicy cachePolicy;
    base::Url baseURL = *base::Url::parse(kTMDBBaseURL);
    // How often one call may wait and resend after a 429, and the longest wait it accepts.
    std::int64_t maxRetries = 3;
    double maxRetryWait = 30;
    // The retry waits run on this clock (the steady clock when none).
    std::shared_ptr<base::Clock> clock;
    // The wall clock of the cache's time stamps (base::currentDate when none).
    std::function<base::Date()> now;
};

// A path relative to the base address, as its segments (each is percent-encoded on its own, so
// a "/" inside one never makes a new segment).
using TMDBPath = std::vector<std::string>;

class TMDBClient : public base::Service<TMDBClient> {
public:
    static std::shared_ptr<TMDBClient> create(const asio::any_io_executor& executor,
                                              TMDBClientConfiguration configuration);

    const std::string& language() const noexcept { return m_language; }
    // The value of "include_video_language" for the client's language ("en,null", "de,en,null").
    std::string includeVideoLanguage() const;
    asio::awaitable<TMDBCachePolicy> cachePolicy();
    // Applies from the next call on.
    asio::awaitable<void> setCachePolicy(TMDBCachePolicy policy);
    asio::awaitable<void> clearCache();
    const std::shared_ptr<MetadataCache>& cache() const noexcept { return m_cache; }

    asio::awaitable<Page<SearchResult>> search(std::string query, std::int64_t page, bool includeAdult);
    asio::awaitable<Page<MovieSummary>> searchMovies(std::string query, std::optional<std::int64_t> year,
                                                     std::int64_t page);
    asio::awaitable<Page<SeriesSummary>> searchSeries(std::string query, std::optional<std::int64_t> firstAirDateYear,
                                                      std::int64_t page);
    asio::awaitable<MovieDetails> movieDetails(std::int64_t id);
    asio::awaitable<SeriesDetails> seriesDetails(std::int64_t id);
    asio::awaitable<SeasonDetails> seasonDetails(std::int64_t seriesID, std::int64_t season);
    asio::awaitable<PersonDetails> person(std::int64_t id);
    asio::awaitable<PersonCredits> personCredits(std::int64_t id);
    asio::awaitable<CollectionDetails> collection(std::int64_t id);
    asio::awaitable<Page<SearchResult>> trending(TrendingMedia media, TrendingWindow window, std::int64_t page);
    asio::awaitable<Page<MovieSummary>> trendingMovies(TrendingWindow window, std::int64_t page);
    asio::awaitable<Page<SeriesSummary>> trendingSeries(TrendingWindow window, std::int64_t page);
    asio::awaitable<Page<MovieSummary>> popularMovies(std::int64_t page);
    asio::awaitable<Page<SeriesSummary>> popularSeries(std::int64_t page);
    asio::awaitable<Page<MovieSummary>> discoverMovies(DiscoverFilter filter);
    asio::awaitable<Page<SeriesSummary>> discoverSeries(DiscoverFilter filter);
    asio::awaitable<ImageConfiguration> configuration();
    asio::awaitable<std::vector<Genre>> movieGenres();
    asio::awaitable<std::vector<Genre>> seriesGenres();
    asio::awaitable<std::vector<WatchProvider>> watchProviders(std::string region, TrendingMedia media);
    // An id that is empty, "." or ".." names no title: `notFound` without a request.
    asio::awaitable<FindResults> find(std::string externalID, ExternalSource source);

    // The one request operation: the body of a 2xx (or of a cached, revalidated or, offline, stale
    // entry), or a MetadataError. `ttl` names the lifetime of the request's kind in the policy.
    asio::awaitable<std::string> fetch(TMDBPath path, std::vector<TMDBQueryItem> query, double TMDBCachePolicy::*ttl);
    // The request for a path and its items (credential applied); throws MetadataError::invalidRequest.
    MetadataHTTPRequest makeRequest(const TMDBPath& path, const std::vector<TMDBQueryItem>& query) const;

private:
    TMDBClient(const asio::any_io_executor& executor, TMDBClientConfiguration configuration);

    // Reads a body and throws when it cannot be used; only a body it accepts is kept in the cache.
    using BodyCheck = std::function<void(const std::string& body)>;
    // As fetch; with a check, an answer that fails it is never stored, and a stored entry that
    // fails it is dropped, so the next call asks the network again.
    asio::awaitable<std::string> fetchOnStrand(TMDBPath path, std::vector<TMDBQueryItem> query,
                                               double TMDBCachePolicy::*ttl, BodyCheck check = {});
    template <class Document, class Result>
    asio::awaitable<Result> request(TMDBPath path, std::vector<TMDBQueryItem> query, double TMDBCachePolicy::*ttl,
                                    std::function<Result(const Document&)> map);
    template <class Document, class Result>
    asio::awaitable<Result> requestOnStrand(TMDBPath path, std::vector<TMDBQueryItem> query,
                                            double TMDBCachePolicy::*ttl, std::function<Result(const Document&)> map);
    std::vector<TMDBQueryItem> withLanguage(std::vector<TMDBQueryItem> items) const;

    const std::string m_language;
    TMDBCachePolicy m_cachePolicy;
    const TMDBCredential m_credential;
    const std::shared_ptr<MetadataTransport> m_transport;
    const std::shared_ptr<MetadataCache> m_cache;
    const base::Url m_baseURL;
    const std::int64_t m_maxRetries;
    const double m_maxRetryWait;
    const std::shared_ptr<base::Clock> m_clock;
    const std::function<base::Date()> m_now;
};

// --- The pure parts of a request ------------------------------------------------------------------

// "path?" followed by the items sorted by name (stable; canonical order of names), each
// name=value, joined by "&"; nothing is percent-encoded and the credential never enters.
std::string tmdbCacheKey(std::string_view path, const std::vector<TMDBQueryItem>& query);
// "en,null" for a language whose code is exactly "en", else "<code>,en,null".
std::string tmdbIncludeVideoLanguage(std::string_view language);
std::string joinedNumbers(const std::vector<std::int64_t>& numbers, std::string_view separator);
// The UTC calendar day, "yyyy-MM-dd".
std::string dayString(base::Date date);
// The query items of a discover filter, movie or series form.
std::vector<TMDBQueryItem> discoverQueryItems(const DiscoverFilter& filter, bool series);
// The wait a 429's "retry-after" asks for: a decimal number of seconds, 0 or more, after trimming
// spaces and tabs; anything else (a date, "inf", a hexadecimal or negative number) gives none.
std::optional<double> retryAfterSeconds(std::optional<std::string_view> header);
// The transport failures that mean the network cannot be reached.
bool isConnectivityError(base::HttpErrorCode code) noexcept;

}  // namespace pellora::core
