#pragma once
// The search service of one indexer. It speaks Torznab (also for "jackett", "torlock" and any
// other implementation text), Prowlarr's REST interface ("prowlarr") or a built-in provider's site
// (the provider's id) through the transport it is given, within the indexer's rate limit, with
// retries, back-off and Retry-After, and caches the indexer's capabilities. Every IndexerError that
// leaves it has the indexer's API key redacted. A service: its state belongs to its own strand,
// operations may be awaited from any executor and resume there.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <asio/any_io_executor.hpp>
#include <asio/awaitable.hpp>

#include "base/Url.hpp"
#include "base/async/Service.hpp"
#include "base/async/SharedTask.hpp"
#include "core/indexers/TorznabCapabilities.hpp"
#include "core/indexers/TorznabQuery.hpp"
#include "core/indexers/TorznabQueryBuilder.hpp"
#include "core/records/BuiltInProvider.hpp"
#include "core/records/IndexerDefinition.hpp"
#include "core/records/IndexerRelease.hpp"
#include "core/search/IndexerClientConfiguration.hpp"
#include "core/search/IndexerClock.hpp"
#include "core/search/IndexerSearchResponse.hpp"
#include "core/search/IndexerTransport.hpp"
#include "core/search/TokenBucket.hpp"

namespace pellora::core {

class SecretStore;
class IndexerError;

class IndexerClient final : public base::Service<IndexerClient> {
public:
    // Draws the jitter of each back-off; values outside 0...1 are clamped.
    using RandomSource = std::function<double()>;

    // An empty `random` draws uniformly from 0...1.
    static std::shared_ptr<IndexerClient> create(const asio::any_io_executor& executor, IndexerDefinition definition,
                                                 std::shared_ptr<SecretStore> secrets,
                                                 std::shared_ptr<IndexerTransport> transport,
                                                 std::shared_ptr<IndexerClock> clock,
                                                 IndexerClientConfiguration configuration = {},
                                                 RandomSource random = {});

    // The current configuration of the indexer; any thread.
    IndexerDefinition definition() const;
    const IndexerClientConfiguration& configuration() const noexcept { return m_configuration; }

    // A new rate limit rebuilds the token bucket; a new address, API path, id or implementation
    // drops the cached capabilities (and cancels a fetch in progress).
    asio::awaitable<void> update(IndexerDefinition definition);
    // Cached for `capsTTL`; concurrent callers share one fetch.
    asio::awaitable<TorznabCapabilities> capabilities(bool forceRefresh);
    // Throws IndexerError or the cancellation error.
    asio::awaitable<IndexerSearchResponse> search(TorznabQuery query);
    // A fresh capabilities fetch and a sample search of one result.
    asio::awaitable<IndexerTestResult> test();

    // Answers of "torlock" kept for reuse.
    static constexpr std::size_t kTorlockCacheCapacity = 128;
    static constexpr double kTorlockCacheSeconds = 60;

private:
    struct Fetched {
        std::string body;
        double latency = 0;
    };
    struct CachedCapabilities {
        TorznabCapabilities capabilities;
        double fetchedAt = 0;
    };
    struct CachedResponse {
        std::string body;
        double expiry = 0;
    };
    struct ProwlarrAttempt;
    struct TorznabAddress {
        base::Url url;
        // The API key and every credential put back into the address, for redaction.
        std::vector<std::string> secrets;
    };

    IndexerClient(const asio::any_io_executor& executor, IndexerDefinition definition,
                  std::shared_ptr<SecretStore> secrets, std::shared_ptr<IndexerTransport> transport,
                  std::shared_ptr<IndexerClock> clock, IndexerClientConfiguration configuration, RandomSource random);

    void applyUpdate(const IndexerDefinition& definition);
    void invalidateCapabilities();
    asio::awaitable<TorznabCapabilities> capabilitiesOnStrand(bool forceRefresh);
    asio::awaitable<TorznabCapabilities> fetchCapabilities();
    asio::awaitable<IndexerSearchResponse> searchOnStrand(TorznabQuery query);
    asio::awaitable<IndexerSearchResponse> torznabSearch(TorznabRequestPlan plan, std::optional<std::string> apiKey);
    asio::awaitable<IndexerTestResult> testOnStrand();
    asio::awaitable<IndexerSearchResponse> builtInProviderSearch(BuiltInProvider provider, TorznabQuery query);
    asio::awaitable<IndexerSearchResponse> prowlarrSearch(TorznabQuery query);
    static asio::awaitable<ProwlarrAttempt> prowlarrAttempt(std::shared_ptr<IndexerClient> self, TorznabQuery query,
                                                            std::int64_t prowlarrID,
                                                            std::vector<std::int64_t> categories,
                                                            std::optional<std::string> apiKey);
    std::optional<std::string> readIndexerAPIKey() const;
    // The Torznab address of a call, with the credentials kept in the secret store put back.
    asio::awaitable<TorznabAddress> torznabAddress(IndexerDefinition definition, std::string function,
                                                   std::vector<TorznabParameter> parameters,
                                                   std::optional<std::string> apiKey) const;
    // The one place the client talks HTTP: rate limit, retries, status mapping, size limit and the
    // "torlock" answer cache. Runs on the strand.
    asio::awaitable<Fetched> performIndexerRequest(base::Url url, std::optional<std::string> apiKey);
    IndexerHTTPRequest buildRequest(const IndexerDefinition& definition, const base::Url& url,
                                    const std::optional<std::string>& apiKey) const;
    void storeTorlockResponse(const std::string& url, const std::string& body);

    mutable std::mutex m_definitionMutex;
    IndexerDefinition m_definition;  // guarded by m_definitionMutex; written on the strand only
    std::shared_ptr<SecretStore> m_secrets;
    std::shared_ptr<IndexerTransport> m_transport;
    std::shared_ptr<IndexerClock> m_clock;
    const IndexerClientConfiguration m_configuration;
    RandomSource m_random;
    TokenBucket m_bucket;
    std::optional<CachedCapabilities> m_cachedCaps;
    base::SharedTask<TorznabCapabilities> m_capsTask;
    std::uint64_t m_capsGeneration = 0;
    std::map<std::string, CachedResponse> m_torlockResponseCache;
};

// Keeps the releases with no seeder count or at least `minimumSeeders` (below 1: all of them), in
// order; returns how many it removed.
std::int64_t applyMinimumSeeders(std::vector<IndexerRelease>& releases, std::int64_t minimumSeeders);

// The capabilities reported for implementations without a capabilities document: "torlock",
// "prowlarr" and the built-in providers.
TorznabCapabilities torlockCapabilities();
TorznabCapabilities prowlarrCapabilities();
TorznabCapabilities builtInProviderCapabilities(BuiltInProvider provider);

}  // namespace pellora::core
