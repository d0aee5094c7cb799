/*
 * Runs the search coordinator against several scripted indexers and checks what it merges, times
 * out, switches off and announces. IndexerFarm plays the network and picks an answer by host name,
 * so indexer(n) and host(n) must agree on the address. CoordinatorFixture holds the context,
 * clock, farm and coordinator, and its helpers spawn an operation and drive it to the end on
 * virtual time. Health and event streams belong to the coordinator and carry over from one search
 * to the next within a test, so the order of searches, upserts and checks matters.
 */
#include "core/search/IndexerSearchCoordinator.hpp"

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <asio/io_context.hpp>

#include "base/Uuid.hpp"
#include "core/search/IndexerClientTestSupport.hpp"

namespace pellora::core {
namespace {

using test::RecordingClock;
using test::respond;

constexpr const char* kCaps = "<caps><searching><search available='yes' supportedParams='q'/></searching></caps>";
// Never answers by itself: the coordinator's time-out or a cancellation ends the request.
constexpr double kHang = 1e7;

struct Item {
    std::string title;
    std::string hash;
    std::int64_t seeders;
};

std::string feed(const std::vector<Item>& items) {
    // Pads a short hash with zeros on the left to 40 characters, so "aa" becomes 38 zeros and aa.
    // The letter case is kept. The hash must not be longer than 40, as the subtraction is
    // unsigned.
    const auto fullHash = [](const std::string& h) { return std::string(40 - h.size(), '0') + h; };
    std::string body = "<rss xmlns:torznab='http://torznab.com/schemas/2015/feed'><channel>";
    for (const Item& item : items) {
        // The title doubles as the guid, and the padded hash also ends the link, so two items with
        // the same hash share a link as well.
        body += fmt::format(
            "<item><title>{0}</title><guid>{0}</guid><link>https://x.test/{1}</link><size>1000</size>"
            "<torznab:attr name='seeders' value='{2}'/><torznab:attr name='infohash' value='{1}'/></item>",
            item.title, fullHash(item.hash), item.seeders);
    }
    return body + "</channel></rss>";
}

// Indexers told apart by host: each answers its searches after its own latency, with its own
// answer (or exception). Capability requests are answered at once.
class IndexerFarm final : public IndexerTransport {
public:
    struct Behaviour {
        double latency = 0;
        // An empty function is allowed too: send() then falls back to an empty feed, which is what
        // {kHang, {}} and {0, {}} rely on.
        std::function<IndexerHTTPResponse()> answer = [] { return respond(200, feed({})); };
    };

    explicit IndexerFarm(std::shared_ptr<RecordingClock> clock) : m_clock(std::move(clock)) {}

    void set(const std::string& host, Behaviour behaviour) {
        std::lock_guard lock(m_mutex);
        m_behaviours[host] = std::move(behaviour);
    }
    int searches(const std::string& host) const {
        std::lock_guard lock(m_mutex);
        const auto found = m_searches.find(host);
        return found == m_searches.end() ? 0 : found->second;
    }
    // Counts requests whose latency has run out. One that is cancelled during its sleep raises
    // searches() but not this.
    int answered(const std::string& host) const {
        std::lock_guard lock(m_mutex);
        const auto found = m_answered.find(host);
        return found == m_answered.end() ? 0 : found->second;
    }

