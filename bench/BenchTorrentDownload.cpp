// A 256 MiB download (256 KiB pieces) over loopback as a user's machine runs it: the application's
// torrent session (its own configuration, listening on 127.0.0.1 with discovery off) against
// libtorrent's own downloader (bench/libtorrent-peer.py, the library's defaults) and aria2c, in
// alternating rounds of one run. The seeders are independent python3-libtorrent processes found
// through a loopback tracker, itself a process of its own (bench/loopback-tracker.py): three on
// 127.0.0.2 to 127.0.0.4, as peers on the internet are, or one on 127.0.0.1, which shares its
// address with the stale ports our downloaders leave there, as peers behind one carrier-grade NAT do. Each swarm runs
// quiet and under a fixed background load the benchmark starts itself (a niced busy loop on every core). Beside the
// application's configuration, each round times it with one setting changed, so that the setting's cost shows. Goals:
// the application at least 1.2 times libtorrent and 1.6 times aria2c from three seeders, quiet and loaded; from the one
// seeder it finishes, at least as fast as libtorrent. The counters carry rates and same-run ratios of medians; the
// lines after the figures give their ranges. PELLORA_BENCH_VARIANTS adds downloaders of the application's configuration
// with library settings changed, to weigh a setting before it is adopted: variants apart by ";", the settings of one
// by ",", each "name=value" (true and false for a flag), e.g.
// "max_out_request_queue=1500;aio_threads=4,hashing_threads=2"; PELLORA_BENCH_ROUNDS sets the number of rounds (3).

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <benchmark/benchmark.h>
#include <asio/thread_pool.hpp>

#include "BackgroundLoad.hpp"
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
// A download of ours that takes longer has stalled (even at 20 MB/s it takes 13 s): from one
// address with one connection per address, most runs get no piece at all.
constexpr auto kWait = 20s;

enum Swarm : int { threeAddresses, oneAddress };
const char* const kSwarmNames[] = {"ThreeSeedersOwnAddresses", "OneSeederOn127.0.0.1"};
const char* const kSpreadAddresses[] = {"127.0.0.2", "127.0.0.3", "127.0.0.4"};

// Who downloads in a round, in the order they take turns; the variants of PELLORA_BENCH_VARIANTS follow.
enum Downloader : int { application, applicationOnePerAddress, applicationOrderedDisk, libtorrent, aria2c };
std::vector<std::string> downloaderNames = {"application", "application-one-per-address", "application-ordered-disk",
                                            "libtorrent", "aria2c"};

// Library settings of one variant, by name.
using Settings = std::vector<std::pair<std::string, std::string>>;
std::vector<Settings> variants;

std::vector<std::string> split(const std::string& text, char by) {
    std::vector<std::string> parts;
    std::stringstream in(text);
    for (std::string part; std::getline(in, part, by);) {
        if (!part.empty()) parts.push_back(part);
    }
    return parts;
}

void readVariants() {
    const char* text = std::getenv("PELLORA_BENCH_VARIANTS");
    if (!text) return;
    for (const std::string& variant : split(text, ';')) {
        Settings settings;
        for (const std::string& setting : split(variant, ',')) {
            const auto equals = setting.find('=');
            if (equals == std::string::npos)
                throw std::runtime_error("a variant's setting is not name=value: " + setting);
            settings.emplace_back(setting.substr(0, equals), setting.substr(equals + 1));
        }
        variants.push_back(std::move(settings));
        downloaderNames.push_back(variant);
    }
}

bool isVariant(int who) { return who > aria2c; }

benchmark::IterationCount rounds() {
    const char* text = std::getenv("PELLORA_BENCH_ROUNDS");
    if (!text) return 3;
    const long long count = std::stoll(text);
    if (count < 1) throw std::runtime_error("PELLORA_BENCH_ROUNDS is not a positive number");
    return count;
}

SessionConfiguration configured(int which) {
    SessionConfiguration configuration = pellora::bench::applicationOnLoopback();
    if (which == applicationOnePerAddress) configuration.allowMultipleConnectionsPerAddress = false;
    if (which == applicationOrderedDisk) configuration.orderedDiskIO = !configuration.orderedDiskIO;
    return configuration;
}

template <class Event>
asio::awaitable<bool> awaitEvent(pellora::base::AsyncQueue<TorrentEvent> stream, TorrentID id) {
    while (auto event = co_await stream.next()) {
        if (const auto* found = std::get_if<Event>(&*event); found && found->torrent == id) co_return true;
    }
    co_return false;
}

// The content under two names, so that the two swarms are two torrents of one tracker.
struct Swarms {
    std::filesystem::path root;
    LoopbackTracker tracker;
    std::vector<uint8_t> torrents[2];
    std::filesystem::path torrentFiles[2];
    std::vector<LibtorrentPeer> seeders;

