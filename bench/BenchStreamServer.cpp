// Loopback throughput of the stream server serving a complete 1 GiB file to curl, on one connection
// and on eight at once, beside nginx serving the same file from the same disk cache; and the cost
// of one piece-deadline replan at 16 KiB pieces.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <sched.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fmt/format.h>
#include <asio/co_spawn.hpp>
#include <asio/connect.hpp>
#include <asio/ip/tcp.hpp>
#include <asio/thread_pool.hpp>
#include <asio/use_future.hpp>

#include "core/streaming/FileByteSource.hpp"
#include "core/streaming/PackStreamPlanner.hpp"
#include "core/streaming/StreamServer.hpp"

// POSIX leaves this declaration to the program. It is handed to posix_spawnp so that curl and
// nginx run with this process's environment.
extern char** environ;

namespace {

using namespace pellora::core;

// 64 bits wide so that the byte totals built from it do not overflow: eight connections over three
// iterations make 24 GiB.
constexpr std::int64_t kFileSize = std::int64_t{1} << 30;

// A folder of this run's files, removed with them when the benchmark exits.
class BenchFolder {
public:
    // The process id in the name keeps two benchmarks running at once out of each other's folder.
    BenchFolder()
        : m_path(std::filesystem::temp_directory_path() / fmt::format("pellora-bench-stream-{}", ::getpid())) {
        std::filesystem::create_directories(m_path);
    }
    ~BenchFolder() {
        // The overload with an error code does not throw on a file system error, which a
        // destructor must not let escape.
        std::error_code ignored;
        std::filesystem::remove_all(m_path, ignored);
    }
    const std::filesystem::path& path() const { return m_path; }

private:
    std::filesystem::path m_path;
};

// The folder is made on the first call, and the static object removes it at normal exit, so paths
// below it hold for the whole run.
std::filesystem::path benchFolder() {
    static const BenchFolder folder;
    return folder.path();
}

// The 1 GiB file, written once per run and then kept in the page cache by both servers' reads.
std::filesystem::path bigFile() {
    // Later calls just return the path. Some callers ignore the result and call this to make sure
    // the file exists. The stream is closed when the lambda returns, before anyone reads the file.
    static const std::filesystem::path path = [] {
        const auto file = benchFolder() / "big.mkv";
        std::ofstream out(file, std::ios::binary);
        std::string block(1 << 20, '\0');
        // 131 is odd, so 256 neighbouring bytes all differ before the pattern repeats: index 1
        // gives 131, and index 2 gives 262, stored as 6.
        for (std::size_t i = 0; i < block.size(); ++i) block[i] = static_cast<char>(i * 131);
        // 1,024 blocks of 1 MiB land exactly on kFileSize; a size that is no multiple of the block
        // would be overshot.
        for (std::int64_t written = 0; written < kFileSize; written += static_cast<std::int64_t>(block.size()))
            out << block;
        return file;
    }();
    return path;
}

// Fetches the URL with `connections` curl processes at once, each reading the whole file.
bool fetchWithCurl(const std::string& url, int connections) {
    std::vector<pid_t> children;
    for (int i = 0; i < connections; ++i) {
        // --fail makes curl exit with an error on an HTTP error status; without it an error page
        // would count as a successful download.
        std::vector<std::string> args{"curl", "-s", "-o", "/dev/null", "--fail", url};
        std::vector<char*> argv;
        // argv points into the strings of args, so args must stay alive and unchanged until the
        // spawn below. The null pointer that follows ends the list.
        for (auto& arg : args) argv.push_back(arg.data());
        argv.push_back(nullptr);
        pid_t pid = 0;
        if (posix_spawnp(&pid, "curl", nullptr, nullptr, argv.data(), environ) != 0) return false;
        children.push_back(pid);
    }
    bool ok = true;
    // Waits for each child even after one has failed, so none is left unreaped, and the call lasts
    // as long as the slowest download.
    for (const pid_t pid : children) {
        int status = 0;
        ::waitpid(pid, &status, 0);
        ok = ok && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }
    return ok;
}

// Times whole rounds of downloads, including the start of the curl processes, which both servers
// pay alike. The benchmark's argument is the number of connections.
void runThroughput(benchmark::State& state, const std::string& url) {
    const int connections = static_cast<int>(state.range(0));
    fetchWithCurl(url, 1);  // warm the page cache
    for (auto _ : state) {
        if (!fetchWithCurl(url, connections)) {
            state.SkipWithError("curl failed");
            break;
        }
    }
    state.SetBytesProcessed(state.iterations() * kFileSize * connections);
}

void BM_StreamServerWholeFile(benchmark::State& state) {
    asio::thread_pool pool(8);
    auto server = StreamServer::create(pool.get_executor());
    // get() blocks until the stream is registered and rethrows a failure, so the URL is valid
    // before curl is given it.
    const StreamEndpoint endpoint =
        asio::co_spawn(pool, server->registerStream(std::make_shared<FileByteSource>(bigFile()), "big.mkv"),
                       asio::use_future)
            .get();
    runThroughput(state, endpoint.url.toString());
    // Stopped before the join, because join() waits for work still outstanding on the pool.
    asio::co_spawn(pool, server->stop(), asio::use_future).get();
    pool.join();
}
// Real time, because the work is done by pool threads and curl processes that the main thread's
// CPU time leaves out.
BENCHMARK(BM_StreamServerWholeFile)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// nginx on a free loopback port, serving the benchmark folder; stopped when the value goes.
class Nginx {
public:
    Nginx() {
        asio::io_context context;
        // Binding to port 0 lets the system choose a free port. The probe is closed once the
        // number is read, so that nginx can bind it.
        asio::ip::tcp::acceptor probe(context, {asio::ip::address_v4::loopback(), 0});
        m_port = probe.local_endpoint().port();
        probe.close();
        const auto prefix = benchFolder() / "nginx";
        std::filesystem::create_directories(prefix / "logs");
        // The temporary stream closes at the end of this statement, so the file is complete before
        // nginx starts. Doubled braces are literal ones to fmt. "daemon off" keeps nginx in the
        // spawned process, so m_pid is the one to signal.
        std::ofstream(prefix / "nginx.conf") << fmt::format(
            "daemon off; worker_processes 8; pid {0}/nginx.pid; error_log stderr error;\n"
            "events {{ worker_connections 64; }}\n"
            "http {{ access_log off; sendfile on; tcp_nopush on; client_body_temp_path {0}/tmp;\n"
            "  proxy_temp_path {0}/tmp; fastcgi_temp_path {0}/tmp; uwsgi_temp_path {0}/tmp; scgi_temp_path {0}/tmp;\n"
            "  server {{ listen 127.0.0.1:{1}; root {2}; }} }}\n",
            prefix.string(), m_port, benchFolder().string());
        std::vector<std::string> args{"nginx", "-p", prefix.string(), "-c", (prefix / "nginx.conf").string()};
        std::vector<char*> argv;
        for (auto& arg : args) argv.push_back(arg.data());
        argv.push_back(nullptr);
        // A failed spawn leaves the pid unspecified, so it is set back to 0, which skips the wait
        // below and the destructor's kill.
        if (posix_spawnp(&m_pid, "nginx", nullptr, nullptr, argv.data(), environ) != 0) m_pid = 0;
        // Ready once it accepts connections.
        for (int attempt = 0; m_pid != 0 && attempt < 2000; ++attempt) {
            // A refused connection is reported through the error code, and the next attempt gets a
            // new socket. After 2,000 failures m_ready stays false and the callers skip their
            // benchmark.
            asio::ip::tcp::socket socket(context);
            std::error_code error;
            socket.connect({asio::ip::address_v4::loopback(), m_port}, error);
            if (!error) {
                m_ready = true;
                break;
            }
            std::this_thread::yield();
        }
    }
    ~Nginx() {
        // The check matters: kill() with pid 0 would signal this benchmark's whole process group.
        // The wait then reaps nginx.
        if (m_pid != 0) {
            ::kill(m_pid, SIGTERM);
            ::waitpid(m_pid, nullptr, 0);
        }
    }
    bool ready() const { return m_ready; }
    std::string url(const std::string& name) const { return fmt::format("http://127.0.0.1:{}/{}", m_port, name); }

private:
    pid_t m_pid = 0;
    std::uint16_t m_port = 0;
    bool m_ready = false;
};

void BM_NginxWholeFile(benchmark::State& state) {
    // Makes sure the file is in the folder that nginx serves as its root.
    bigFile();
    Nginx nginx;
    if (!nginx.ready()) {
        state.SkipWithError("nginx is not available (scripts/install-deps installs nginx-light)");
        return;
    }
    runThroughput(state, nginx.url("big.mkv"));
}
BENCHMARK(BM_NginxWholeFile)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// Ours and nginx alternating in one run, every thread and every curl on the same four cores: the
// ratio of ours to nginx (throughput, above 1 is faster) per round, as median, lowest and highest.
void BM_StreamServerVersusNginx(benchmark::State& state) {
    const int connections = static_cast<int>(state.range(0));
    // hardware_concurrency() may return 0 when unknown, which counts as one core here; 2 stays 2
    // and 16 becomes 4.
    const unsigned cores = std::min(4u, std::max(1u, std::thread::hardware_concurrency()));
    cpu_set_t pinned;
    CPU_ZERO(&pinned);
    for (unsigned core = 0; core < cores; ++core) CPU_SET(core, &pinned);
    // The old mask is put back at the end, so benchmarks run afterwards are not pinned. The new
    // one has to be set before nginx and the pool are created, since they inherit it when they
    // start.
    cpu_set_t before;
    ::sched_getaffinity(0, sizeof before, &before);
    ::sched_setaffinity(0, sizeof pinned, &pinned);  // inherited by the pool's threads, curl and nginx
    bigFile();
    Nginx nginx;
    asio::thread_pool pool(8);
    auto server = StreamServer::create(pool.get_executor());
    const StreamEndpoint endpoint =
        asio::co_spawn(pool, server->registerStream(std::make_shared<FileByteSource>(bigFile()), "big.mkv"),
                       asio::use_future)
            .get();
    const std::string ours = endpoint.url.toString();
    const auto seconds = [connections](const std::string& url) {
        const auto start = std::chrono::steady_clock::now();
        const bool ok = fetchWithCurl(url, connections);
        // A failed download gives -1, which the rounds tell apart from a real time.
        return ok ? std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() : -1.0;
    };
    std::vector<double> ratios;
    // No return here: the server, the pool and the affinity still have to be cleaned up below.
    if (!nginx.ready()) state.SkipWithError("nginx is not available (scripts/install-deps installs nginx-light)");
    for (auto _ : state) {
        if (!nginx.ready()) break;
        seconds(ours);
        seconds(nginx.url("big.mkv"));  // both warm
        for (int round = 0; round < 7; ++round) {
            const double a = seconds(ours);
            const double b = seconds(nginx.url("big.mkv"));
            if (a <= 0 || b <= 0) {
                state.SkipWithError("curl failed");
                break;
            }
            // Both move the same number of bytes, so the inverse ratio of times is the ratio of
            // throughputs: ours in 2 s against nginx in 3 s gives 1.5.
            ratios.push_back(b / a);
        }
    }
    asio::co_spawn(pool, server->stop(), asio::use_future).get();
    pool.join();
    ::sched_setaffinity(0, sizeof before, &before);
    // front(), back() and the median need at least one round; the cleanup is already done by now.
    if (ratios.empty()) return;
    std::sort(ratios.begin(), ratios.end());
    state.counters["ratio_median"] = ratios[ratios.size() / 2];
    state.counters["ratio_low"] = ratios.front();
    state.counters["ratio_high"] = ratios.back();
    std::printf("stream server against nginx, %d connection(s) on %u cores: ratio %.2f (%.2f-%.2f)\n", connections,
                cores, ratios[ratios.size() / 2], ratios.front(), ratios.back());
}
// One iteration, because it already holds the seven rounds that the median and range come from.
BENCHMARK(BM_StreamServerVersusNginx)->Arg(1)->Arg(8)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);

