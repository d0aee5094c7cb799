// Coordinated searches of many Torznab indexers, each a loopback HTTP server answering 100 results,
// through the real client stack (HTTP client, transport, indexer clients, coordinator), against a
// search of the slowest indexer alone in the same run: each round times the slowest one alone, then
// all of them, and "overhead_ms" is the median of the differences (what the other indexers add
// beyond the slowest answer), with its range. Goals: 20 indexers answering at once add at most
// 10 ms, 50 add at most 25 ms. With latencies, indexer i answers after 10 + 2i ms.
#include <algorithm>
#include <array>
#include <chrono>
#include <future>
#include <memory>
#include <numeric>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <benchmark/benchmark.h>
#include <fmt/format.h>
#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/executor_work_guard.hpp>
#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>
#include <asio/read_until.hpp>
#include <asio/steady_timer.hpp>
#include <asio/thread_pool.hpp>
#include <asio/use_awaitable.hpp>
#include <asio/use_future.hpp>
#include <asio/write.hpp>

#include "core/records/SecretStore.hpp"
#include "core/search/FlareSolverrIndexerTransport.hpp"
#include "core/search/IndexerClock.hpp"
#include "core/search/IndexerSearchCoordinator.hpp"
#include "core/search/IndexerTransport.hpp"
#include "core/search/URLSessionIndexerTransport.hpp"

