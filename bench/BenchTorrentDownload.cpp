// A 256 MiB download (256 KiB pieces) over loopback, ours beside aria2c and beside a libtorrent of
// the library's defaults (bench/libtorrent-peer.py) in the same run, from four sources: one of our
// sessions, told to the downloader, and three we do not control, found through a loopback tracker:
// aria2c, that libtorrent, and three of those libtorrents each on a loopback address of its own
// (127.0.0.2 to 127.0.0.4), as peers on the internet have. Ours runs in the loopback test
// configuration, in the application's (with its discovery off and its listening on 127.0.0.1), and
// in the application's with one setting changed at a time, so that each setting's cost shows. Goal:
// ours at least 1.6 times aria2c's rate from an independent seeder; the ratios follow the figures.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "LoopbackSwarm.hpp"
#include "engine/stream/TorrentSource.hpp"
#include "support/RunToEnd.hpp"
#include "torrent/TorrentCreator.hpp"
#include "torrent/TorrentSession.hpp"

namespace {

using namespace pellora::torrent;
using namespace std::chrono_literals;
using pellora::bench::Aria2c;
using pellora::bench::LibtorrentPeer;
using pellora::bench::LoopbackTracker;
using pellora::test::runToEnd;

constexpr std::size_t kSize = 256u << 20;
constexpr int kPieceLength = 256 << 10;
constexpr auto kWait = 600s;

enum Seeder : int { ourSeeder, aria2cSeeder, libtorrentSeeder, spreadSeeders };
const char* const kSeederNames[] = {"OurSeeder", "Aria2cSeeder", "LibtorrentSeeder", "ThreeAddressSeeders"};
const char* const kSpreadAddresses[] = {"127.0.0.2", "127.0.0.3", "127.0.0.4"};

// Our session's configurations: the loopback test one, the application's, and the application's
// with one setting changed.
enum Configuration : int {
    testConfiguration,
    applicationConfiguration,
    applicationUnorderedDisk,
    applicationWithoutUTP,
    applicationDiallingUTP,
    applicationManyPerAddress
};
const char* const kConfigurationNames[] = {"test",
                                           "application",
                                           "application-unordered-disk",
                                           "application-without-utp",
                                           "application-dialling-utp",
                                           "application-many-per-address"};

SessionConfiguration configured(Configuration which) {
    if (which == testConfiguration) return SessionConfiguration::loopbackOnly();
    SessionConfiguration configuration = SessionConfiguration::application();
    configuration.listenInterfaces = "127.0.0.1:0";
    configuration.enableDHT = false;
    configuration.enableLocalServiceDiscovery = false;
    configuration.enableUPnP = false;
    configuration.enableNATPMP = false;
    if (which == applicationUnorderedDisk) configuration.orderedDiskIO = !configuration.orderedDiskIO;
    if (which == applicationWithoutUTP) configuration.enableUTP = false;
    if (which == applicationDiallingUTP) configuration.enableOutgoingUTP = true;
    if (which == applicationManyPerAddress) configuration.allowMultipleConnectionsPerAddress = true;
    return configuration;
}

template <class Event>
asio::awaitable<bool> awaitEvent(pellora::base::AsyncQueue<TorrentEvent> stream, TorrentID id) {
    while (auto event = co_await stream.next()) {
        if (const auto* found = std::get_if<Event>(&*event); found && found->torrent == id) co_return true;
    }
    co_return false;
}

// The content; its torrent without a tracker, seeded by our session; the torrent with the tracker,
// seeded by aria2c; and the content under two other names (other info hashes, other swarms) with
// the tracker, one seeded by libtorrent and one by three libtorrents on addresses of their own.
struct Swarm {
    std::filesystem::path root;
    LoopbackTracker tracker;
    std::vector<uint8_t> torrents[4];
    std::filesystem::path torrentFiles[4];
    std::shared_ptr<TorrentSession> seeder;
    std::optional<Aria2c> aria2c;
    std::optional<LibtorrentPeer> libtorrent;
    std::vector<LibtorrentPeer> spread;
    TorrentID id;
    int seederPort = 0;