    Swarms() {
        root = std::filesystem::temp_directory_path() / ("pellora-bench-" + std::to_string(::getpid()));
        pellora::bench::writeRandomFile(root / "seed" / "spread.mkv", kSize, 7);
        std::filesystem::create_hard_link(root / "seed" / "spread.mkv", root / "seed" / "shared.mkv");
        const char* const names[] = {"spread", "shared"};
        for (const Swarm swarm : {threeAddresses, oneAddress}) {
            torrents[swarm] = pellora::bench::withAnnounce(
                TorrentCreator::createTorrent(root / "seed" / (std::string(names[swarm]) + ".mkv"), kPieceLength),
                tracker.announceUrl());
            torrentFiles[swarm] = root / (std::string(names[swarm]) + ".torrent");
            pellora::bench::writeBytes(torrentFiles[swarm], torrents[swarm]);
        }
        for (const char* address : kSpreadAddresses) {
            seeders.push_back(LibtorrentPeer::seeding(torrentFiles[threeAddresses], root / "seed", address));
        }
        seeders.push_back(LibtorrentPeer::seeding(torrentFiles[oneAddress], root / "seed"));
        for (auto& seeder : seeders) {
            if (!seeder.await("port")) {
                throw std::runtime_error("a libtorrent seeder did not start: is python3-libtorrent installed?");
            }
        }
        for (const Swarm swarm : {threeAddresses, oneAddress}) {
            const auto id = pellora::engine::TorrentSource::torrentFile(torrents[swarm]).torrentID();
            const std::size_t count = swarm == threeAddresses ? std::size(kSpreadAddresses) : 1;
            if (!tracker.awaitPeers(id->hex(), count, 60s)) {
                throw std::runtime_error("a seeder did not announce itself");
            }
        }
    }

    ~Swarms() {
        seeders.clear();
        std::error_code ignored;
        std::filesystem::remove_all(root, ignored);
    }
};

Swarms* swarms = nullptr;

std::filesystem::path freshFolder(const std::string& name) {
    const auto folder = swarms->root / name;
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    return folder;
}

