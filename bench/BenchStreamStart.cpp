// The start of a stream from a seeder we do not control, aria2c or a libtorrent of the library's
// defaults (bench/libtorrent-peer.py), 256 MiB, 256 KiB pieces, found through a loopback tracker or
// named to the start: the time from adding the torrent to the stream session being ready, and from
// launching the torrent session to the first byte of the stream's URL. Beside it, the time a plain
// libtorrent download from the same seeder takes to its first piece. Every iteration is a fresh session and download
// folder. The stream session is tuned as the application tunes it; the second argument is the first deadline budget in
// MiB (the application's is 1), to show what a larger one would buy. Goal: ready at most 0.3 s after the add; the
// medians and the worst are printed after the figures. With PELLORA_BENCH_TRACE set, each start also prints
// when every piece arrived, which shows where the time between the first piece and ready goes.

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
#include <vector>

#include <benchmark/benchmark.h>
#include <asio/co_spawn.hpp>
#include <asio/thread_pool.hpp>
#include <asio/use_future.hpp>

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
using bench::Aria2c;
using bench::LibtorrentPeer;
using bench::LoopbackTracker;
using Clock = std::chrono::steady_clock;

constexpr std::size_t kSize = 256u << 20;
constexpr int kPieceLength = 256 << 10;

// Who seeds, and how the start learns of the seeder: aria2c, found through the tracker of a torrent
// file, named to the start beside a torrent file without a tracker, or through a magnet's tracker;
// or one of our sessions, or a libtorrent of the library's defaults, through a torrent file's or
// a magnet's tracker.
enum Source : int64_t {
    aria2cTorrentWithTracker,
    aria2cTorrentNamingPeer,
    aria2cMagnetWithTracker,
    oursTorrentWithTracker,
    oursMagnetWithTracker,
    libtorrentTorrentWithTracker,
    libtorrentMagnetWithTracker
};

// The application's stream session tuning, with the deadline budget under test.
engine::StreamControllerConfiguration applicationConfiguration(std::filesystem::path savePath,
                                                               std::int64_t budgetBytes) {
    auto configuration = engine::StreamControllerConfiguration::standard(std::move(savePath));
    configuration.deadlineBudgetBytes = budgetBytes;
    return configuration;
}

std::string percentEncoded(const std::string& text) {
    std::string out;
    for (const unsigned char c : text) {
        if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
            out.push_back(static_cast<char>(c));
        } else {
            char escaped[4];
            std::snprintf(escaped, sizeof escaped, "%%%02X", c);
            out += escaped;
        }
    }
    return out;
}

// One torrent of the content, as a file without and with the tracker and as a magnet.
struct Seed {
    std::vector<uint8_t> torrent;
    std::vector<uint8_t> announced;
    std::string magnet;

    Seed(const std::filesystem::path& file, const LoopbackTracker& tracker) {
        torrent = torrent::TorrentCreator::createTorrent(file, kPieceLength);
        announced = bench::withAnnounce(torrent, tracker.announceUrl());
        magnet = "magnet:?xt=urn:btih:" + id().hex() + "&dn=" + file.filename().string() +
                 "&tr=" + percentEncoded(tracker.announceUrl());
    }
    torrent::TorrentID id() const { return *engine::TorrentSource::torrentFile(torrent).torrentID(); }
};

// The content under three names, so that the three seeders seed three torrents of one tracker.
struct Swarm {
    std::filesystem::path root;
    LoopbackTracker tracker;
    std::optional<Seed> aria2cSeed;
    std::optional<Seed> oursSeed;
    std::optional<Seed> libtorrentSeed;
    std::optional<Aria2c> aria2c;
    std::shared_ptr<torrent::TorrentSession> ours;
    std::optional<LibtorrentPeer> libtorrent;

    Swarm() {
        root = std::filesystem::temp_directory_path() / ("pellora-bench-start-" + std::to_string(::getpid()));
        bench::writeRandomFile(root / "seed" / "movie.mkv", kSize, 11);
        std::filesystem::create_hard_link(root / "seed" / "movie.mkv", root / "seed" / "other.mkv");
        std::filesystem::create_hard_link(root / "seed" / "movie.mkv", root / "seed" / "third.mkv");
        aria2cSeed.emplace(root / "seed" / "movie.mkv", tracker);
        oursSeed.emplace(root / "seed" / "other.mkv", tracker);
        libtorrentSeed.emplace(root / "seed" / "third.mkv", tracker);
        bench::writeBytes(root / "announced.torrent", aria2cSeed->announced);
        aria2c.emplace(Aria2c::seeding(root / "seed", root / "announced.torrent"));

        ours = torrent::TorrentSession::start(torrent::SessionConfiguration::loopbackOnly());
        test::runToEnd(ours->addTorrent(oursSeed->announced, (root / "seed").string()));
        bench::writeBytes(root / "third.torrent", libtorrentSeed->announced);
        libtorrent.emplace(LibtorrentPeer::seeding(root / "third.torrent", root / "seed"));
        if (!libtorrent->await("port")) {
            throw std::runtime_error("the libtorrent seeder did not start: is python3-libtorrent installed?");
        }
        for (const Seed* seed : {&*aria2cSeed, &*oursSeed, &*libtorrentSeed}) {
            if (!tracker.awaitPeers(LoopbackTracker::rawInfoHash(seed->id().hex()), 1, 60s)) {
                throw std::runtime_error("a seeder did not announce itself");
            }
        }
    }
    ~Swarm() {
        libtorrent.reset();
        aria2c.reset();
        test::runToEnd(ours->shutdown());
        std::error_code ignored;
        std::filesystem::remove_all(root, ignored);
    }
};