// A 4 GiB current unit and a next unit in 16 KiB pieces, half of the pieces held, the playhead
// moving through the current unit: the default 32 MiB window is 2,048 pieces.
void BM_ReplanAt16KiBPieces(benchmark::State& state) {
    constexpr std::int64_t kPiece = 16384;
    constexpr std::int64_t kUnit = std::int64_t{4} << 30;
    PackMappingResult mapping;
    // Two files back to back: the second starts where the first ends, and each spans 262,144
    // pieces of 16 KiB.
    mapping.assignments = {
        {.fileIndex = pellora::base::FileIndex{0},
         .size = kUnit,
         .offset = 0,
         .role = PackRole::episode,
         .episodes = {{1, 1}},
         .isPreferred = true},
        {.fileIndex = pellora::base::FileIndex{1},
         .size = kUnit,
         .offset = kUnit,
         .role = PackRole::episode,
         .episodes = {{1, 2}},
         .isPreferred = true},
    };
    const StreamPlanOptions options{.windowBytes = 33554432,
                                    .baseDeadlineMs = 200,
                                    .pieceStepMs = 100,
                                    .headBytes = 2097152,
                                    .tailBytes = 2097152,
                                    .rolloverBytes = 134217728,
                                    .downloadWholeTorrent = false,
                                    .streamOnlyLookahead = 1};
    const StreamPlan plan = PackStreamPlanner(mapping, kPiece, std::nullopt, options)
                                .makePlan(EpisodeRef{1, 1}, StreamMode::streamFromStart());
    PieceAvailability have(plan.pieceCount());
    // Holds the even pieces, so held and missing ones alternate wherever the playhead stands.
    for (std::int64_t piece = 0; piece < plan.pieceCount(); piece += 2) have.insert(pellora::base::PieceIndex{piece});
    // Wrapped once, outside the timed loop, in the optional that replan is given.
    const std::optional<PieceAvailability> held = have;
    std::int64_t playhead = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(plan.replan(playhead, held, true));
        // Moves 7 MiB, or 448 pieces, per iteration and wraps at the unit's end. 4,096 MiB is no
        // multiple of 7, so step 586 lands at 6 MiB instead of 0 and later laps use new positions.
        playhead = (playhead + 7 * 1048576) % kUnit;
    }
}
BENCHMARK(BM_ReplanAt16KiBPieces)->Unit(benchmark::kMicrosecond);

}  // namespace
