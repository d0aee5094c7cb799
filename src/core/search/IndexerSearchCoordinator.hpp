#pragma once
// The one search service over every indexer the user configured. It keeps one entry per indexer
// (its definition, its own IndexerClient and its health), sends a query to every eligible indexer
// at once, each under its own time-out, records each indexer's success or failure, switches off an
// indexer that keeps failing (announced on the event streams), and returns one merged, ordered
// result with one outcome per indexer.
//
// A service on its own strand: every operation runs there and resumes the caller on its own
// executor; the per-indexer searches and tests run as child tasks off the strand. An automatic
// switch-off lives only here: the stored indexer stays enabled, and the next `setIndexers` that
// still lists it enabled brings it back with fresh health.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include <asio/any_io_executor.hpp>
#include <asio/awaitable.hpp>

#include "base/Uuid.hpp"
#include "base/async/AsyncQueue.hpp"
#include "base/async/FanOut.hpp"
#include "base/async/Service.hpp"
#include "core/indexers/TorznabQuery.hpp"
#include "core/records/IndexerDefinition.hpp"
#include "core/records/SecretStore.hpp"
#include "core/search/CoordinatedSearchResult.hpp"
#include "core/search/IndexerClientConfiguration.hpp"
#include "core/search/IndexerCoordinatorConfiguration.hpp"
#include "core/search/IndexerEvent.hpp"
#include "core/search/IndexerHealth.hpp"
#include "core/search/IndexerTestOutcome.hpp"

namespace pellora::core {

class IndexerClient;
class IndexerClock;
class IndexerTransport;

class IndexerSearchCoordinator : public base::Service<IndexerSearchCoordinator> {
public:
    // The secret store, transport, clock and client configuration go unchanged to every client the
    // coordinator creates.
    static std::shared_ptr<IndexerSearchCoordinator> create(const asio::any_io_executor& executor,
                                                            std::shared_ptr<SecretStore> secrets,
                                                            std::shared_ptr<IndexerTransport> transport,
                                                            std::shared_ptr<IndexerClock> clock,
                                                            IndexerClientConfiguration clientConfiguration,
                                                            IndexerCoordinatorConfiguration configuration);
    ~IndexerSearchCoordinator();

    // Replaces the registered set: entries not listed go (without events), then each definition is
    // upserted in list order.
    asio::awaitable<void> setIndexers(std::vector<IndexerDefinition> definitions);
    // Adds an indexer with fresh health, or updates one and keeps its health; an auto-disabled
    // indexer given as enabled comes back with fresh health and a `reenabled` event.
    asio::awaitable<void> upsert(IndexerDefinition definition);
    // Drops the entry with its client and health; no event.
    asio::awaitable<void> remove(base::Uuid id);
    // Every registered definition (disabled and auto-disabled ones included), by priority, then by
    // name in plain character order.
    asio::awaitable<std::vector<IndexerDefinition>> indexers();
    asio::awaitable<std::optional<IndexerHealth>> health(base::Uuid id);
    asio::awaitable<std::map<base::Uuid, IndexerHealth>> allHealth();
    // Switches an indexer on again with fresh health and announces it, whether or not it was
    // auto-disabled; nothing happens for an unknown id.
    asio::awaitable<void> reenable(base::Uuid id);

    // A stream of the events broadcast from now on; it ends its registration when its consumer
    // stops. Callable from any thread.
    base::AsyncQueue<IndexerEvent> events();

    // Searches every enabled indexer (limited to `indexerIDs` and to indexers carrying one of
    // `tags` when given) at once. Never fails: each indexer's failure is its outcome. A cancelled
    // caller still gets the result, in which the indexers still running are `cancelled`.
    asio::awaitable<CoordinatedSearchResult> search(TorznabQuery query,
                                                    std::optional<std::set<base::Uuid>> indexerIDs = std::nullopt,
                                                    std::optional<std::set<std::string>> tags = std::nullopt);
    // The connection test of every enabled indexer (every indexer with `includeDisabled`) at once,
    // ordered by name. Touches no health record.
    asio::awaitable<std::vector<IndexerTestOutcome>> testAll(bool includeDisabled);

    // The time one indexer gets for a search or a test under a base time-out.
    static double searchTimeout(const IndexerDefinition& definition, double base);
    static double testTimeout(const IndexerDefinition& definition, double base);

private:
    struct Entry {
        IndexerDefinition definition;
        std::shared_ptr<IndexerClient> client;
        IndexerHealth health;
    };
    struct Attempt;

    IndexerSearchCoordinator(const asio::any_io_executor& executor, std::shared_ptr<SecretStore> secrets,
                             std::shared_ptr<IndexerTransport> transport, std::shared_ptr<IndexerClock> clock,
                             IndexerClientConfiguration clientConfiguration,
                             IndexerCoordinatorConfiguration configuration);

    asio::awaitable<void> setIndexersOnStrand(std::vector<IndexerDefinition> definitions);
    asio::awaitable<void> upsertOnStrand(IndexerDefinition definition);
    asio::awaitable<void> reenableOnStrand(base::Uuid id);
    asio::awaitable<CoordinatedSearchResult> searchOnStrand(TorznabQuery query,
                                                            std::optional<std::set<base::Uuid>> indexerIDs,
                                                            std::optional<std::set<std::string>> tags);
    asio::awaitable<std::vector<IndexerTestOutcome>> testAllOnStrand(bool includeDisabled);

    void recordSuccess(const base::Uuid& id, double latency);
    void recordFailure(const base::Uuid& id, const IndexerError& error);

    std::unordered_map<base::Uuid, Entry> m_entries;
    std::shared_ptr<SecretStore> m_secrets;
    std::shared_ptr<IndexerTransport> m_transport;
    std::shared_ptr<IndexerClock> m_clock;
    IndexerClientConfiguration m_clientConfiguration;
    IndexerCoordinatorConfiguration m_configuration;

    base::FanOut<IndexerEvent> m_events;
};

}  // namespace pellora::core
