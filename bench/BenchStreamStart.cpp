// The start of a stream as a user's machine runs it: the application's torrent session (its own
// configuration, listening on 127.0.0.1 with discovery off) and stream session, against libtorrent
// streaming by itself (bench/libtorrent-peer.py, its torrent started as soon as it is added) in
// alternating rounds of one run. 256 MiB, 256 KiB pieces, seeded by independent python3-libtorrent
// processes found through a loopback tracker (bench/loopback-tracker.py, a process of its own too):
// three seeders on 127.0.0.2 to 127.0.0.4, or one on 127.0.0.1 beside the stale ports our
// downloaders leave there. Each swarm runs quiet and under a background load the benchmark starts
// itself: three busy loops at its own priority on every core it may use, a machine busy with
// other work (a niced load barely slowed the seeders and the session).
//
// Per round, every one from a fresh session and download folder:
// - ours, add to ready (head, tail and 4 MiB beyond the head present), and to its first piece,
//   then on to the first 10 MiB present (what playback reads after the head);
// - libtorrent, add to its 4 MiB head, every piece of it with a deadline;
// - ours, add to the last byte of the file's last 1 MiB asked for over the stream's URL;
// - libtorrent, add to that 1 MiB range, its pieces with deadlines.
// Goals: from three seeders, quiet and loaded, ready median at most 0.15 s, worst 0.3 s, and at
// most 1.5 times libtorrent's head; the tail at most 1.2 times libtorrent's. The counters carry
// medians, worsts and same-run ratios of medians; the lines after the figures give each with its
// range. With PELLORA_BENCH_TRACE set, each start also prints when it was added, on the monotonic
// clock the peers' traces use (bench/libtorrent-peer.py), and when every piece arrived.

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>
#include <asio/co_spawn.hpp>
#include <asio/thread_pool.hpp>
#include <asio/use_future.hpp>

#include "BackgroundLoad.hpp"
#include "LoopbackSwarm.hpp"
#include "core/streaming/StreamServer.hpp"
#include "engine/stream/StreamSessionController.hpp"
#include "support/RunToEnd.hpp"
#include "torrent/SessionConfiguration.hpp"
#include "torrent/TorrentCreator.hpp"
#include "torrent/TorrentSession.hpp"

namespace {

using namespace pellora;
using namespace std::chrono_literals;
using bench::LibtorrentPeer;
using bench::LoopbackTracker;
using Clock = std::chrono::steady_clock;

constexpr std::size_t kSize = 256u << 20;
constexpr int kPieceLength = 256 << 10;
constexpr std::int64_t kHeadBytes = 4 << 20;
constexpr std::int64_t kTailBytes = 1 << 20;
constexpr unsigned kLoopsPerCore = 3;
const char* const kSpreadAddresses[] = {"127.0.0.2", "127.0.0.3", "127.0.0.4"};

enum Swarm : int64_t { threeAddresses, oneAddress };
const char* const kSwarmNames[] = {"ThreeSeedersOwnAddresses", "OneSeederOn127.0.0.1"};

// One torrent of the content, with the tracker, and its file for the libtorrent peers.
struct Seed {
    std::vector<uint8_t> announced;
    std::filesystem::path file;
    torrent::TorrentID id() const { return *engine::TorrentSource::torrentFile(announced).torrentID(); }
};

// The content under two names, so that the two swarms are two torrents of one tracker.
struct Swarms {
    std::filesystem::path root;
    LoopbackTracker tracker;
    Seed seeds[2];
    std::vector<LibtorrentPeer> seeders;