Swarm* swarm = nullptr;
std::map<std::string, std::vector<double>> timings;

// Asks for the URL's first byte over a plain socket and returns once it has arrived.
bool readFirstByte(const base::Url& url) {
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
                                    "\r\nRange: bytes=0-\r\n\r\n";
        if (::write(fd, request.data(), request.size()) == static_cast<ssize_t>(request.size())) {
            std::string received;
            char buffer[4096];
            for (;;) {
                const ssize_t n = ::read(fd, buffer, sizeof buffer);
                if (n <= 0) break;
                received.append(buffer, static_cast<std::size_t>(n));
                const auto end = received.find("\r\n\r\n");
                if (end != std::string::npos && received.size() > end + 4) {
                    got = received.starts_with("HTTP/1.1 2");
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

// Records the pieces as they finish until the session's events end. The first one is in once the
// seeder has let us in and sends, which for aria2c waits for its once-a-second look at its
// listening socket.
asio::awaitable<void> recordPieces(base::AsyncQueue<torrent::TorrentEvent> events, std::shared_ptr<Arrivals> arrivals) {
    while (auto event = co_await events.next()) {
        if (const auto* piece = std::get_if<torrent::events::PieceFinished>(&*event)) {
            std::lock_guard hold(arrivals->lock);
            arrivals->pieces.emplace_back(Clock::now(), piece->piece.value);
        }
    }
}

// With PELLORA_BENCH_TRACE set, one line per iteration: each piece that finished before the end,
// as milliseconds after the add and its index.
void printArrivals(const std::string& name, Clock::time_point added, Clock::time_point ended, Arrivals& arrivals) {
    if (!std::getenv("PELLORA_BENCH_TRACE")) return;
    std::lock_guard hold(arrivals.lock);
    std::string line = name + ":";
    for (const auto& [at, piece] : arrivals.pieces) {
        if (at > ended) break;
        char entry[48];
        std::snprintf(entry, sizeof entry, " %.1f:%lld", std::chrono::duration<double, std::milli>(at - added).count(),
                      static_cast<long long>(piece));
        line += entry;
    }
    std::fprintf(stderr, "%s\n", line.c_str());
}

// Named values: GCC 12 mishandles braced temporaries in co_await expressions.
asio::awaitable<std::optional<engine::StreamHandle>> starting(
    std::shared_ptr<engine::StreamSessionController> controller, engine::TorrentSource source,
    std::vector<engine::PeerEndpoint> peers) {
    engine::StreamStart start{.content = engine::StreamContent::movie("Movie"), .peers = std::move(peers)};
    co_return co_await controller->start(std::move(source), std::move(start));
}

// One stream start per iteration. `launch` times from creating the torrent session to the first
// byte of the URL; otherwise from the add to the ready status.
void streamStart(benchmark::State& state, bool launch) {
    const auto source = static_cast<Source>(state.range(0));
    const std::int64_t budget = state.range(1) << 20;
    asio::thread_pool pool(2);
    const auto await = [&pool](auto work) { return test::runToEnd(pool, std::move(work), 120s); };
    for (auto _ : state) {
        const auto folder = swarm->root / "download";
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        const auto launched = Clock::now();
        auto session = torrent::TorrentSession::start(torrent::SessionConfiguration::loopbackOnly());
        auto server = core::StreamServer::create(pool.get_executor());
        auto controller = engine::StreamSessionController::create(pool.get_executor(), session, server,
                                                                  applicationConfiguration(folder, budget));
        const Seed& seed = source >= libtorrentTorrentWithTracker ? *swarm->libtorrentSeed
                           : source >= oursTorrentWithTracker     ? *swarm->oursSeed
                                                                  : *swarm->aria2cSeed;
        std::vector<engine::PeerEndpoint> peers;
        if (source == aria2cTorrentNamingPeer) peers.push_back({"127.0.0.1", swarm->aria2c->port()});
        engine::TorrentSource from =
            source == aria2cMagnetWithTracker || source == oursMagnetWithTracker ||
                    source == libtorrentMagnetWithTracker
                ? engine::TorrentSource::magnet(seed.magnet)
                : engine::TorrentSource::torrentFile(source == aria2cTorrentNamingPeer ? seed.torrent : seed.announced);
        if (!launch) await(session->tcpListenPort(60s));

        auto arrivals = std::make_shared<Arrivals>();
        std::future<void> recorded = asio::co_spawn(pool, recordPieces(session->events(), arrivals), asio::use_future);
        const auto added = Clock::now();
        std::optional<engine::StreamHandle> handle;
        try {
            handle = await(starting(controller, std::move(from), std::move(peers)));
            if (launch) {
                if (!readFirstByte(handle->url)) state.SkipWithError("no first byte");
            } else {
                await(controller->waitUntilReady());
            }
        } catch (const std::exception& error) {
            state.SkipWithError(error.what());
        }
        const auto ended = Clock::now();
        const double seconds = std::chrono::duration<double>(ended - (launch ? launched : added)).count();
        state.SetIterationTime(seconds);
        const std::string name = std::string(launch ? "LaunchToFirstByte" : "AddToReady") +
                                 "/source:" + std::to_string(state.range(0)) +
                                 "/budgetMiB:" + std::to_string(state.range(1));
        timings[name].push_back(seconds);
        printArrivals(name, added, ended, *arrivals);
        if (const auto in = arrivals->first(); !launch && in) {
            timings[name + " add to first piece"].push_back(std::chrono::duration<double>(*in - added).count());
            timings[name + " first piece to ready"].push_back(std::chrono::duration<double>(ended - *in).count());
        }

        await(controller->stop({.removeTorrent = true, .deleteFiles = true}));
        await(server->stop());
        await(session->shutdown());
        recorded.wait_for(10s);
        if (state.error_occurred()) break;
    }
}

// A plain libtorrent download of the libtorrent seeder's torrent, from its add to its first piece.
void libtorrentFirstPiece(benchmark::State& state) {
    for (auto _ : state) {
        const auto folder = swarm->root / "plain";
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        LibtorrentPeer downloader = LibtorrentPeer::downloading(swarm->root / "third.torrent", folder);
        const auto first = downloader.await("first-piece");
        if (!first) {
            state.SkipWithError("the libtorrent download got no piece");
            break;
        }
        const double seconds = std::stod(*first);
        state.SetIterationTime(seconds);
        timings["LibtorrentAddToFirstPiece/source:5"].push_back(seconds);
    }
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    Swarm shared;
    swarm = &shared;
    const auto add = [](const char* name, bool launch) {
        return benchmark::RegisterBenchmark(name, streamStart, launch)
            ->ArgNames({"source", "budgetMiB"})
            ->Iterations(9)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
    };
    auto* ready = add("AddToReady", false);
    for (const auto source :
         {aria2cTorrentWithTracker, aria2cTorrentNamingPeer, aria2cMagnetWithTracker, oursTorrentWithTracker,
          oursMagnetWithTracker, libtorrentTorrentWithTracker, libtorrentMagnetWithTracker}) {
        ready->Args({source, 1});
    }
    ready->Args({aria2cTorrentWithTracker, 8})->Args({libtorrentTorrentWithTracker, 8});
    add("LaunchToFirstByte", true)->Args({aria2cTorrentWithTracker, 1})->Args({libtorrentTorrentWithTracker, 1});
    benchmark::RegisterBenchmark("LibtorrentAddToFirstPiece", libtorrentFirstPiece)
        ->Iterations(9)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
    benchmark::RunSpecifiedBenchmarks();
    std::printf(
        "sources: 0 aria2c, torrent file with tracker; 1 aria2c, torrent file naming the seeder; 2 aria2c, "
        "magnet with tracker; 3 ours, torrent file with tracker; 4 ours, magnet with tracker; 5 libtorrent, "
        "torrent file with tracker; 6 libtorrent, magnet with tracker\n");
    for (const auto& [name, values] : timings) {
        if (!values.empty()) {
            std::printf("%s: median %.3f s, worst %.3f s\n", name.c_str(), median(values),
                        *std::max_element(values.begin(), values.end()));
        }
    }
    // Ours against the plain download from the same libtorrent seeder.
    const auto& plain = timings["LibtorrentAddToFirstPiece/source:5"];
    for (const char* ours : {"AddToReady/source:5/budgetMiB:1", "AddToReady/source:5/budgetMiB:1 add to first piece"}) {
        if (!plain.empty() && !timings[ours].empty()) {
            std::printf("%s vs LibtorrentAddToFirstPiece: ratio %.2f (medians)\n", ours,
                        median(timings[ours]) / median(plain));
        }
    }
    benchmark::Shutdown();
    swarm = nullptr;
    return 0;
}
