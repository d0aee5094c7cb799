// A 256 MiB download between two loopback sessions, beside aria2c downloading the same torrent from the
// same seeder in the same run. Goal: our session at least as fast as aria2c.

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <netinet/in.h>
#include <sys/socket.h>

#include <chrono>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <asio/co_spawn.hpp>
#include <asio/executor_work_guard.hpp>
#include <asio/io_context.hpp>

#include "support/RunToEnd.hpp"
#include "torrent/TorrentCreator.hpp"
#include "torrent/TorrentSession.hpp"

extern char** environ;

namespace {

using namespace pellora::torrent;
using namespace std::chrono_literals;

constexpr size_t kSize = 256u << 20;
constexpr int kPieceLength = 1 << 20;
constexpr auto kWait = 600s;

using pellora::test::runToEnd;

asio::awaitable<bool> awaitFinished(pellora::base::AsyncQueue<TorrentEvent> stream, TorrentID id) {
    while (auto event = co_await stream.next()) {
        if (const auto* finished = std::get_if<events::Finished>(&*event); finished && finished->torrent == id) {
            co_return true;
        }
    }
    co_return false;
}

int freeTcpPort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(fd);
    return ntohs(address.sin_port);
}

// One seeder for every run: 256 MiB of random bytes in pieces of 1 MiB.
struct Swarm {
    std::filesystem::path root;
    std::filesystem::path torrentFile;
    std::vector<uint8_t> torrent;
    std::shared_ptr<TorrentSession> seeder;
    TorrentID id;
    int seederPort = 0;

    Swarm() {
        root = std::filesystem::temp_directory_path() / ("pellora-bench-" + std::to_string(::getpid()));
        std::filesystem::create_directories(root / "seed");
        {
            std::mt19937_64 random(7);
            std::vector<uint64_t> block(1 << 17);
            std::ofstream out(root / "seed" / "movie.mkv", std::ios::binary);
            for (size_t written = 0; written < kSize; written += block.size() * sizeof(uint64_t)) {
                for (auto& word : block) word = random();
                out.write(reinterpret_cast<const char*>(block.data()),
                          static_cast<std::streamsize>(block.size() * sizeof(uint64_t)));
            }
        }
        torrent = TorrentCreator::createTorrent(root / "seed" / "movie.mkv", kPieceLength);
        torrentFile = root / "movie.torrent";
        std::ofstream(torrentFile, std::ios::binary)
            .write(reinterpret_cast<const char*>(torrent.data()), static_cast<std::streamsize>(torrent.size()));
        seeder = TorrentSession::start(SessionConfiguration::loopbackOnly());
        runToEnd(seeder->setBool("allow_multiple_connections_per_ip", true));
        auto stream = seeder->events();
        id = runToEnd(seeder->addTorrent(torrent, (root / "seed").string()));
        auto checked = [](pellora::base::AsyncQueue<TorrentEvent> s, TorrentID t) -> asio::awaitable<bool> {
            while (auto event = co_await s.next()) {
                if (const auto* c = std::get_if<events::Checked>(&*event); c && c->torrent == t) co_return true;
            }
            co_return false;
        };
        runToEnd(checked(std::move(stream), id));
        seederPort = runToEnd(seeder->tcpListenPort(kWait));
    }

    ~Swarm() {
        runToEnd(seeder->shutdown());
        std::error_code ignored;
        std::filesystem::remove_all(root, ignored);
    }
};

Swarm* swarm = nullptr;

void BM_LoopbackSessionDownload(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        const auto folder = swarm->root / "ours";
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        auto downloader = TorrentSession::start(SessionConfiguration::loopbackOnly());
        auto stream = downloader->events();
        state.ResumeTiming();

        const TorrentID id = runToEnd(downloader->addTorrent(swarm->torrent, folder.string()));
        runToEnd(downloader->connectPeer(id, "127.0.0.1", swarm->seederPort));
        if (!runToEnd(awaitFinished(std::move(stream), id))) state.SkipWithError("the download did not finish");

        state.PauseTiming();
        runToEnd(downloader->shutdown());
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kSize));
}

// aria2c downloads the same torrent; the seeder connects to it, as aria2c has no way to be told a peer.
void BM_Aria2cDownload(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        const auto folder = swarm->root / "aria2";
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        const int port = freeTcpPort();
        int out[2];
        if (::pipe(out) != 0) {
            state.SkipWithError("pipe failed");
            break;
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        std::vector<std::string> args = {"aria2c",
                                         "--no-conf=true",
                                         "--dir=" + folder.string(),
                                         "--seed-time=0",
                                         "--file-allocation=none",
                                         "--listen-port=" + std::to_string(port),
                                         "--enable-dht=false",
                                         "--enable-dht6=false",
                                         "--bt-enable-lpd=false",
                                         "--enable-peer-exchange=false",
                                         "--summary-interval=0",
                                         "--stop-with-process=" + std::to_string(::getpid()),
                                         swarm->torrentFile.string()};
        std::vector<char*> argv;
        for (auto& arg : args) argv.push_back(arg.data());
        argv.push_back(nullptr);
        pid_t pid = -1;
        const int spawned = ::posix_spawnp(&pid, "aria2c", &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(out[1]);
        if (spawned != 0) {
            ::close(out[0]);
            state.SkipWithError("aria2c is not installed");
            break;
        }
        std::string output;
        while (output.find("listening on TCP port") == std::string::npos) {
            pollfd pfd{out[0], POLLIN, 0};
            char buffer[512];
            if (::poll(&pfd, 1, 30000) <= 0) break;
            const ssize_t n = ::read(out[0], buffer, sizeof buffer);
            if (n <= 0) break;
            output.append(buffer, static_cast<size_t>(n));
        }
        state.ResumeTiming();

        runToEnd(swarm->seeder->connectPeer(swarm->id, "127.0.0.1", port));
        // aria2c leaves once the download is complete (no seeding time); drain its output meanwhile.
        char buffer[4096];
        while (::read(out[0], buffer, sizeof buffer) > 0) {
        }
        int status = 0;
        ::waitpid(pid, &status, 0);

        state.PauseTiming();
        ::close(out[0]);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) state.SkipWithError("aria2c failed");
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kSize));
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    Swarm shared;
    swarm = &shared;
    benchmark::RegisterBenchmark("LoopbackSessionDownload256MiB", BM_LoopbackSessionDownload)
        ->Iterations(3)
        ->UseRealTime()
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("Aria2cDownload256MiB", BM_Aria2cDownload)
        ->Iterations(3)
        ->UseRealTime()
        ->Unit(benchmark::kMillisecond);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    swarm = nullptr;
    return 0;
}