    Swarms() {
        root = std::filesystem::temp_directory_path() / ("pellora-bench-start-" + std::to_string(::getpid()));
        bench::writeRandomFile(root / "seed" / "spread.mkv", kSize, 11);
        std::filesystem::create_hard_link(root / "seed" / "spread.mkv", root / "seed" / "shared.mkv");
        const char* const names[] = {"spread", "shared"};
        for (const Swarm swarm : {threeAddresses, oneAddress}) {
            Seed& seed = seeds[swarm];
            seed.announced =
                bench::withAnnounce(torrent::TorrentCreator::createTorrent(
                                        root / "seed" / (std::string(names[swarm]) + ".mkv"), kPieceLength),
                                    tracker.announceUrl());
            seed.file = root / (std::string(names[swarm]) + ".torrent");
            bench::writeBytes(seed.file, seed.announced);
        }
        for (const char* address : kSpreadAddresses) {
            seeders.push_back(LibtorrentPeer::seeding(seeds[threeAddresses].file, root / "seed", address));
        }
        seeders.push_back(LibtorrentPeer::seeding(seeds[oneAddress].file, root / "seed"));
        for (auto& seeder : seeders) {
            if (!seeder.await("port")) {
                throw std::runtime_error("a libtorrent seeder did not start: is python3-libtorrent installed?");
            }
        }
        if (!tracker.awaitPeers(seeds[threeAddresses].id().hex(), std::size(kSpreadAddresses), 60s) ||
            !tracker.awaitPeers(seeds[oneAddress].id().hex(), 1, 60s)) {
            throw std::runtime_error("a seeder did not announce itself");
        }
    }
    ~Swarms() {
        seeders.clear();
        std::error_code ignored;
        std::filesystem::remove_all(root, ignored);
    }
};

Swarms* swarms = nullptr;

// Sends `request` to the stream server and reads the answer until `enough` says it has all it wants.
template <class Enough>
bool exchange(const base::Url& url, const std::string& range, Enough enough) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(url.portNumber().value_or(80));
    const std::string text = url.toString();
    const std::string path = text.substr(text.find('/', text.find("://") + 3));
    bool got = false;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
        const std::string request = "GET " + path +
                                    " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(ntohs(address.sin_port)) +
                                    "\r\nRange: bytes=" + range + "\r\n\r\n";
        if (::write(fd, request.data(), request.size()) == static_cast<ssize_t>(request.size())) {
            std::string received;
            std::vector<char> buffer(1 << 16);
            for (;;) {
                const ssize_t n = ::read(fd, buffer.data(), buffer.size());
                if (n <= 0) break;
                received.append(buffer.data(), static_cast<std::size_t>(n));
                const auto end = received.find("\r\n\r\n");
                if (end == std::string::npos) continue;
                if (!received.starts_with("HTTP/1.1 2")) break;
                if (enough(received.size() - end - 4)) {
                    got = true;
                    break;
                }
            }
        }
    }
    ::close(fd);
    return got;
}

// Every finished piece in arrival order, with when it arrived.
struct Arrivals {
    std::mutex lock;
    std::vector<std::pair<Clock::time_point, std::int64_t>> pieces;

    std::optional<Clock::time_point> first() {
        std::lock_guard hold(lock);
        if (pieces.empty()) return std::nullopt;
        return pieces.front().first;
    }
};

asio::awaitable<void> recordPieces(base::AsyncQueue<torrent::TorrentEvent> events, std::shared_ptr<Arrivals> arrivals) {
    while (auto event = co_await events.next()) {
        if (const auto* piece = std::get_if<torrent::events::PieceFinished>(&*event)) {
            std::lock_guard hold(arrivals->lock);
            arrivals->pieces.emplace_back(Clock::now(), piece->piece.value);
        }
    }
}

// The pieces that arrived by `until`; `ended` is when the start's measure ended (ready, or the tail read).
void printArrivals(const std::string& name, Clock::time_point added, Clock::time_point ended, Clock::time_point until,
                   Arrivals& arrivals) {
    if (!std::getenv("PELLORA_BENCH_TRACE")) return;
    std::lock_guard hold(arrivals.lock);
    char head[96];
    std::snprintf(head, sizeof head, " (added at %.3f ms, ended %.1f ms):",
                  std::chrono::duration<double, std::milli>(added.time_since_epoch()).count(),
                  std::chrono::duration<double, std::milli>(ended - added).count());
    std::string line = name + head;
    for (const auto& [at, piece] : arrivals.pieces) {
        if (at > until) break;
        char entry[48];
        std::snprintf(entry, sizeof entry, " %.1f:%lld", std::chrono::duration<double, std::milli>(at - added).count(),
                      static_cast<long long>(piece));
        line += entry;
    }
    std::fprintf(stderr, "%s\n", line.c_str());
}

// Named values: GCC 12 mishandles braced temporaries in co_await expressions.
asio::awaitable<std::optional<engine::StreamHandle>> starting(
    std::shared_ptr<engine::StreamSessionController> controller, engine::TorrentSource source) {
    engine::StreamStart start{.content = engine::StreamContent::movie("Movie")};
    co_return co_await controller->start(std::move(source), std::move(start));
}