    Swarm() {
        root = std::filesystem::temp_directory_path() / ("pellora-bench-" + std::to_string(::getpid()));
        pellora::bench::writeRandomFile(root / "seed" / "movie.mkv", kSize, 7);
        std::filesystem::create_hard_link(root / "seed" / "movie.mkv", root / "seed" / "other.mkv");
        std::filesystem::create_hard_link(root / "seed" / "movie.mkv", root / "seed" / "spread.mkv");
        torrents[ourSeeder] = TorrentCreator::createTorrent(root / "seed" / "movie.mkv", kPieceLength);
        torrents[aria2cSeeder] = pellora::bench::withAnnounce(torrents[ourSeeder], tracker.announceUrl());
        torrents[libtorrentSeeder] = pellora::bench::withAnnounce(
            TorrentCreator::createTorrent(root / "seed" / "other.mkv", kPieceLength), tracker.announceUrl());
        torrents[spreadSeeders] = pellora::bench::withAnnounce(
            TorrentCreator::createTorrent(root / "seed" / "spread.mkv", kPieceLength), tracker.announceUrl());
        for (const Seeder from : {ourSeeder, aria2cSeeder, libtorrentSeeder, spreadSeeders}) {
            torrentFiles[from] = root / (std::string(kSeederNames[from]) + ".torrent");
            pellora::bench::writeBytes(torrentFiles[from], torrents[from]);
        }

        seeder = TorrentSession::start(SessionConfiguration::loopbackOnly());
        auto stream = seeder->events();
        id = runToEnd(seeder->addTorrent(torrents[ourSeeder], (root / "seed").string()));
        runToEnd(awaitEvent<events::Checked>(std::move(stream), id));
        seederPort = runToEnd(seeder->tcpListenPort(kWait));

        aria2c.emplace(Aria2c::seeding(root / "seed", torrentFiles[aria2cSeeder]));
        if (!tracker.awaitPeers(LoopbackTracker::rawInfoHash(id.hex()), 1, 60s)) {
            throw std::runtime_error("the aria2c seeder did not announce itself");
        }
        libtorrent.emplace(LibtorrentPeer::seeding(torrentFiles[libtorrentSeeder], root / "seed"));
        const auto other = pellora::engine::TorrentSource::torrentFile(torrents[libtorrentSeeder]).torrentID();
        if (!libtorrent->await("port") || !tracker.awaitPeers(LoopbackTracker::rawInfoHash(other->hex()), 1, 60s)) {
            throw std::runtime_error("the libtorrent seeder did not start: is python3-libtorrent installed?");
        }
        for (const char* address : kSpreadAddresses) {
            spread.push_back(LibtorrentPeer::seeding(torrentFiles[spreadSeeders], root / "seed", address));
            if (!spread.back().await("port")) throw std::runtime_error("a libtorrent seeder did not start");
        }
        const auto spreadID = pellora::engine::TorrentSource::torrentFile(torrents[spreadSeeders]).torrentID();
        if (!tracker.awaitPeers(LoopbackTracker::rawInfoHash(spreadID->hex()), std::size(kSpreadAddresses), 60s)) {
            throw std::runtime_error("the seeders on their own addresses did not announce themselves");
        }
    }

    ~Swarm() {
        spread.clear();
        libtorrent.reset();
        aria2c.reset();
        runToEnd(seeder->shutdown());
        std::error_code ignored;
        std::filesystem::remove_all(root, ignored);
    }
};

Swarm* swarm = nullptr;
// Seconds of every timed download, by benchmark, for the ratios.
std::map<std::string, std::vector<double>> timings;

std::filesystem::path freshFolder(const std::string& name) {
    const auto folder = swarm->root / name;
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    return folder;
}

// Our session in one configuration; from our seeder it is told the peer, from the independent ones
// it hears of them from the tracker.
void oursDownload(benchmark::State& state, Seeder from, Configuration configuration, const std::string& name) {
    for (auto _ : state) {
        state.PauseTiming();
        const auto folder = freshFolder("ours");
        auto downloader = TorrentSession::start(configured(configuration));
        auto stream = downloader->events();
        state.ResumeTiming();

        const auto began = std::chrono::steady_clock::now();
        const TorrentID id = runToEnd(downloader->addTorrent(swarm->torrents[from], folder.string()));
        if (from == ourSeeder) runToEnd(downloader->connectPeer(id, "127.0.0.1", swarm->seederPort));
        if (!runToEnd(awaitEvent<events::Finished>(std::move(stream), id))) {
            state.SkipWithError("the download did not finish");
        }
        timings[name].push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count());

        state.PauseTiming();
        runToEnd(downloader->shutdown());
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kSize));
}

// aria2c downloading the same torrent. Our seeder connects to it, as aria2c cannot be told a peer;
// the independent seeders are found through the tracker.
void aria2cDownload(benchmark::State& state, Seeder from, Configuration, const std::string& name) {
    for (auto _ : state) {
        state.PauseTiming();
        const auto folder = freshFolder("aria2");
        std::optional<Aria2c> downloader;
        try {
            downloader.emplace(Aria2c::downloading(folder, swarm->torrentFiles[from]));
        } catch (const std::exception& error) {
            state.SkipWithError(error.what());
            break;
        }
        state.ResumeTiming();

        const auto began = std::chrono::steady_clock::now();
        if (from == ourSeeder) runToEnd(swarm->seeder->connectPeer(swarm->id, "127.0.0.1", downloader->port()));
        const bool succeeded = downloader->awaitExit();
        timings[name].push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count());
        if (!succeeded) state.SkipWithError("aria2c failed");
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kSize));
}

