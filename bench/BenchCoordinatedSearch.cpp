// A coordinated search of 20 Torznab indexers, each a loopback HTTP server answering 100 results,
// through the real client stack (HTTP client, transport, indexer clients, coordinator). With
// latencies, indexer i answers after 10 + 2i ms, so the slowest takes 48 ms; "overhead_ms" is the
// time beyond those 48 ms. The same search of the slowest indexer alone gives the baseline: the
// difference between the two is what searching all 20 adds. Goal: under 10 ms.
#include <algorithm>
#include <array>
#include <chrono>
#include <future>
#include <memory>
#include <string>
#include <thread>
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
#include "core/search/URLSessionIndexerTransport.hpp"

namespace {

using namespace pellora::core;
using asio::ip::tcp;

constexpr int kIndexers = 20;
constexpr int kResults = 100;

std::string feed(int indexer) {
    std::string body =
        "<?xml version=\"1.0\"?><rss version=\"2.0\" xmlns:torznab=\"http://torznab.com/schemas/2015/feed\"><channel>";
    for (int k = 0; k < kResults; ++k) {
        // Half of each indexer's results are torrents every indexer has.
        const int torrent = k < kResults / 2 ? k : indexer * 1000 + k;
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
    FakeIndexers(std::vector<std::chrono::milliseconds> delays, int firstIndexer) : m_delays(std::move(delays)) {
        for (std::size_t i = 0; i < m_delays.size(); ++i) {
            m_acceptors.emplace_back(m_context, tcp::endpoint(asio::ip::address_v4::loopback(), 0));
            m_feeds.push_back(feed(firstIndexer + static_cast<int>(i)));
        }
        for (std::size_t i = 0; i < m_acceptors.size(); ++i) asio::co_spawn(m_context, accept(i), asio::detached);
        m_thread = std::thread([this] { m_context.run(); });
    }
    ~FakeIndexers() {
        m_context.stop();
        m_thread.join();
    }
    std::uint16_t port(std::size_t i) const { return m_acceptors[i].local_endpoint().port(); }

private:
    asio::awaitable<void> accept(std::size_t i) {
        for (;;) {
            tcp::socket socket = co_await m_acceptors[i].async_accept(asio::use_awaitable);
            asio::co_spawn(m_context, serve(std::move(socket), i), asio::detached);
        }
    }
    asio::awaitable<void> serve(tcp::socket socket, std::size_t i) {
        try {
            std::string buffer;
            for (;;) {
                const std::size_t headEnd = co_await asio::async_read_until(socket, asio::dynamic_buffer(buffer),
                                                                            "\r\n\r\n", asio::use_awaitable);
                const bool caps = buffer.substr(0, buffer.find("\r\n")).find("t=caps") != std::string::npos;
                buffer.erase(0, headEnd);
                if (!caps && m_delays[i].count() > 0) {
                    asio::steady_timer timer(m_context, m_delays[i]);
                    co_await timer.async_wait(asio::use_awaitable);
                }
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
    asio::io_context m_context;
    std::vector<tcp::acceptor> m_acceptors;
    std::vector<std::string> m_feeds;
    std::thread m_thread;
};

void coordinatedSearch(benchmark::State& state, std::vector<std::chrono::milliseconds> delays, int firstIndexer = 0) {
    FakeIndexers server(delays, firstIndexer);
    asio::thread_pool pool(4);
    auto transport =
        std::make_shared<FlareSolverrIndexerTransport>(std::make_shared<URLSessionIndexerTransport>("Pellora"));
    auto coordinator = IndexerSearchCoordinator::create(
        pool.get_executor(), std::make_shared<InMemorySecretStore>(), transport, std::make_shared<SystemIndexerClock>(),
        IndexerClientConfiguration{}, IndexerCoordinatorConfiguration{.perIndexerTimeout = 15, .failureThreshold = 5});
    std::vector<IndexerDefinition> definitions;
    for (std::size_t i = 0; i < delays.size(); ++i) {
        definitions.emplace_back(pellora::base::Uuid::random(), fmt::format("Indexer {}", i),
                                 *pellora::base::Url::parse(fmt::format("http://127.0.0.1:{}", server.port(i))),
                                 "torznab", "/api", std::nullopt, true, static_cast<std::int64_t>(i % 3),
                                 std::vector<std::int64_t>{}, 0, IndexerRateLimit::unlimited(),
                                 std::vector<std::string>{});
    }
    asio::co_spawn(pool, coordinator->setIndexers(definitions), asio::use_future).get();
    const auto query = TorznabQuery::generic("the show", std::nullopt, std::nullopt, std::nullopt);
    // Warm up: capabilities are fetched once, connections opened.
    auto warm = asio::co_spawn(pool, coordinator->search(query), asio::use_future).get();
    if (warm.failedCount() != 0) {
        state.SkipWithError("an indexer failed");
        return;
    }
    const auto slowest = *std::max_element(delays.begin(), delays.end());
    double totalMs = 0;
    std::int64_t releases = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        auto result = asio::co_spawn(pool, coordinator->search(query), asio::use_future).get();
        totalMs += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        releases = static_cast<std::int64_t>(result.releases.size());
        benchmark::DoNotOptimize(result);
    }
    state.counters["releases"] = static_cast<double>(releases);
    state.counters["overhead_ms"] =
        totalMs / static_cast<double>(state.iterations()) - std::chrono::duration<double, std::milli>(slowest).count();
}

void BM_CoordinatedSearch20IndexersWithLatencies(benchmark::State& state) {
    std::vector<std::chrono::milliseconds> delays;
    for (int i = 0; i < kIndexers; ++i) delays.emplace_back(10 + 2 * i);
    coordinatedSearch(state, delays);
}
BENCHMARK(BM_CoordinatedSearch20IndexersWithLatencies)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(40);

void BM_SlowestIndexerAlone(benchmark::State& state) {
    coordinatedSearch(state, {std::chrono::milliseconds(10 + 2 * (kIndexers - 1))}, kIndexers - 1);
}
BENCHMARK(BM_SlowestIndexerAlone)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(40);

void BM_CoordinatedSearch20IndexersImmediate(benchmark::State& state) {
    coordinatedSearch(state, std::vector<std::chrono::milliseconds>(kIndexers, std::chrono::milliseconds(0)));
}
BENCHMARK(BM_CoordinatedSearch20IndexersImmediate)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