// The process's CPU seconds so far, every thread's.
double processCpuSeconds() {
    timespec now{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// CPU seconds this process spent from the add to the finished event, by downloader: the library's
// network thread works at full speed for most of a download, so this is steadier than the time.
std::map<int, std::vector<double>> cpuSeconds;

// Seconds from the add to the finished event, or none when it did not finish in time.
std::optional<double> oursDownload(Swarm from, int which) {
    const auto folder = freshFolder("ours");
    asio::thread_pool waiter(1);
    auto downloader = TorrentSession::start(configured(which));
    if (isVariant(which)) {
        for (const auto& [name, value] : variants[static_cast<std::size_t>(which - aria2c - 1)]) {
            if (value == "true" || value == "false") {
                runToEnd(downloader->setBool(name, value == "true"));
            } else {
                runToEnd(downloader->setInt(name, std::stoll(value)));
            }
        }
    }
    auto stream = downloader->events();
    const double cpuBefore = processCpuSeconds();
    const auto began = std::chrono::steady_clock::now();
    const TorrentID id = runToEnd(downloader->addTorrent(swarms->torrents[from], folder.string()));
    bool finished = false;
    try {
        finished = runToEnd(waiter, awaitEvent<events::Finished>(std::move(stream), id), kWait);
    } catch (const std::runtime_error&) {
        // Timed out: the shutdown below ends the wait.
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    const double cpu = processCpuSeconds() - cpuBefore;
    runToEnd(downloader->shutdown());
    if (!finished) return std::nullopt;
    cpuSeconds[which].push_back(cpu);
    return seconds;
}

// aria2c from its start to its exit; it finds the seeders through the tracker.
std::optional<double> aria2cDownload(Swarm from) {
    const auto folder = freshFolder("aria2");
    Aria2c downloader(Aria2c::downloading(folder, swarms->torrentFiles[from]));
    const auto began = std::chrono::steady_clock::now();
    const bool succeeded = downloader.awaitExit();
    if (!succeeded) return std::nullopt;
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
}

// libtorrent's own downloader, timed by itself from its add to its finished alert, so that its
// interpreter's start is left out.
std::optional<double> libtorrentDownload(Swarm from) {
    const auto folder = freshFolder("libtorrent");
    LibtorrentPeer downloader = LibtorrentPeer::downloading(swarms->torrentFiles[from], folder);
    const auto finished = downloader.await("finished");
    if (!finished) return std::nullopt;
    return std::stod(*finished);
}

double median(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

std::vector<std::string> summaries;

// Rounds of every downloader, taking turns, from one swarm, quiet or under load.
void download(benchmark::State& state) {
    const auto from = static_cast<Swarm>(state.range(0));
    const bool loaded = state.range(1) != 0;
    std::optional<pellora::bench::BackgroundLoad> load;
    if (loaded) load.emplace();
    std::vector<int> turns = {application, libtorrent, aria2c, applicationOnePerAddress, applicationOrderedDisk};
    std::vector<int> ours = {application, applicationOnePerAddress, applicationOrderedDisk};
    for (std::size_t v = 0; v < variants.size(); ++v) {
        // Each variant beside the application and libtorrent, so that drift over a round weighs on neither.
        turns.push_back(aria2c + 1 + static_cast<int>(v));
        ours.push_back(aria2c + 1 + static_cast<int>(v));
    }
    std::map<int, std::vector<double>> seconds;
    std::map<int, int> unfinished;
    cpuSeconds.clear();
    for (auto _ : state) {
        for (const int who : turns) {
            std::optional<double> took;
            if (who == libtorrent) {
                took = libtorrentDownload(from);
            } else if (who == aria2c) {
                took = aria2cDownload(from);
            } else {
                took = oursDownload(from, who);
            }
            if (took) {
                seconds[who].push_back(*took);
            } else {
                ++unfinished[who];
            }
        }
        if (!seconds[application].empty()) state.SetIterationTime(seconds[application].back());
    }
    load.reset();

    const double mb = static_cast<double>(kSize) / 1e6;
    const std::string where = std::string(kSwarmNames[from]) + (loaded ? ", loaded" : ", quiet");
    std::vector<int> everyone = ours;
    everyone.push_back(libtorrent);
    everyone.push_back(aria2c);
    for (const int who : everyone) {
        const auto& mine = seconds[who];
        std::string line = where + ": " + downloaderNames[static_cast<std::size_t>(who)] + " ";
        char text[160];
        if (mine.empty()) {
            line += "never finished";
        } else {
            state.counters[downloaderNames[static_cast<std::size_t>(who)] + "_MBps"] = mb / median(mine);
            std::snprintf(text, sizeof text, "%.1f MB/s (%.1f-%.1f)", mb / median(mine),
                          mb / *std::max_element(mine.begin(), mine.end()),
                          mb / *std::min_element(mine.begin(), mine.end()));
            line += text;
        }
        if (const auto& cpu = cpuSeconds[who]; !cpu.empty()) {
            std::snprintf(text, sizeof text, ", CPU %.2f s a download (%.2f-%.2f)", median(cpu),
                          *std::min_element(cpu.begin(), cpu.end()), *std::max_element(cpu.begin(), cpu.end()));
            line += text;
        }
        if (unfinished[who] > 0) {
            std::snprintf(text, sizeof text, ", %d of %zu runs did not finish within %llds", unfinished[who],
                          mine.size() + static_cast<std::size_t>(unfinished[who]),
                          static_cast<long long>(kWait.count()));
            line += text;
        }
        summaries.push_back(line);
    }
    for (const int mine : ours) {
        for (const int anchor : {libtorrent, aria2c}) {
            const auto& a = seconds[mine];
            const auto& b = seconds[anchor];
            if (a.empty() || b.empty()) continue;
            const double ratio = median(b) / median(a);
            const std::string& name = downloaderNames[static_cast<std::size_t>(mine)];
            state.counters[name + "_vs_" + downloaderNames[static_cast<std::size_t>(anchor)]] = ratio;
            char text[400];
            std::snprintf(text, sizeof text, "%s: %s vs %s: ratio %.2f (medians; fastest to slowest %.2f-%.2f)",
                          where.c_str(), name.c_str(), downloaderNames[static_cast<std::size_t>(anchor)].c_str(), ratio,
                          *std::min_element(b.begin(), b.end()) / *std::max_element(a.begin(), a.end()),
                          *std::max_element(b.begin(), b.end()) / *std::min_element(a.begin(), a.end()));
            summaries.push_back(text);
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    readVariants();
    Swarms shared;
    swarms = &shared;
    auto* bench = benchmark::RegisterBenchmark("Download256MiB", download)
                      ->ArgNames({"swarm", "loaded"})
                      ->Iterations(rounds())
                      ->UseManualTime()
                      ->Unit(benchmark::kMillisecond);
    for (const Swarm swarm : {threeAddresses, oneAddress}) {
        for (const int loaded : {0, 1}) bench->Args({swarm, loaded});
    }
    benchmark::RunSpecifiedBenchmarks();
    std::printf(
        "swarms: 0 three seeders on their own addresses, 1 one seeder on 127.0.0.1; load: %u niced busy loops\n",
        std::thread::hardware_concurrency());
    for (const auto& line : summaries) std::printf("%s\n", line.c_str());
    benchmark::Shutdown();
    swarms = nullptr;
    return 0;
}