struct Timing {
    double seconds = 0;
    std::optional<double> firstPiece;
    // Add to the first `kPlayedBytes` of the file present, after ready.
    std::optional<double> played;
};

constexpr std::int64_t kPlayedBytes = 10 << 20;

// Every piece below `pieces` has arrived.
bool arrivedBelow(Arrivals& arrivals, std::int64_t pieces, Clock::time_point* at) {
    std::lock_guard hold(arrivals.lock);
    std::vector<bool> seen(static_cast<std::size_t>(pieces), false);
    std::int64_t count = 0;
    for (const auto& [when, piece] : arrivals.pieces) {
        if (piece < pieces && !seen[static_cast<std::size_t>(piece)]) {
            seen[static_cast<std::size_t>(piece)] = true;
            if (++count == pieces) {
                *at = when;
                return true;
            }
        }
    }
    return false;
}

// One stream of ours from a fresh session: add to ready, or with `tail` add to the last byte of
// the file's last 1 MiB read over the stream's URL.
std::optional<Timing> oursStart(const Seed& seed, bool tail, const std::string& name) {
    asio::thread_pool pool(2);
    const auto await = [&pool](auto work) { return test::runToEnd(pool, std::move(work), 120s); };
    const auto folder = swarms->root / "download";
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    auto session = torrent::TorrentSession::start(bench::applicationOnLoopback());
    auto server = core::StreamServer::create(pool.get_executor());
    auto controller = engine::StreamSessionController::create(pool.get_executor(), session, server,
                                                              engine::StreamControllerConfiguration::standard(folder));
    await(session->tcpListenPort(60s));

    auto arrivals = std::make_shared<Arrivals>();
    std::future<void> recorded = asio::co_spawn(pool, recordPieces(session->events(), arrivals), asio::use_future);
    const auto added = Clock::now();
    bool succeeded = true;
    try {
        const auto handle = await(starting(controller, engine::TorrentSource::torrentFile(seed.announced)));
        if (tail) {
            const auto from = static_cast<std::int64_t>(kSize) - kTailBytes;
            succeeded = exchange(handle->url, std::to_string(from) + "-" + std::to_string(kSize - 1),
                                 [](std::size_t body) { return body >= static_cast<std::size_t>(kTailBytes); });
        } else {
            await(controller->waitUntilReady());
        }
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s: %s\n", name.c_str(), error.what());
        succeeded = false;
    }
    const auto ended = Clock::now();
    Timing timing{std::chrono::duration<double>(ended - added).count(), std::nullopt, std::nullopt};
    if (const auto in = arrivals->first()) timing.firstPiece = std::chrono::duration<double>(*in - added).count();
    if (succeeded && !tail) {
        Clock::time_point at;
        while (Clock::now() - added < 20s && !arrivedBelow(*arrivals, kPlayedBytes / kPieceLength, &at))
            std::this_thread::sleep_for(2ms);
        if (arrivedBelow(*arrivals, kPlayedBytes / kPieceLength, &at))
            timing.played = std::chrono::duration<double>(at - added).count();
    }
    printArrivals(name, added, ended, tail ? ended : Clock::now(), *arrivals);

    await(controller->stop({.removeTorrent = true, .deleteFiles = true}));
    await(server->stop());
    await(session->shutdown());
    recorded.wait_for(10s);
    if (!succeeded) return std::nullopt;
    return timing;
}

// libtorrent streaming the range by itself, timed by itself from its add.
std::optional<Timing> libtorrentRange(const Seed& seed, std::int64_t from, std::int64_t length) {
    const auto folder = swarms->root / "plain";
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    LibtorrentPeer streamer = LibtorrentPeer::streaming(seed.file, folder, from, length);
    const auto first = streamer.await("first-piece");
    const auto range = streamer.await("range");
    if (!first || !range) return std::nullopt;
    return Timing{std::stod(*range), std::stod(*first)};
}