namespace {

using namespace pellora::core;
using asio::ip::tcp;

// Also the limit announced in kCaps; keep the two equal.
constexpr int kResults = 100;

std::string feed(int indexer) {
    std::string body =
        "<?xml version=\"1.0\"?><rss version=\"2.0\" xmlns:torznab=\"http://torznab.com/schemas/2015/feed\"><channel>";
    for (int k = 0; k < kResults; ++k) {
        // Half of each indexer's results are torrents every indexer has.
        const int torrent = k < kResults / 2 ? k : indexer * 1000 + k;
        // For k = 3 every indexer lists torrent 3, with the same infohash but its own seeders:
        // indexer 2 gives (21 + 2) % 300 = 23. For k = 50 indexer 2 lists torrent 2050, which no
        // other has. So 20 indexers send 2,000 results with 50 + 20 * 50 = 1,050 different
        // infohashes. The hash is the torrent number padded to 40 hex digits.
        body += fmt::format(
            "<item><title>The.Show.S01E{0:02}.1080p.WEB.h264-GRP{0}</title><guid>https://i{1}.test/details/{2}</guid>"
            "<link>https://i{1}.test/dl/{2}.torrent</link><pubDate>Sat, 14 Mar 2026 10:00:00 +0000</pubDate>"
            "<size>{3}</size><category>5040</category>"
            "<torznab:attr name=\"seeders\" value=\"{4}\"/><torznab:attr name=\"peers\" value=\"50\"/>"
            "<torznab:attr name=\"infohash\" value=\"{2:040x}\"/></item>",
            k, indexer, torrent, 1'000'000'000 + torrent, (torrent * 7 + indexer) % 300);
    }
    return body + "</channel></rss>";
}

const std::string kCaps =
    "<?xml version=\"1.0\"?><caps><limits max=\"100\" default=\"100\"/><searching>"
    "<search available=\"yes\" supportedParams=\"q\"/></searching></caps>";

// One loopback Torznab endpoint per indexer on its own port, all served by one thread; keep-alive
// connections, each answer after the indexer's delay.
class FakeIndexers {
public:
    // Port 0 lets the system choose a free port for each indexer, which port() reads back. All
    // acceptors and feeds exist before the thread starts, and neither vector changes afterwards,
    // so the coroutines can use them by index without a lock.
    explicit FakeIndexers(std::vector<std::chrono::milliseconds> delays) : m_delays(std::move(delays)) {
        for (std::size_t i = 0; i < m_delays.size(); ++i) {
            m_acceptors.emplace_back(m_context, tcp::endpoint(asio::ip::address_v4::loopback(), 0));
            m_feeds.push_back(feed(static_cast<int>(i)));
        }
        // Spawned before run() is called: a context without work would return from run() at once,
        // and the pending accepts keep it going.
        for (std::size_t i = 0; i < m_acceptors.size(); ++i) asio::co_spawn(m_context, accept(i), asio::detached);
        m_thread = std::thread([this] { m_context.run(); });
    }
    // Stopping makes run() return without waiting for open connections. The join must follow
    // before any member goes, as the thread uses them and a std::thread destroyed while joinable
    // ends the program.
    ~FakeIndexers() {
        m_context.stop();
        m_thread.join();
    }
    std::uint16_t port(std::size_t i) const { return m_acceptors[i].local_endpoint().port(); }

private:
    asio::awaitable<void> accept(std::size_t i) {
        for (;;) {
            tcp::socket socket = co_await m_acceptors[i].async_accept(asio::use_awaitable);
            // Each connection gets its own coroutine, so a delayed answer on one holds up neither
            // the others nor the next accept. The socket moves into that coroutine and closes when
            // it ends.
            asio::co_spawn(m_context, serve(std::move(socket), i), asio::detached);
        }
    }
    asio::awaitable<void> serve(tcp::socket socket, std::size_t i) {
        // A client closing its connection makes the read throw, which is the normal way out of the
        // endless loop; only this connection ends.
        try {
            std::string buffer;
            for (;;) {
                const std::size_t headEnd = co_await asio::async_read_until(socket, asio::dynamic_buffer(buffer),
                                                                            "\r\n\r\n", asio::use_awaitable);
                // Looks at the request line alone, so a header cannot match, and has to run before
                // the head is erased.
                const bool caps = buffer.substr(0, buffer.find("\r\n")).find("t=caps") != std::string::npos;
                // The read may take in more than one head. Only the bytes up to and including the
                // blank line go; the rest starts the next request. Requests are taken to have no
                // body.
                buffer.erase(0, headEnd);
                // Capabilities are answered at once; only searches wait. The wait suspends this
                // coroutine and leaves the single thread free, so the delays of different indexers
                // overlap.
                if (!caps && m_delays[i].count() > 0) {
                    asio::steady_timer timer(m_context, m_delays[i]);
                    co_await timer.async_wait(asio::use_awaitable);
                }
                // Refers to strings that outlive the write, so the feed is not copied for each
                // answer.
                const std::string& body = caps ? kCaps : m_feeds[i];
                const std::string head = fmt::format(
                    "HTTP/1.1 200 OK\r\nContent-Type: application/rss+xml\r\nContent-Length: {}\r\n\r\n", body.size());
                const std::array<asio::const_buffer, 2> parts{asio::buffer(head), asio::buffer(body)};
                co_await asio::async_write(socket, parts, asio::use_awaitable);
            }
        } catch (const std::exception&) {
        }
    }

    std::vector<std::chrono::milliseconds> m_delays;
    // Declared before the acceptors, which are built on it and so must be destroyed first.
    asio::io_context m_context;
    std::vector<tcp::acceptor> m_acceptors;
    std::vector<std::string> m_feeds;
    std::thread m_thread;
};

// The median of `values` (sorted in place).
double median(std::vector<double>& values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    // Needs at least one value. With the 40 rounds used here it averages elements 19 and 20 of the
    // sorted list.
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// A blocking front for the asynchronous coordinator. It keeps only a reference to the pool, which
// must outlive it, and its calls must come from outside the pool, since they hold their thread
// while the pool does the work.
class Coordinator {
public:
    Coordinator(asio::thread_pool& pool, const std::shared_ptr<IndexerTransport>& transport, const FakeIndexers& server,
                const std::vector<std::size_t>& endpoints)
        : m_pool(pool),
          m_coordinator(IndexerSearchCoordinator::create(
              pool.get_executor(), std::make_shared<InMemorySecretStore>(), transport,
              std::make_shared<SystemIndexerClock>(), IndexerClientConfiguration{},
              IndexerCoordinatorConfiguration{.perIndexerTimeout = 15, .failureThreshold = 5})) {
        std::vector<IndexerDefinition> definitions;
        for (const std::size_t i : endpoints) {
            definitions.emplace_back(pellora::base::Uuid::random(), fmt::format("Indexer {}", i),
                                     *pellora::base::Url::parse(fmt::format("http://127.0.0.1:{}", server.port(i))),
                                     "torznab", "/api", std::nullopt, true, static_cast<std::int64_t>(i % 3),
                                     std::vector<std::int64_t>{}, 0, IndexerRateLimit::unlimited(),
                                     std::vector<std::string>{});
        }
        // Waits until the indexers are set, so no search can start without them, and rethrows if
        // setting them failed.
        asio::co_spawn(pool, m_coordinator->setIndexers(definitions), asio::use_future).get();
    }

    // The search's result and its time in milliseconds.
    std::pair<CoordinatedSearchResult, double> search() {
        const auto query = TorznabQuery::generic("the show", std::nullopt, std::nullopt, std::nullopt);
        const auto start = std::chrono::steady_clock::now();
        // The time includes the hand-over to the pool and the wake-up of this thread, equally for
        // one indexer or many.
        auto result = asio::co_spawn(m_pool, m_coordinator->search(query), asio::use_future).get();
        return {std::move(result),
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count()};
    }

private:
    asio::thread_pool& m_pool;
    std::shared_ptr<IndexerSearchCoordinator> m_coordinator;
};

void searchAgainstSlowestAlone(benchmark::State& state, const std::vector<std::chrono::milliseconds>& delays) {
    FakeIndexers server(delays);
    // Declared after the server and before the coordinators, so on return the coordinators go
    // first, then the pool with its threads, and the server last.
    asio::thread_pool pool(4);
    auto transport =
        std::make_shared<FlareSolverrIndexerTransport>(std::make_shared<URLSessionIndexerTransport>("Pellora"));
    std::vector<std::size_t> all(delays.size());
    std::iota(all.begin(), all.end(), 0);
    // The last of the slowest.
    const std::size_t slowest =
        delays.size() - 1 -
        static_cast<std::size_t>(std::max_element(delays.rbegin(), delays.rend()) - delays.rbegin());
    Coordinator everyone(pool, transport, server, all);
    // With 20 equal delays the search from the back stops at offset 0, giving 20 - 1 - 0 = 19.
    // With rising delays the last is the largest, so it is 19 again. Both coordinators share one
    // transport.
    Coordinator alone(pool, transport, server, {slowest});
    // Warm up: capabilities are fetched once, connections opened.
    for (int i = 0; i < 3; ++i) {
        if (everyone.search().first.failedCount() != 0 || alone.search().first.failedCount() != 0) {
            state.SkipWithError("an indexer failed");
            return;
        }
    }
    std::vector<double> overheads;
    std::vector<double> ratios;
    std::vector<double> aloneTimes;
    std::vector<double> everyoneTimes;
    std::int64_t releases = 0;
    for (auto _ : state) {
        // Both searches run back to back in each round, so a slow spell of the machine tends to
        // touch both and largely drops out of their difference.
        const double aloneMs = alone.search().second;
        auto [result, everyoneMs] = everyone.search();
        releases = static_cast<std::int64_t>(result.releases.size());
        benchmark::DoNotOptimize(result);
        // Manual time is given in seconds, and covers the search of all indexers only.
        state.SetIterationTime(everyoneMs / 1000);
        overheads.push_back(everyoneMs - aloneMs);
        ratios.push_back(everyoneMs / aloneMs);
        aloneTimes.push_back(aloneMs);
        everyoneTimes.push_back(everyoneMs);
    }
    state.counters["releases"] = static_cast<double>(releases);
    state.counters["slowest_alone_ms"] = median(aloneTimes);
    state.counters["all_ms"] = median(everyoneTimes);
    // median() sorts its argument, and the two lines after this one rely on it: only then is the
    // front the smallest overhead and the back the largest.
    state.counters["overhead_ms"] = median(overheads);
    state.counters["overhead_min_ms"] = overheads.front();
    state.counters["overhead_max_ms"] = overheads.back();
    // The median of each round's own ratio, which can differ from all_ms divided by
    // slowest_alone_ms.
    state.counters["all_vs_slowest_alone"] = median(ratios);
}

void BM_CoordinatedSearch20IndexersAtOnce(benchmark::State& state) {
    // With no delays nothing waits on a timer, so the difference shows the work of handling 19
    // more answers.
    searchAgainstSlowestAlone(state, std::vector<std::chrono::milliseconds>(20, std::chrono::milliseconds(0)));
}
// The fixed count gives every median the same 40 rounds, however long a search takes.
BENCHMARK(BM_CoordinatedSearch20IndexersAtOnce)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(40);

void BM_CoordinatedSearch50IndexersAtOnce(benchmark::State& state) {
    // 5,000 results arrive, with 50 + 50 * 50 = 2,550 different infohashes.
    searchAgainstSlowestAlone(state, std::vector<std::chrono::milliseconds>(50, std::chrono::milliseconds(0)));
}
BENCHMARK(BM_CoordinatedSearch50IndexersAtOnce)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(40);

void BM_CoordinatedSearch20IndexersWithLatencies(benchmark::State& state) {
    std::vector<std::chrono::milliseconds> delays;
    // From 10 ms to 48 ms. Asked one after another the indexers would take 580 ms, so a result
    // near 48 ms shows that the waits overlap.
    for (int i = 0; i < 20; ++i) delays.emplace_back(10 + 2 * i);
    searchAgainstSlowestAlone(state, delays);
}
BENCHMARK(BM_CoordinatedSearch20IndexersWithLatencies)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(40);

}  // namespace