// The libtorrent of the library's defaults downloading from an independent seeder, timed by itself
// from its add to its finished alert, so that its interpreter's start is left out.
void libtorrentDownload(benchmark::State& state, Seeder from, Configuration, const std::string& name) {
    for (auto _ : state) {
        const auto folder = freshFolder("libtorrent");
        LibtorrentPeer downloader = LibtorrentPeer::downloading(swarm->torrentFiles[from], folder);
        const auto finished = downloader.await("finished");
        if (!finished) {
            state.SkipWithError("the libtorrent download did not finish");
            break;
        }
        const double seconds = std::stod(*finished);
        timings[name].push_back(seconds);
        state.SetIterationTime(seconds);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kSize));
}

double median(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

std::string benchName(const char* who, Seeder from, Configuration configuration) {
    std::string name = std::string(who) + "From" + kSeederNames[from] + "256MiB";
    if (std::string(who) == "Ours") name += std::string("/") + kConfigurationNames[configuration];
    return name;
}

// Rates and the ratio of `theirs`'s median time to `ours`'s, with the range of the ratio over the
// pairs of one iteration each.
void printRatio(const std::string& ours, const std::string& theirs) {
    const auto& a = timings[ours];
    const auto& b = timings[theirs];
    if (a.empty() || b.empty()) return;
    const double mb = static_cast<double>(kSize) / 1e6;
    std::vector<double> pairs;
    for (std::size_t i = 0; i < std::min(a.size(), b.size()); ++i) pairs.push_back(b[i] / a[i]);
    std::printf("%s vs %s: %.1f MB/s against %.1f MB/s, ratio %.2f (median; %.2f-%.2f)\n", ours.c_str(), theirs.c_str(),
                mb / median(a), mb / median(b), median(b) / median(a), *std::min_element(pairs.begin(), pairs.end()),
                *std::max_element(pairs.begin(), pairs.end()));
}

// The application's session keeps one connection per address, so it can only be timed against
// seeders it is told of or that have addresses of their own: from the one-address swarms it folds
// the tracker's list into one entry and dials stale ports, which says nothing of real peers.
bool applicationRunsFrom(Seeder from) { return from == ourSeeder || from == spreadSeeders; }

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    Swarm shared;
    swarm = &shared;
    using Body = void (*)(benchmark::State&, Seeder, Configuration, const std::string&);
    const auto add = [](const char* who, Body body, Seeder from, Configuration configuration) {
        const std::string name = benchName(who, from, configuration);
        auto* bench = benchmark::RegisterBenchmark(name.c_str(), body, from, configuration, name)
                          ->Iterations(3)
                          ->Unit(benchmark::kMillisecond);
        if (body == libtorrentDownload) {
            bench->UseManualTime();
        } else {
            bench->UseRealTime();
        }
    };
    for (const Seeder from : {ourSeeder, aria2cSeeder, libtorrentSeeder, spreadSeeders}) {
        add("Ours", oursDownload, from, testConfiguration);
        add("Aria2c", aria2cDownload, from, testConfiguration);
        if (from != ourSeeder) add("Libtorrent", libtorrentDownload, from, testConfiguration);
        if (!applicationRunsFrom(from)) continue;
        for (const Configuration configuration :
             {applicationConfiguration, applicationUnorderedDisk, applicationWithoutUTP, applicationDiallingUTP,
              applicationManyPerAddress}) {
            add("Ours", oursDownload, from, configuration);
        }
    }
    benchmark::RunSpecifiedBenchmarks();
    for (const Seeder from : {ourSeeder, aria2cSeeder, libtorrentSeeder, spreadSeeders}) {
        for (const Configuration configuration :
             {testConfiguration, applicationConfiguration, applicationUnorderedDisk, applicationWithoutUTP,
              applicationDiallingUTP, applicationManyPerAddress}) {
            const std::string ours = benchName("Ours", from, configuration);
            printRatio(ours, benchName("Aria2c", from, testConfiguration));
            if (from != ourSeeder) printRatio(ours, benchName("Libtorrent", from, testConfiguration));
        }
    }
    benchmark::Shutdown();
    swarm = nullptr;
    return 0;
}