    asio::awaitable<IndexerHTTPResponse> send(IndexerHTTPRequest request) override {
        const std::string host = *request.url.host;
        // Handled before the counters, so searches() leaves capability requests out and a failing
        // answer cannot hit them.
        if (request.url.toString().find("t=caps") != std::string::npos) co_return respond(200, kCaps);
        Behaviour behaviour;
        {
            std::lock_guard lock(m_mutex);
            ++m_searches[host];
            // Copied under the lock, so a set() during the wait does not change a request under
            // way. An unknown host gets a default entry: no latency and an empty feed.
            behaviour = m_behaviours[host];
        }
        if (behaviour.latency > 0) co_await m_clock->sleep(behaviour.latency);
        {
            std::lock_guard lock(m_mutex);
            ++m_answered[host];
        }
        // Called outside the lock. An exception from the answer leaves send() as a transport's
        // would, after the request was counted as answered.
        co_return behaviour.answer ? behaviour.answer() : respond(200, feed({}));
    }

private:
    std::shared_ptr<RecordingClock> m_clock;
    mutable std::mutex m_mutex;
    std::map<std::string, Behaviour> m_behaviours;
    std::map<std::string, int> m_searches;
    std::map<std::string, int> m_answered;
};

// The number is padded with zeros to the twelve digits of the last UUID group, so idFor(1) ends in
// 000000000001.
base::Uuid idFor(int n) { return *base::Uuid::parse(fmt::format("00000000-0000-4000-8000-{:012}", n)); }

// A smaller priority number ranks higher. The rate is unlimited, so no token wait adds to the
// measured latencies.
IndexerDefinition indexer(int n, std::string name, std::int64_t priority = 10, std::vector<std::string> tags = {}) {
    return IndexerDefinition(idFor(n), std::move(name), *base::Url::parse(fmt::format("https://i{}.test", n)),
                             "torznab", "/api", std::nullopt, true, priority, {}, 0, IndexerRateLimit::unlimited(),
                             std::move(tags));
}
std::string host(int n) { return fmt::format("i{}.test", n); }

struct CoordinatorFixture {
    asio::io_context context;
    std::shared_ptr<RecordingClock> clock = std::make_shared<RecordingClock>(std::make_shared<base::ManualClock>());
    std::shared_ptr<IndexerFarm> farm = std::make_shared<IndexerFarm>(clock);
    // A time-out of 15 s per indexer, and five failures in a row before one is switched off.
    IndexerCoordinatorConfiguration configuration{15, 5};
    std::shared_ptr<IndexerSearchCoordinator> coordinator;

    explicit CoordinatorFixture(std::vector<IndexerDefinition> definitions = {}) {
        IndexerClientConfiguration clientConfiguration;
        // One attempt per search, so a failing answer costs one request and no backoff wait; the
        // request counts and latencies in the tests depend on it.
        clientConfiguration.maxAttempts = 1;
        coordinator = IndexerSearchCoordinator::create(context.get_executor(), std::make_shared<InMemorySecretStore>(),
                                                       farm, clock, clientConfiguration, configuration);
        // Runs the context, so the registry is filled before the constructor returns.
        setIndexers(std::move(definitions));
    }

