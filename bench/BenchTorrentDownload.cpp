// A 256 MiB download (256 KiB pieces) over loopback, ours beside aria2c in the same run: first from
// one of our sessions seeding, then from an aria2c seeder we do not control, found through a
// loopback tracker. Goal: ours at least 1.6 times aria2c's rate from the independent seeder; the
// ratios are printed after the figures.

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
#include "support/RunToEnd.hpp"
#include "torrent/TorrentCreator.hpp"
#include "torrent/TorrentSession.hpp"

namespace {

using namespace pellora::torrent;
using namespace std::chrono_literals;
using pellora::bench::Aria2c;
using pellora::bench::LoopbackTracker;
using pellora::test::runToEnd;

constexpr std::size_t kSize = 256u << 20;
constexpr int kPieceLength = 256 << 10;
constexpr auto kWait = 600s;

template <class Event>
asio::awaitable<bool> awaitEvent(pellora::base::AsyncQueue<TorrentEvent> stream, TorrentID id) {
    while (auto event = co_await stream.next()) {
        if (const auto* found = std::get_if<Event>(&*event); found && found->torrent == id) co_return true;
    }
    co_return false;
}

// The content, its torrent with and without the tracker, our seeding session and the aria2c seeder.
struct Swarm {
    std::filesystem::path root;
    std::filesystem::path torrentFile;
    std::filesystem::path announcedFile;
    std::vector<uint8_t> torrent;
    std::vector<uint8_t> announced;
    LoopbackTracker tracker;
    std::shared_ptr<TorrentSession> seeder;
    std::optional<Aria2c> independent;
    TorrentID id;
    int seederPort = 0;

    Swarm() {
        root = std::filesystem::temp_directory_path() / ("pellora-bench-" + std::to_string(::getpid()));
        pellora::bench::writeRandomFile(root / "seed" / "movie.mkv", kSize, 7);
        torrent = TorrentCreator::createTorrent(root / "seed" / "movie.mkv", kPieceLength);
        announced = pellora::bench::withAnnounce(torrent, tracker.announceUrl());
        torrentFile = root / "movie.torrent";
        announcedFile = root / "announced.torrent";
        pellora::bench::writeBytes(torrentFile, torrent);
        pellora::bench::writeBytes(announcedFile, announced);

        seeder = TorrentSession::start(SessionConfiguration::loopbackOnly());
        auto stream = seeder->events();
        id = runToEnd(seeder->addTorrent(torrent, (root / "seed").string()));
        runToEnd(awaitEvent<events::Checked>(std::move(stream), id));
        seederPort = runToEnd(seeder->tcpListenPort(kWait));

        independent.emplace(Aria2c::seeding(root / "seed", announcedFile));
        if (!tracker.awaitPeers(LoopbackTracker::rawInfoHash(id.hex), 1, 60s)) {
            throw std::runtime_error("the aria2c seeder did not announce itself");
        }
    }

    ~Swarm() {
        independent.reset();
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

// Our session as the application builds it; from our seeder it is told the peer, from the
// independent one it hears of it from the tracker.
void oursDownload(benchmark::State& state, bool fromIndependentSeeder, const std::string& name) {
    for (auto _ : state) {
        state.PauseTiming();
        const auto folder = freshFolder("ours");
        auto downloader = TorrentSession::start(SessionConfiguration::loopbackOnly());
        auto stream = downloader->events();
        state.ResumeTiming();

        const auto began = std::chrono::steady_clock::now();
        const TorrentID id = runToEnd(
            downloader->addTorrent(fromIndependentSeeder ? swarm->announced : swarm->torrent, folder.string()));
        if (!fromIndependentSeeder) runToEnd(downloader->connectPeer(id, "127.0.0.1", swarm->seederPort));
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
// the independent seeder is found through the tracker.
void aria2cDownload(benchmark::State& state, bool fromIndependentSeeder, const std::string& name) {
    for (auto _ : state) {
        state.PauseTiming();
        const auto folder = freshFolder("aria2");
        std::optional<Aria2c> downloader;
        try {
            downloader.emplace(
                Aria2c::downloading(folder, fromIndependentSeeder ? swarm->announcedFile : swarm->torrentFile));
        } catch (const std::exception& error) {
            state.SkipWithError(error.what());
            break;
        }
        state.ResumeTiming();

        const auto began = std::chrono::steady_clock::now();
        if (!fromIndependentSeeder) runToEnd(swarm->seeder->connectPeer(swarm->id, "127.0.0.1", downloader->port()));
        const bool succeeded = downloader->awaitExit();
        timings[name].push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count());
        if (!succeeded) state.SkipWithError("aria2c failed");
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kSize));
}

double median(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

void printRatio(const char* label, const std::string& ours, const std::string& theirs) {
    const double a = median(timings[ours]);
    const double b = median(timings[theirs]);
    if (a <= 0 || b <= 0) return;
    const double mb = static_cast<double>(kSize) / 1e6;
    std::printf("%s: ours %.1f MB/s, aria2c %.1f MB/s, ratio %.2f (medians)\n", label, mb / a, mb / b, b / a);
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    Swarm shared;
    swarm = &shared;
    const auto add = [](const char* name, void (*body)(benchmark::State&, bool, const std::string&), bool independent) {
        benchmark::RegisterBenchmark(name, body, independent, std::string(name))
            ->Iterations(3)
            ->UseRealTime()
            ->Unit(benchmark::kMillisecond);
    };
    add("OursFromOurSeeder256MiB", oursDownload, false);
    add("Aria2cFromOurSeeder256MiB", aria2cDownload, false);
    add("OursFromAria2cSeeder256MiB", oursDownload, true);
    add("Aria2cFromAria2cSeeder256MiB", aria2cDownload, true);
    benchmark::RunSpecifiedBenchmarks();
    printRatio("from our seeder", "OursFromOurSeeder256MiB", "Aria2cFromOurSeeder256MiB");
    printRatio("from the aria2c seeder", "OursFromAria2cSeeder256MiB", "Aria2cFromAria2cSeeder256MiB");
    benchmark::Shutdown();
    swarm = nullptr;
    return 0;
}