double median(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

std::vector<std::string> summaries;

// Rounds of the four measurements, alternating, from one swarm, quiet or under load.
void streamStart(benchmark::State& state) {
    const auto swarm = static_cast<Swarm>(state.range(0));
    const bool loaded = state.range(1) != 0;
    const Seed& seed = swarms->seeds[swarm];
    std::optional<bench::BackgroundLoad> load;
    if (loaded) load.emplace(bench::BackgroundLoad::busyLoops(kLoopsPerCore), 0);
    std::map<std::string, std::vector<double>> t;
    for (auto _ : state) {
        const auto ready = oursStart(seed, false, kSwarmNames[swarm]);
        const auto head = libtorrentRange(seed, 0, kHeadBytes);
        const auto tail = oursStart(seed, true, std::string(kSwarmNames[swarm]) + " tail");
        const auto plainTail = libtorrentRange(seed, -kTailBytes, kTailBytes);
        if (!ready || !head || !tail || !plainTail) {
            state.SkipWithError("a start did not finish");
            break;
        }
        state.SetIterationTime(ready->seconds);
        t["ready"].push_back(ready->seconds);
        if (ready->firstPiece) t["firstPiece"].push_back(*ready->firstPiece);
        if (ready->played) t["played"].push_back(*ready->played);
        t["ltHead"].push_back(head->seconds);
        if (head->firstPiece) t["ltFirstPiece"].push_back(*head->firstPiece);
        t["tail"].push_back(tail->seconds);
        t["ltTail"].push_back(plainTail->seconds);
        t["readyVsLtHead"].push_back(ready->seconds / head->seconds);
        t["tailVsLtTail"].push_back(tail->seconds / plainTail->seconds);
    }
    load.reset();
    if (t["ready"].empty()) return;
    for (const char* key : {"ready", "firstPiece", "ltHead", "ltFirstPiece", "tail", "ltTail"}) {
        state.counters[std::string(key) + "Median"] = median(t[key]);
        state.counters[std::string(key) + "Worst"] = *std::max_element(t[key].begin(), t[key].end());
    }
    state.counters["ready_vs_ltHead"] = median(t["ready"]) / median(t["ltHead"]);
    state.counters["tail_vs_ltTail"] = median(t["tail"]) / median(t["ltTail"]);
    const auto range = [&](const char* key) {
        const auto& v = t[key];
        if (v.empty()) return std::string("none");
        char text[64];
        std::snprintf(text, sizeof text, "%.3f s (%.3f-%.3f)", median(v), *std::min_element(v.begin(), v.end()),
                      *std::max_element(v.begin(), v.end()));
        return std::string(text);
    };
    const auto ratio = [&](const char* ours, const char* theirs, const char* pairs) {
        const auto& p = t[pairs];
        char text[96];
        std::snprintf(text, sizeof text, "ratio %.2f (median; rounds %.2f-%.2f)", median(t[ours]) / median(t[theirs]),
                      *std::min_element(p.begin(), p.end()), *std::max_element(p.begin(), p.end()));
        return std::string(text);
    };
    const std::string where = std::string(kSwarmNames[swarm]) + (loaded ? ", loaded" : ", quiet");
    summaries.push_back(where + ": add to ready " + range("ready") + ", first piece " + range("firstPiece") +
                        "; libtorrent's 4 MiB head " + range("ltHead") + ", first piece " + range("ltFirstPiece"));
    summaries.push_back(where + ": ready vs libtorrent's head " + ratio("ready", "ltHead", "readyVsLtHead"));
    summaries.push_back(where + ": first 10 MiB present " + range("played"));
    summaries.push_back(where + ": tail 1 MiB " + range("tail") + ", libtorrent's " + range("ltTail"));
    summaries.push_back(where + ": tail vs libtorrent's " + ratio("tail", "ltTail", "tailVsLtTail"));
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    Swarms shared;
    swarms = &shared;
    auto* bench = benchmark::RegisterBenchmark("StreamStart", streamStart)
                      ->ArgNames({"swarm", "loaded"})
                      ->Iterations(7)
                      ->UseManualTime()
                      ->Unit(benchmark::kMillisecond);
    for (const Swarm swarm : {oneAddress, threeAddresses}) {
        for (const int loaded : {0, 1}) bench->Args({swarm, loaded});
    }
    benchmark::RunSpecifiedBenchmarks();
    std::printf("swarms: 0 three seeders on their own addresses, 1 one seeder on 127.0.0.1; load: %u busy loops\n",
                bench::BackgroundLoad::busyLoops(kLoopsPerCore));
    for (const auto& line : summaries) std::printf("%s\n", line.c_str());
    benchmark::Shutdown();
    swarms = nullptr;
    return 0;
}