    template <class T>
    T run(asio::awaitable<T> operation) {
        return test::runTask(context, *clock, base::spawnTask(context.get_executor(), std::move(operation)));
    }
    // Chosen over the template for operations without a result: there is no value to join, so just
    // the error is passed on.
    void run(asio::awaitable<void> operation) {
        auto task = base::spawnTask(context.get_executor(), std::move(operation));
        test::runOnVirtualTime(context, *clock, [&] { return task.isDone(); });
        if (auto error = task.error()) std::rethrow_exception(error);
    }
    void setIndexers(std::vector<IndexerDefinition> definitions) {
        run(coordinator->setIndexers(std::move(definitions)));
    }
    CoordinatedSearchResult search(std::optional<std::set<base::Uuid>> ids = std::nullopt,
                                   std::optional<std::set<std::string>> tags = std::nullopt) {
        return run(coordinator->search(TorznabQuery::generic("dune", std::nullopt, std::nullopt, std::nullopt),
                                       std::move(ids), std::move(tags)));
    }
    // An unknown id gives fresh health here. A test that must tell a removed indexer from an
    // unused one asks the coordinator directly.
    IndexerHealth health(int n) { return run(coordinator->health(idFor(n))).value_or(IndexerHealth{}); }
    // The next `count` events, each of which must be queued already.
    std::vector<IndexerEvent> take(base::AsyncQueue<IndexerEvent>& stream, std::size_t count) {
        std::vector<IndexerEvent> events;
        for (std::size_t i = 0; i < count; ++i) {
            auto next = base::spawnTask(context.get_executor(), stream.next());
            pellora::test::drain(context);
            if (!next.isDone()) {
                ADD_FAILURE() << "only " << i << " events were queued";
                // Withdraws the waiting read; left in place, it could take an event meant for a
                // later one.
                next.cancel();
                pellora::test::drain(context);
                return events;
            }
            // next() can also finish without a value. Nothing is added then, and the result is
            // shorter than `count`.
            if (auto value = pellora::test::runToEnd(context, next.join())) events.push_back(std::move(*value));
        }
        return events;
    }
    // True when nothing is queued; the check ends the stream.
    bool nothingQueued(base::AsyncQueue<IndexerEvent>& stream) {
        auto next = base::spawnTask(context.get_executor(), stream.next());
        pellora::test::drain(context);
        // Read before the cancel, which completes the task and would make isDone() true either
        // way.
        const bool waiting = !next.isDone();
        next.cancel();
        pellora::test::drain(context);
        return waiting;
    }
};

std::vector<std::string> namesOf(const CoordinatedSearchResult& result) {
    std::vector<std::string> names;
    for (const auto& outcome : result.outcomes) names.push_back(outcome.indexerName);
    return names;
}

TEST(IndexerSearchCoordinator, MergesOrdersAndRecordsEveryIndexer) {
    CoordinatorFixture f({indexer(1, "x 10", 5), indexer(2, "x 2", 1), indexer(3, "alpha"), indexer(4, "Beta")});
    f.farm->set(host(1), {2.0, [] {
                              return respond(200, feed({{"Dune.2021.1080p", "aa", 5}, {"Dune.2021.720p", "bb", 50}}));
                          }});
    // The hash of indexer 1's first release in upper case, under a differently written title: the
    // two must be recognised as the same release.
    f.farm->set(host(2), {1.0, [] { return respond(200, feed({{"Dune 2021 1080p", "AA", 5}})); }});
    f.farm->set(host(3), {0.5, [] { return respond(404); }});
    f.farm->set(host(4), {0.0, [] { return respond(200, feed({})); }});

    const CoordinatedSearchResult result = f.search();
    // Outcomes are sorted by name, ignoring case and reading digits as numbers: alpha before Beta,
    // x 2 before x 10. By order of arrival Beta would come first.
    EXPECT_EQ(namesOf(result), (std::vector<std::string>{"alpha", "Beta", "x 2", "x 10"}));
    ASSERT_EQ(result.releases.size(), 2u);
    EXPECT_EQ(result.duplicatesRemoved, 1);
    // More seeders rank higher, 50 before 5, even though this release comes from the indexer with
    // the lower rank.
    EXPECT_EQ(result.releases[0].title, "Dune.2021.720p");
    // Equal seeders: the preferred indexer's copy is kept, the other indexer is listed.
    EXPECT_EQ(result.releases[1].indexerID, idFor(2));
    EXPECT_EQ(result.releases[1].alsoFoundOn, std::vector<base::Uuid>{idFor(1)});
    EXPECT_EQ(result.succeededCount(), 3);
    EXPECT_EQ(result.failedCount(), 1);

    EXPECT_EQ(result.outcomes[0].status, IndexerSearchOutcome::Status::failure(IndexerError::httpStatus(404)));
    EXPECT_NEAR(result.outcomes[0].latency, 0.5, 1e-6);
    EXPECT_EQ(result.outcomes[1].status, IndexerSearchOutcome::Status::success(0));
    // The outcome counts what the indexer returned, 2, although one of these was merged into the
    // other indexer's copy.
    EXPECT_EQ(result.outcomes[3].status, IndexerSearchOutcome::Status::success(2));
    EXPECT_NEAR(result.outcomes[3].latency, 2.0, 1e-6);

    const IndexerHealth failed = f.health(3);
    EXPECT_EQ(failed.consecutiveFailures, 1);
    EXPECT_EQ(failed.lastError, IndexerError::httpStatus(404));
    EXPECT_TRUE(failed.lastFailure.has_value());
    // An empty feed is a success with no releases, not a failure.
    const IndexerHealth empty = f.health(4);
    EXPECT_EQ(empty.totalQueries, 1);
    EXPECT_TRUE(empty.lastSuccess.has_value());

    // Latencies 2.0, then 1.0: the running average weighs the newest by 0.3.
    f.farm->set(host(1), {1.0, [] { return respond(200, feed({})); }});
    f.search();
    const IndexerHealth averaged = f.health(1);
    EXPECT_NEAR(averaged.lastLatency.value_or(0), 1.0, 1e-6);
    // 0.3 * 1.0 + 0.7 * 2.0 = 1.7. The first search has set the average to its own latency instead
    // of weighing it against 0.
    EXPECT_NEAR(averaged.averageLatency.value_or(0), 1.7, 1e-6);
    EXPECT_EQ(averaged.totalQueries, 2);
}

// Each kind has a minimum, and the larger of it and the base applies. A search gets 180 with a
// solver and 30 for prowlarr; a test gets 30 for prowlarr. Otherwise the base stands, and a base
// of 200 wins in each of its rows. A solver lengthens searches but not tests, so prowlarr behind a
// solver has 180 and 30.
TEST(IndexerSearchCoordinator, TimeOutsPerKindOfIndexer) {
    auto solver = indexer(1, "solver");
    solver.flareSolverrURL = base::Url::parse("http://solver.test:8191");
    auto prowlarrSolver = solver;
    prowlarrSolver.implementation = "prowlarr";
    auto prowlarr = indexer(2, "prowlarr");
    prowlarr.implementation = "prowlarr";
    const auto torznab = indexer(3, "torznab");
    struct Row {
        // Refers to the definitions above, which have to outlive the table.
        const IndexerDefinition& definition;
        double base, search, test;
    };
    const Row rows[] = {
        {solver, 15, 180, 15},   {prowlarrSolver, 15, 180, 30}, {prowlarr, 15, 30, 30},   {torznab, 15, 15, 15},
        {solver, 200, 200, 200}, {prowlarr, 200, 200, 200},     {torznab, 200, 200, 200},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(IndexerSearchCoordinator::searchTimeout(row.definition, row.base), row.search) << row.definition.name;
        EXPECT_EQ(IndexerSearchCoordinator::testTimeout(row.definition, row.base), row.test) << row.definition.name;
    }
}

TEST(IndexerSearchCoordinator, AnIndexerPastItsTimeOutFailsAndItsReleasesAreDropped) {
    CoordinatorFixture f({indexer(1, "slow"), indexer(2, "quick")});
    f.farm->set(host(1), {20, [] { return respond(200, feed({{"Late", "cc", 1}})); }});
    f.farm->set(host(2), {1, [] { return respond(200, feed({{"Early", "dd", 1}})); }});
    const CoordinatedSearchResult result = f.search();
    ASSERT_EQ(result.outcomes.size(), 2u);
    EXPECT_EQ(result.outcomes[1].indexerName, "slow");
    EXPECT_EQ(result.outcomes[1].status, IndexerSearchOutcome::Status::failure(IndexerError::timeout()));
    // The latency is the time-out itself, not the 20 s the answer would have taken. The request
    // ends in its sleep, so the farm counts no answer for this host.
    EXPECT_NEAR(result.outcomes[1].latency, 15, 1e-6);
    EXPECT_EQ(f.farm->answered(host(1)), 0);
    ASSERT_EQ(result.releases.size(), 1u);
    EXPECT_EQ(result.releases[0].title, "Early");
    EXPECT_EQ(f.health(1).lastError, IndexerError::timeout());
}

TEST(IndexerSearchCoordinator, SwitchesOffAtTheThresholdAndComesBackWithTheNextSetIndexers) {
    const auto definition = indexer(1, "flaky");
    CoordinatorFixture f({definition, indexer(2, "steady")});
    // Both subscribe before the failures, and each stream gets its own copy of an event instead of
    // sharing one queue.
    auto first = f.coordinator->events();
    auto second = f.coordinator->events();
    f.farm->set(host(1), {kHang, {}});
    // Each search runs into the 15 s time-out, so the fifth brings the run to the threshold of 5.
    for (int i = 0; i < 5; ++i) f.search();

    const IndexerHealth health = f.health(1);
    EXPECT_TRUE(health.isAutoDisabled);
    EXPECT_EQ(health.consecutiveFailures, 5);
    EXPECT_EQ(health.totalFailures, 5);
    const auto expected = IndexerEvent::autoDisabled(idFor(1), "flaky", 5, IndexerError::timeout());
    EXPECT_EQ(f.take(first, 1), std::vector<IndexerEvent>{expected});
    EXPECT_EQ(f.take(second, 1), std::vector<IndexerEvent>{expected});
    // This check finishes `second`; `first` stays open to see the indexer come back.
    EXPECT_TRUE(f.nothingQueued(second));
    const auto listed = f.run(f.coordinator->indexers());
    ASSERT_EQ(listed.size(), 2u);
    EXPECT_FALSE(listed[0].enabled);

    // The sixth search neither asks it nor lists it.
    const CoordinatedSearchResult sixth = f.search();
    EXPECT_EQ(namesOf(sixth), std::vector<std::string>{"steady"});
    EXPECT_EQ(f.farm->searches(host(1)), 5);

    // Still disabled by the user: stays auto-disabled, without an event.
    auto late = f.coordinator->events();
    auto off = definition;
    off.enabled = false;
    f.run(f.coordinator->upsert(off));
    EXPECT_TRUE(f.health(1).isAutoDisabled);

    // The stored indexer is still enabled: the next setIndexers brings it back with fresh health.
    // The late subscriber's first event is this one: the upsert above announced nothing.
    f.setIndexers({definition, indexer(2, "steady")});
    EXPECT_EQ(f.health(1), IndexerHealth{});
    EXPECT_EQ(f.take(late, 1), std::vector<IndexerEvent>{IndexerEvent::reenabled(idFor(1), "flaky")});
    EXPECT_EQ(f.take(first, 1).size(), 1u);
    EXPECT_TRUE(f.nothingQueued(late));
    first.stop();
    // The farm now answers at once with an empty feed, which counts as a success, so both indexers
    // succeed.
    f.farm->set(host(1), {0, {}});
    EXPECT_EQ(f.search().succeededCount(), 2);
}

TEST(IndexerSearchCoordinator, OverlappingSearchesSwitchAnIndexerOffOnce) {
    CoordinatorFixture f;
    f.configuration = IndexerCoordinatorConfiguration{.perIndexerTimeout = 15, .failureThreshold = 1};
    // The fixture's constructor has already built a coordinator with the threshold of 5. A new one
    // is created from the changed configuration, and its registry has to be filled again.
    f.coordinator = IndexerSearchCoordinator::create(f.context.get_executor(), std::make_shared<InMemorySecretStore>(),
                                                     f.farm, f.clock, IndexerClientConfiguration{}, f.configuration);
    f.setIndexers({indexer(1, "flaky")});
    f.farm->set(host(1), {kHang, {}});
    auto events = f.coordinator->events();
    const auto query = TorznabQuery::generic("dune", std::nullopt, std::nullopt, std::nullopt);
    // Both searches ask the indexer before either has failed. Each time-out is counted, giving 2
    // failures in a row, but the event belongs to the switch from on to off and does not repeat
    // for the second.
    auto first = base::spawnTask(f.context.get_executor(), f.coordinator->search(query));
    auto second = base::spawnTask(f.context.get_executor(), f.coordinator->search(query));
    test::runOnVirtualTime(f.context, *f.clock, [&] { return first.isDone() && second.isDone(); });
    EXPECT_EQ(f.take(events, 1),
              std::vector<IndexerEvent>{IndexerEvent::autoDisabled(idFor(1), "flaky", 1, IndexerError::timeout())});
    EXPECT_TRUE(f.nothingQueued(events));
    EXPECT_EQ(f.health(1).consecutiveFailures, 2);
    EXPECT_TRUE(f.health(1).isAutoDisabled);
}

TEST(IndexerSearchCoordinator, ASuccessResetsTheRunAndSomeErrorsNeverCount) {
    CoordinatorFixture f({indexer(1, "flaky")});
    const auto fail = IndexerFarm::Behaviour{0, [] { return respond(404); }};
    const auto succeed = IndexerFarm::Behaviour{0, [] { return respond(200, feed({})); }};
    // Without the reset the run would reach 6 and pass the threshold of 5; with it, the last four
    // failures leave it at 4.
    for (const auto& behaviour : {fail, fail, succeed, fail, fail, fail, fail}) {
        f.farm->set(host(1), behaviour);
        f.search();
    }
    IndexerHealth health = f.health(1);
    EXPECT_FALSE(health.isAutoDisabled);
    EXPECT_EQ(health.consecutiveFailures, 4);
    EXPECT_EQ(health.totalQueries, 7);

    // The run stands at 4, so a single counted error would switch the indexer off. These errors
    // still appear in the outcome, but health compares equal before and after, the query total
    // included.
    for (const auto& error :
         {IndexerError::challengeSolverFailed(), IndexerError::unsupportedSearch("no"), IndexerError::cancelled()}) {
        f.farm->set(host(1), {0, [error]() -> IndexerHTTPResponse { throw error; }});
        const CoordinatedSearchResult result = f.search();
        ASSERT_EQ(result.outcomes.size(), 1u);
        EXPECT_EQ(result.outcomes[0].status, IndexerSearchOutcome::Status::failure(error));
        EXPECT_EQ(f.health(1), health) << error.technicalDetail();
    }
}

TEST(IndexerSearchCoordinator, SelectsByEnabledIdsAndTags) {
    auto off = indexer(3, "off", 10, {"anime"});
    off.enabled = false;
    CoordinatorFixture f({indexer(1, "capital", 10, {"Anime"}), indexer(2, "both", 10, {"movies", "anime"}), off,
                          indexer(4, "untagged")});
    EXPECT_EQ(namesOf(f.search()), (std::vector<std::string>{"both", "capital", "untagged"}));
    // An empty set selects nothing, unlike a missing filter, which leaves the enabled indexers in.
    EXPECT_TRUE(f.search(std::set<base::Uuid>{}).outcomes.empty());
    EXPECT_TRUE(f.search(std::nullopt, std::set<std::string>{}).outcomes.empty());
    // Tags match by exact case, so "Anime" is not found. The indexer "off" stays out in spite of
    // its matching tag because it is disabled.
    EXPECT_EQ(namesOf(f.search(std::nullopt, std::set<std::string>{"anime"})), std::vector<std::string>{"both"});
    // Naming an id does not enable it: indexer 3 is left out.
    EXPECT_EQ(namesOf(f.search(std::set<base::Uuid>{idFor(1), idFor(3)})), std::vector<std::string>{"capital"});

    CoordinatorFixture empty;
    const CoordinatedSearchResult none = empty.search();
    EXPECT_TRUE(none.releases.empty() && none.outcomes.empty());
    EXPECT_EQ(none.duplicatesRemoved, 0);
}

TEST(IndexerSearchCoordinator, ACancelledCallerStillGetsItsResult) {
    CoordinatorFixture f({indexer(1, "hanging"), indexer(2, "quick")});
    f.farm->set(host(1), {kHang, {}});
    f.farm->set(host(2), {1, [] { return respond(200, feed({{"Dune", "ee", 3}})); }});
    auto task =
        base::spawnTask(f.context.get_executor(),
                        f.coordinator->search(TorznabQuery::generic("dune", std::nullopt, std::nullopt, std::nullopt)));
    // Waits until the quick answer has been given; the drain below then lets the coordinator take
    // it in before the cancel. Without that order the quick indexer could end as cancelled too.
    test::runOnVirtualTime(f.context, *f.clock, [&] { return f.farm->answered(host(2)) == 1; });
    pellora::test::drain(f.context);
    task.cancel();
    test::runOnVirtualTime(f.context, *f.clock, [&] { return task.isDone(); });
    ASSERT_FALSE(task.error());
    const CoordinatedSearchResult result = pellora::test::runToEnd(f.context, task.join());
    ASSERT_EQ(result.outcomes.size(), 2u);
    // Time stands near 1 s at the cancel, so the hanging indexer ends as cancelled rather than by
    // its 15 s time-out, and its health stays untouched.
    EXPECT_EQ(result.outcomes[0].status, IndexerSearchOutcome::Status::failure(IndexerError::cancelled()));
    EXPECT_EQ(result.outcomes[1].status, IndexerSearchOutcome::Status::success(1));
    EXPECT_EQ(result.releases.size(), 1u);
    EXPECT_EQ(f.health(1), IndexerHealth{});
    EXPECT_EQ(f.health(2).totalQueries, 1);
}

TEST(IndexerSearchCoordinator, AnIndexerRemovedDuringASearchKeepsItsReleasesAtPriority25) {
    CoordinatorFixture f({indexer(1, "leaving", 1), indexer(2, "staying", 30)});
    f.farm->set(host(1), {2, [] { return respond(200, feed({{"A", "a1", 5}})); }});
    f.farm->set(host(2), {1, [] { return respond(200, feed({{"B", "b1", 5}})); }});
    auto search =
        base::spawnTask(f.context.get_executor(),
                        f.coordinator->search(TorznabQuery::generic("x", std::nullopt, std::nullopt, std::nullopt)));
    // The farm has received the search, so the request is under way when its indexer is removed.
    test::runOnVirtualTime(f.context, *f.clock, [&] { return f.farm->searches(host(1)) == 1; });
    f.run(f.coordinator->remove(idFor(1)));
    const CoordinatedSearchResult result = test::runTask(f.context, *f.clock, search);
    // Seeders are equal, so priority decides the order. The removed indexer's release survives the
    // removal, and so does its outcome.
    ASSERT_EQ(result.releases.size(), 2u);
    EXPECT_EQ(result.releases[0].title, "A");  // 25 ranks before the remaining indexer's 30
    EXPECT_EQ(result.outcomes.size(), 2u);
    // Asked directly, since the fixture's health() would turn the missing entry into fresh health.
    EXPECT_FALSE(f.run(f.coordinator->health(idFor(1))).has_value());
    EXPECT_EQ(f.run(f.coordinator->allHealth()).size(), 1u);
}

TEST(IndexerSearchCoordinator, RegistryOrderUpsertAndReenable) {
    CoordinatorFixture f({indexer(1, "alpha", 2), indexer(2, "Beta", 2), indexer(3, "zeta", 1)});
    std::vector<std::string> names;
    for (const auto& d : f.run(f.coordinator->indexers())) names.push_back(d.name);
    // Priority comes first, then the name by character code, where a capital B precedes a small a.
    // Search outcomes differ: they ignore case and put alpha before Beta.
    EXPECT_EQ(names, (std::vector<std::string>{"zeta", "Beta", "alpha"}));

    // An active indexer with a new address keeps its counters.
    f.farm->set(host(1), {0, [] { return respond(404); }});
    f.search();
    auto moved = indexer(1, "alpha", 2);
    moved.baseURL = *base::Url::parse("https://i1.test/moved");
    f.run(f.coordinator->upsert(moved));
    EXPECT_EQ(f.health(1).consecutiveFailures, 1);

    // Re-enabling an indexer the user switched off gives fresh health and an event.
    auto events = f.coordinator->events();
    auto off = moved;
    off.enabled = false;
    // Switching off keeps the counters; it is reenable() that clears them.
    f.run(f.coordinator->upsert(off));
    EXPECT_EQ(f.health(1).consecutiveFailures, 1);
    f.run(f.coordinator->reenable(idFor(1)));
    // An unknown id is accepted and ignored.
    f.run(f.coordinator->reenable(idFor(99)));
    EXPECT_EQ(f.health(1), IndexerHealth{});
    EXPECT_TRUE(f.run(f.coordinator->indexers())[2].enabled);
    EXPECT_EQ(f.take(events, 1), std::vector<IndexerEvent>{IndexerEvent::reenabled(idFor(1), "alpha")});

    f.setIndexers({});
    EXPECT_TRUE(f.run(f.coordinator->indexers()).empty());
    // One event was taken above, so this shows that neither the unknown id nor the emptied
    // registry announced anything.
    EXPECT_TRUE(f.nothingQueued(events));
}

TEST(IndexerSearchCoordinator, TestAllSkipsAutoDisabledIndexersUnlessAsked) {
    CoordinatorFixture f({indexer(1, "broken"), indexer(2, "fine")});
    f.farm->set(host(1), {0, [] { return respond(404); }});
    for (int i = 0; i < 5; ++i) f.search();
    ASSERT_TRUE(f.health(1).isAutoDisabled);

    const auto enabledOnly = f.run(f.coordinator->testAll(false));
    ASSERT_EQ(enabledOnly.size(), 1u);
    EXPECT_EQ(enabledOnly[0].indexerName, "fine");
    EXPECT_NE(enabledOnly[0].success(), nullptr);

    const IndexerHealth before = f.health(1);
    const auto all = f.run(f.coordinator->testAll(true));
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0].indexerName, "broken");
    ASSERT_NE(all[0].error(), nullptr);
    // The farm answers capability requests itself with 200, so the 404 shows that a test sends a
    // search as well.
    EXPECT_EQ(*all[0].error(), IndexerError::httpStatus(404));
    // A test leaves health alone: neither the failure count nor the automatic switch-off changes.
    EXPECT_EQ(f.health(1), before);

    // A test that hangs ends at the test time-out.
    f.farm->set(host(2), {kHang, {}});
    const auto timedOut = f.run(f.coordinator->testAll(false));
    ASSERT_EQ(timedOut.size(), 1u);
    // For a torznab indexer the test time-out equals the base, 15 s here.
    EXPECT_EQ(*timedOut[0].error(), IndexerError::timeout());
}

}  // namespace
}  // namespace pellora::core
