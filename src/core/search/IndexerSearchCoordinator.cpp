/*
 * Operations on the entry map hop onto the strand, and searches and tests fan out from there as
 * child tasks holding copies of what they need. A search turns the selected entries into Attempt
 * values, with raceTimeout converting exceptions into errors; back on the strand these update
 * health, become outcomes and hand their releases to the deduplicator. Health feeds back into
 * selection: enough failures in a row clear an entry's enabled flag, and later searches skip it
 * until upsert or reenable sets it again. Other strand work can run during a wait, so entries are
 * looked up again by id afterwards rather than held by reference.
 */
#include "core/search/IndexerSearchCoordinator.hpp"

#include <algorithm>
#include <exception>
#include <utility>
#include <variant>

#include <asio/this_coro.hpp>

#include "base/Error.hpp"
#include "base/async/Cancellation.hpp"
#include "base/async/Race.hpp"
#include "base/async/TaskGroup.hpp"
#include "base/text/Text.hpp"
#include "core/indexers/IndexerError.hpp"
#include "core/search/IndexerClient.hpp"
#include "core/search/IndexerClock.hpp"
#include "core/search/ReleaseDeduplicator.hpp"

namespace pellora::core {

namespace {

constexpr double kChallengeSolverSearchTimeout = 180;
constexpr double kProwlarrTimeout = 30;
// Used when merging releases of an indexer that was removed while its search was still running,
// since its entry no longer supplies a priority.
constexpr std::int64_t kUnregisteredPriority = 25;

// Every failure of one indexer as an IndexerError: cancellation is `cancelled`, anything foreign
// is `network` with its text (secret query values removed).
IndexerError indexerErrorFrom(const std::exception_ptr& failure) {
    // Cancellation has to be tested first; otherwise the catch-all below would report it as a
    // network error.
    if (base::isCancellation(failure)) return IndexerError::cancelled();
    try {
        std::rethrow_exception(failure);
    } catch (const IndexerError& error) {
        return error;
    } catch (...) {
        return IndexerError::network(base::describeFailure(std::current_exception()));
    }
}

// Ends only by throwing and never yields a T. The result type is there so that the timer can stand
// beside the operation in a race over the same T.
template <class T>
asio::awaitable<T> timeoutAfter(std::shared_ptr<IndexerClock> clock, double seconds) {
    co_await clock->sleep(seconds);
    throw IndexerError::timeout();
}

// Races the operation against the indexer's time-out; the loser is cancelled and awaited.
template <class T>
asio::awaitable<std::variant<T, IndexerError>> raceTimeout(asio::awaitable<T> operation,
                                                           std::shared_ptr<IndexerClock> clock, double seconds) {
    // The try spans the whole race, so a failure reaches the caller as the variant's second
    // alternative. The child tasks rely on this to return an outcome for a failed indexer instead
    // of ending in an exception.
    try {
        // Creating the awaitable starts nothing: an asio coroutine runs only once awaited, so the
        // timer begins with the race.
        asio::awaitable<T> timer = timeoutAfter<T>(std::move(clock), seconds);
        co_return co_await base::race(std::move(operation), std::move(timer));
    } catch (...) {
        // An expired timer lands here too; its IndexerError::timeout passes through the conversion
        // unchanged.
        co_return indexerErrorFrom(std::current_exception());
    }
}

// The sort is stable, so items whose names compare equal stay in the order in which the task group
// handed them over.
template <class Item, class Name>
void sortByName(std::vector<Item>& items, Name name) {
    std::stable_sort(items.begin(), items.end(), [&](const Item& a, const Item& b) {
        return base::compareNumericallyIgnoringCase(name(a), name(b)) < 0;
    });
}

}  // namespace

// What one child task carries back to the strand. It identifies the indexer by id and by a copy of
// its name, because the entry may be changed or erased while the task runs.
struct IndexerSearchCoordinator::Attempt {
    base::Uuid indexerID;
    std::string name;
    std::variant<IndexerSearchResponse, IndexerError> result;
    double latency = 0;
};

// The constructor is private, which std::make_shared could not reach, hence the plain new inside a
// member function.
std::shared_ptr<IndexerSearchCoordinator> IndexerSearchCoordinator::create(
    const asio::any_io_executor& executor, std::shared_ptr<SecretStore> secrets,
    std::shared_ptr<IndexerTransport> transport, std::shared_ptr<IndexerClock> clock,
    IndexerClientConfiguration clientConfiguration, IndexerCoordinatorConfiguration configuration) {
    return std::shared_ptr<IndexerSearchCoordinator>(
        new IndexerSearchCoordinator(executor, std::move(secrets), std::move(transport), std::move(clock),
                                     std::move(clientConfiguration), configuration));
}

// The coordinator keeps what IndexerCoordinatorConfiguration::make returns, not the raw argument,
// so the failure threshold and the per-indexer time-out read later come from that result.
IndexerSearchCoordinator::IndexerSearchCoordinator(const asio::any_io_executor& executor,
                                                   std::shared_ptr<SecretStore> secrets,
                                                   std::shared_ptr<IndexerTransport> transport,
                                                   std::shared_ptr<IndexerClock> clock,
                                                   IndexerClientConfiguration clientConfiguration,
                                                   IndexerCoordinatorConfiguration configuration)
    : Service(executor),
      m_secrets(std::move(secrets)),
      m_transport(std::move(transport)),
      m_clock(std::move(clock)),
      m_clientConfiguration(std::move(clientConfiguration)),
      m_configuration(IndexerCoordinatorConfiguration::make(configuration)) {}

IndexerSearchCoordinator::~IndexerSearchCoordinator() = default;

// The constants are floors, not replacements. With a base of 20 an indexer with a solver gets 180,
// a Prowlarr one 30 and others 20; with a base of 200 they all get 200. The solver is checked
// first, so a Prowlarr indexer that has one gets the larger floor.
double IndexerSearchCoordinator::searchTimeout(const IndexerDefinition& definition, double base) {
    if (definition.flareSolverrURL) return std::max(base, kChallengeSolverSearchTimeout);
    if (definition.implementation == "prowlarr") return std::max(base, kProwlarrTimeout);
    return base;
}

// The solver address plays no part here: with a base of 20, an indexer that gets 180 seconds for a
// search gets 20 for its test, or 30 if it is a Prowlarr one.
double IndexerSearchCoordinator::testTimeout(const IndexerDefinition& definition, double base) {
    if (definition.implementation == "prowlarr") return std::max(base, kProwlarrTimeout);
    return base;
}

// --- Registry ---------------------------------------------------------------------------------------

asio::awaitable<void> IndexerSearchCoordinator::setIndexers(std::vector<IndexerDefinition> definitions) {
    return runOnStrand(setIndexersOnStrand(std::move(definitions)));
}

// With A and B registered and a list of B and C, A is erased, B is updated and keeps its health,
// and C starts fresh. If an id is listed twice, the later definition updates the entry made by the
// earlier one.
asio::awaitable<void> IndexerSearchCoordinator::setIndexersOnStrand(std::vector<IndexerDefinition> definitions) {
    std::set<base::Uuid> ids;
    // The ids are collected before the loop below moves the definitions away.
    for (const auto& definition : definitions) ids.insert(definition.id);
    std::erase_if(m_entries, [&](const auto& item) { return !ids.contains(item.first); });
    // Each upsert may suspend, so other strand work can see the set while only part of the list
    // has been applied.
    for (auto& definition : definitions) co_await upsertOnStrand(std::move(definition));
}

asio::awaitable<void> IndexerSearchCoordinator::upsert(IndexerDefinition definition) {
    return runOnStrand(upsertOnStrand(std::move(definition)));
}

asio::awaitable<void> IndexerSearchCoordinator::upsertOnStrand(IndexerDefinition definition) {
    const auto found = m_entries.find(definition.id);
    if (found == m_entries.end()) {
        // The client gets the strand's inner executor, so its work is not serialised with the
        // coordinator's. It receives a copy of the definition, which is still needed for the
        // entry.
        auto client = IndexerClient::create(strand().get_inner_executor(), definition, m_secrets, m_transport, m_clock,
                                            m_clientConfiguration);
        // Copied out first, because the Entry argument below moves the definition and the order in
        // which arguments are evaluated is not fixed.
        const base::Uuid id = definition.id;
        m_entries.emplace(id, Entry{std::move(definition), std::move(client), IndexerHealth{}});
        co_return;
    }
    Entry& entry = found->second;
    // Only an automatic switch-off is undone with fresh health. An indexer that was disabled
    // through its definition and is now enabled again keeps its counters and causes no event.
    if (entry.health.isAutoDisabled && definition.enabled) {
        entry.health = IndexerHealth{};
        m_events.publish(IndexerEvent::reenabled(definition.id, definition.name));
    }
    entry.definition = definition;
    // The copy keeps the client alive through the wait below, during which a remove could erase
    // the entry and leave the reference dangling.
    const std::shared_ptr<IndexerClient> client = entry.client;
    co_await client->update(std::move(definition));
}

asio::awaitable<void> IndexerSearchCoordinator::remove(base::Uuid id) {
    // Tasks already running hold their own pointer to the client and finish normally; when their
    // results come in, the health recording finds no entry and does nothing.
    auto work = [this, id] { m_entries.erase(id); };
    co_await callOnStrand(work);
}

asio::awaitable<std::vector<IndexerDefinition>> IndexerSearchCoordinator::indexers() {
    auto work = [this] {
        std::vector<IndexerDefinition> definitions;
        definitions.reserve(m_entries.size());
        for (const auto& [id, entry] : m_entries) definitions.push_back(entry.definition);
        // The map has no defined order, so the id as last key makes the result the same on each
        // call even for equal priorities and names. Lower priority numbers come first.
        std::sort(definitions.begin(), definitions.end(), [](const IndexerDefinition& a, const IndexerDefinition& b) {
            if (a.priority != b.priority) return a.priority < b.priority;
            if (a.name != b.name) return a.name < b.name;
            return a.id < b.id;
        });
        return definitions;
    };
    co_return co_await callOnStrand(work);
}

// An unknown id gives no value, while a registered indexer that was never queried gives a default
// health record.
asio::awaitable<std::optional<IndexerHealth>> IndexerSearchCoordinator::health(base::Uuid id) {
    auto work = [this, id]() -> std::optional<IndexerHealth> {
        const auto found = m_entries.find(id);
        if (found == m_entries.end()) return std::nullopt;
        return found->second.health;
    };
    co_return co_await callOnStrand(work);
}

// The copy is made in one piece of strand work, so no record in it can be half updated.
asio::awaitable<std::map<base::Uuid, IndexerHealth>> IndexerSearchCoordinator::allHealth() {
    auto work = [this] {
        std::map<base::Uuid, IndexerHealth> all;
        for (const auto& [id, entry] : m_entries) all.emplace(id, entry.health);
        return all;
    };
    co_return co_await callOnStrand(work);
}

asio::awaitable<void> IndexerSearchCoordinator::reenable(base::Uuid id) { return runOnStrand(reenableOnStrand(id)); }

asio::awaitable<void> IndexerSearchCoordinator::reenableOnStrand(base::Uuid id) {
    const auto found = m_entries.find(id);
    if (found == m_entries.end()) co_return;
    Entry& entry = found->second;
    // The entry changes before the wait, so a search that starts while the client is still
    // updating already includes this indexer.
    entry.definition.enabled = true;
    entry.health = IndexerHealth{};
    // Definition, name and client are copied out because the entry may be gone once the update
    // finishes. The event needs the name after the definition has been moved.
    IndexerDefinition definition = entry.definition;
    const std::string name = definition.name;
    const std::shared_ptr<IndexerClient> client = entry.client;
    co_await client->update(std::move(definition));
    // Published only after the client has taken the update; if that throws, the entry stays
    // enabled but no event goes out.
    m_events.publish(IndexerEvent::reenabled(id, name));
}

// --- Health -----------------------------------------------------------------------------------------

void IndexerSearchCoordinator::recordSuccess(const base::Uuid& id, double latency) {
    const auto found = m_entries.find(id);
    if (found == m_entries.end()) return;
    IndexerHealth& health = found->second.health;
    health.totalQueries += 1;
    // This ends the failure streak but leaves isAutoDisabled and the enabled flag alone, so a late
    // success from a search begun before the switch-off does not bring the indexer back.
    health.consecutiveFailures = 0;
    health.lastSuccess = base::currentDate();
    health.lastLatency = latency;
    // A moving average that leans on the past: an average of 2.0 s and a new latency of 1.0 s give
    // 0.3 * 1.0 + 0.7 * 2.0 = 1.7 s. The first measurement is taken as it is.
    health.averageLatency = health.averageLatency ? 0.3 * latency + 0.7 * *health.averageLatency : latency;
}

void IndexerSearchCoordinator::recordFailure(const base::Uuid& id, const IndexerError& error) {
    // Errors that do not count leave the whole record untouched: the query is not added to the
    // total, and a running failure streak is neither extended nor ended.
    if (!error.countsAgainstHealth()) return;
    const auto found = m_entries.find(id);
    if (found == m_entries.end()) return;
    Entry& entry = found->second;
    IndexerHealth& health = entry.health;
    health.totalQueries += 1;
    health.totalFailures += 1;
    health.consecutiveFailures += 1;
    health.lastError = error;
    health.lastFailure = base::currentDate();
    // Overlapping searches can report more failures after the switch-off. The enabled check lets
    // those raise the counters without a second event: with a threshold of 5, the fifth failure in
    // a row disables and announces, the sixth only counts.
    if (entry.definition.enabled && health.consecutiveFailures >= m_configuration.failureThreshold) {
        entry.definition.enabled = false;
        health.isAutoDisabled = true;
        m_events.publish(IndexerEvent::autoDisabled(id, entry.definition.name, health.consecutiveFailures, error));
    }
}

// --- Events -----------------------------------------------------------------------------------------

base::AsyncQueue<IndexerEvent> IndexerSearchCoordinator::events() { return m_events.subscribe(); }

// --- Search -----------------------------------------------------------------------------------------

asio::awaitable<CoordinatedSearchResult> IndexerSearchCoordinator::search(
    TorznabQuery query, std::optional<std::set<base::Uuid>> indexerIDs, std::optional<std::set<std::string>> tags) {
    return runOnStrand(searchOnStrand(std::move(query), std::move(indexerIDs), std::move(tags)));
}

asio::awaitable<CoordinatedSearchResult> IndexerSearchCoordinator::searchOnStrand(
    TorznabQuery query, std::optional<std::set<base::Uuid>> indexerIDs, std::optional<std::set<std::string>> tags) {
    // A cancelled caller still gets its result: cancellation reaches the children, whose
    // indexers end as `cancelled`, and the waits below must still run.
    co_await asio::this_coro::throw_if_cancelled(false);

    // Children run on the inner executor, so a slow indexer does not hold up other work on the
    // strand.
    base::TaskGroup<Attempt> group(strand().get_inner_executor());
    // Nothing in this loop suspends, so the map cannot change while it is being walked.
    for (const auto& [id, entry] : m_entries) {
        const IndexerDefinition& definition = entry.definition;
        if (!definition.enabled) continue;
        // Both filters must pass. An absent filter sets no limit, but an empty set matches
        // nothing, and an indexer without tags is skipped whenever a tag filter is given.
        if (indexerIDs && !indexerIDs->contains(id)) continue;
        if (tags && std::none_of(definition.tags.begin(), definition.tags.end(),
                                 [&](const std::string& tag) { return tags->contains(tag); })) {
            continue;
        }
        // The lambda captures nothing and takes its data as parameters: those are stored in the
        // coroutine frame, while captures would die with the temporary lambda before the task has
        // finished.
        group.spawn([](std::shared_ptr<IndexerClient> client, std::shared_ptr<IndexerClock> clock, base::Uuid id,
                       std::string name, double timeout, TorznabQuery query) -> asio::awaitable<Attempt> {
            // Read inside the task, so time spent waiting for the executor before the task starts
            // is not counted as latency.
            const double start = clock->now();
            asio::awaitable<IndexerSearchResponse> searching = client->search(std::move(query));
            auto result = co_await raceTimeout(std::move(searching), clock, timeout);
            // The clamp keeps the latency at zero should the clock read earlier than at the start.
            const double latency = std::max(0.0, clock->now() - start);
            co_return Attempt{id, std::move(name), std::move(result), latency};
        }(entry.client, m_clock, id, definition.name, searchTimeout(definition, m_configuration.perIndexerTimeout),
                                                                             query));
    }
    // The loop ends when the group has no more results. Entries may have been changed, removed or
    // re-enabled during these waits; after them nothing suspends, so health, outcomes and
    // priorities are handled in one uninterrupted strand turn.
    std::vector<Attempt> attempts;
    while (std::optional<Attempt> attempt = co_await group.next()) attempts.push_back(std::move(*attempt));

    // Each answer's releases stay in their own list; merging reaches them where they lie and moves
    // only the kept ones, once, into their final order.
    std::vector<std::vector<IndexerRelease>> releases;
    releases.reserve(attempts.size());
    std::vector<IndexerSearchOutcome> outcomes;
    outcomes.reserve(attempts.size());
    for (Attempt& attempt : attempts) {
        if (auto* response = std::get_if<IndexerSearchResponse>(&attempt.result)) {
            // Counted before the move below, which takes the releases out of the response.
            const auto count = static_cast<std::int64_t>(response->releases.size());
            releases.push_back(std::move(response->releases));
            recordSuccess(attempt.indexerID, attempt.latency);
            outcomes.push_back(IndexerSearchOutcome{attempt.indexerID, attempt.name,
                                                    IndexerSearchOutcome::Status::success(count), attempt.latency,
                                                    response->skippedItems, response->isPartial});
        } else {
            const IndexerError& error = std::get<IndexerError>(attempt.result);
            recordFailure(attempt.indexerID, error);
            outcomes.push_back(IndexerSearchOutcome{attempt.indexerID, attempt.name,
                                                    IndexerSearchOutcome::Status::failure(error), attempt.latency, 0,
                                                    false});
        }
    }
    sortByName(outcomes, [](const IndexerSearchOutcome& outcome) -> const std::string& { return outcome.indexerName; });

    // Priorities are read after the search, so one changed meanwhile already applies to this
    // merge. Disabled entries are included, since an indexer may have been switched off after it
    // was asked.
    std::unordered_map<base::Uuid, std::int64_t> priorities;
    for (const auto& [id, entry] : m_entries) priorities.emplace(id, entry.definition.priority);
    // Capturing the local map by reference is enough because the merge below finishes before this
    // function returns.
    const ReleaseDeduplicator::Priority priority = [&priorities](const base::Uuid& id) {
        const auto found = priorities.find(id);
        return found == priorities.end() ? kUnregisteredPriority : found->second;
    };
    ReleaseDeduplicator::Deduplicated merged = ReleaseDeduplicator::deduplicateAndSort(std::move(releases), priority);
    co_return CoordinatedSearchResult{std::move(merged.releases), std::move(outcomes), merged.removed};
}

// --- Connection test --------------------------------------------------------------------------------

asio::awaitable<std::vector<IndexerTestOutcome>> IndexerSearchCoordinator::testAll(bool includeDisabled) {
    return runOnStrand(testAllOnStrand(includeDisabled));
}

// A passing test does not bring an auto-disabled indexer back; that takes an upsert or a reenable.
asio::awaitable<std::vector<IndexerTestOutcome>> IndexerSearchCoordinator::testAllOnStrand(bool includeDisabled) {
    // As in a search, a cancelled caller must still collect its children, so the waits below must
    // not throw.
    co_await asio::this_coro::throw_if_cancelled(false);

    base::TaskGroup<IndexerTestOutcome> group(strand().get_inner_executor());
    for (const auto& [id, entry] : m_entries) {
        if (!includeDisabled && !entry.definition.enabled) continue;
        group.spawn([](std::shared_ptr<IndexerClient> client, std::shared_ptr<IndexerClock> clock, base::Uuid id,
                       std::string name,
                       double timeout) -> asio::awaitable<IndexerTestOutcome> {
            asio::awaitable<IndexerTestResult> testing = client->test();
            // The clock can be moved here because, unlike in a search, it is not read again: no
            // latency is measured around the test.
            auto result = co_await raceTimeout(std::move(testing), std::move(clock), timeout);
            co_return IndexerTestOutcome{id, std::move(name), std::move(result)};
        }(entry.client, m_clock, id, entry.definition.name,
                                       testTimeout(entry.definition, m_configuration.perIndexerTimeout)));
    }
    std::vector<IndexerTestOutcome> outcomes;
    while (std::optional<IndexerTestOutcome> outcome = co_await group.next()) outcomes.push_back(std::move(*outcome));
    sortByName(outcomes, [](const IndexerTestOutcome& outcome) -> const std::string& { return outcome.indexerName; });
    co_return outcomes;
}

}  // namespace pellora::core
