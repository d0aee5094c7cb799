#pragma once
// The loopback swarm of the torrent benchmarks: generated content, its torrent naming a loopback
// HTTP tracker, that tracker, and aria2c and a libtorrent of the library's defaults as the seeders or
// downloaders we do not control, each a process of its own.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <netinet/in.h>
#include <sys/socket.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "torrent/SessionConfiguration.hpp"

extern char** environ;

namespace pellora::bench {

// The session users get, kept to loopback: listening on 127.0.0.1, with no discovery of any kind.
inline torrent::SessionConfiguration applicationOnLoopback() {
    torrent::SessionConfiguration configuration = torrent::SessionConfiguration::application();
    configuration.listenInterfaces = "127.0.0.1:0";
    configuration.enableDHT = false;
    configuration.enableLocalServiceDiscovery = false;
    configuration.enableUPnP = false;
    configuration.enableNATPMP = false;
    return configuration;
}

// `size` bytes of random content from a fixed seed.
inline void writeRandomFile(const std::filesystem::path& path, std::size_t size, std::uint64_t seed) {
    std::filesystem::create_directories(path.parent_path());
    std::mt19937_64 random(seed);
    std::vector<std::uint64_t> block(1 << 17);
    std::ofstream out(path, std::ios::binary);
    for (std::size_t written = 0; written < size; written += block.size() * sizeof(std::uint64_t)) {
        for (auto& word : block) word = random();
        out.write(reinterpret_cast<const char*>(block.data()),
                  static_cast<std::streamsize>(std::min(size - written, block.size() * sizeof(std::uint64_t))));
    }
}

inline void writeBytes(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// The torrent file with an "announce" key: it sorts before every key a torrent file starts with
// otherwise, so it goes straight after the dictionary opens, and the info hash stays the same.
inline std::vector<std::uint8_t> withAnnounce(const std::vector<std::uint8_t>& torrent, const std::string& url) {
    const std::string text(torrent.begin(), torrent.end());
    const auto colon = text.find(':', 1);
    if (text.empty() || text[0] != 'd' || colon == std::string::npos) throw std::runtime_error("not a torrent file");
    const std::string firstKey = text.substr(colon + 1, std::stoul(text.substr(1, colon - 1)));
    if (firstKey <= "announce") throw std::runtime_error("the torrent file has a key before \"announce\"");
    const std::string entry = "8:announce" + std::to_string(url.size()) + ":" + url;
    std::vector<std::uint8_t> result(torrent);
    result.insert(result.begin() + 1, entry.begin(), entry.end());
    return result;
}

inline int freeTcpPort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    const bool bound = fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
                       ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0;
    if (fd >= 0) ::close(fd);
    if (!bound) throw std::runtime_error("no free TCP port on 127.0.0.1");
    return ntohs(address.sin_port);
}

// Starts `args` (found on the path) with its standard output, and its standard input when asked,
// on pipes; false when it cannot start.
inline bool spawnPiped(const std::vector<std::string>& args, pid_t& pid, int& output, int* input = nullptr) {
    int out[2];
    int in[2] = {-1, -1};
    if (::pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    if (input != nullptr && ::pipe2(in, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    if (input != nullptr) posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    std::vector<std::string> copies(args);
    std::vector<char*> argv;
    for (auto& arg : copies) argv.push_back(arg.data());
    argv.push_back(nullptr);
    const int spawned = ::posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    output = out[0];
    if (input != nullptr) {
        ::close(in[0]);
        *input = in[1];
    }
    if (spawned != 0) pid = -1;
    return spawned == 0;
}

// bench/loopback-tracker.py, the swarms' HTTP tracker on 127.0.0.1, in a process of its own: every
// announcer of an info hash hears of every other one until it announces that it stopped. Stopped
// when the value goes.
class LoopbackTracker {
public:
    LoopbackTracker() {
        const std::vector<std::string> args = {"/usr/bin/python3",
                                               std::string(PELLORA_BENCH_DIR) + "/loopback-tracker.py"};
        if (!spawnPiped(args, m_pid, m_output, &m_input)) throw std::runtime_error("python3 is not installed");
        std::string line;
        if (!readLine(line) || !line.starts_with("port ")) {
            stop();
            ::close(m_output);
            throw std::runtime_error("the loopback tracker did not start");
        }
        m_port = std::stoi(line.substr(5));
        m_reader = std::thread([this] { follow(); });
    }
    ~LoopbackTracker() {
        stop();
        m_reader.join();
        ::close(m_output);
    }
    LoopbackTracker(const LoopbackTracker&) = delete;
    LoopbackTracker& operator=(const LoopbackTracker&) = delete;

    // libtorrent lets a tracker on the loopback address be asked only under this path.
    std::string announceUrl() const { return "http://127.0.0.1:" + std::to_string(m_port) + "/announce"; }

    // Waits until `count` peers of the torrent with this info hash (40 hexadecimal digits) have announced.
    bool awaitPeers(const std::string& infoHashHex, std::size_t count, std::chrono::seconds limit) {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, limit, [&] { return m_swarms[infoHashHex] >= count; });
    }

private:
    void stop() {
        ::close(m_input);
        ::kill(m_pid, SIGTERM);
        ::waitpid(m_pid, nullptr, 0);
    }

    bool readLine(std::string& line) {
        for (;;) {
            if (const auto end = m_buffered.find('\n'); end != std::string::npos) {
                line = m_buffered.substr(0, end);
                m_buffered.erase(0, end + 1);
                return true;
            }
            char buffer[512];
            const ssize_t n = ::read(m_output, buffer, sizeof buffer);
            if (n <= 0) return false;
            m_buffered.append(buffer, static_cast<std::size_t>(n));
        }
    }

    // Reads "swarm HEX COUNT" lines until the tracker's output ends, so that it never waits on a full pipe.
    void follow() {
        std::string line;
        while (readLine(line)) {
            if (!line.starts_with("swarm ")) continue;
            const auto space = line.find(' ', 6);
            if (space == std::string::npos) continue;
            {
                std::lock_guard lock(m_mutex);
                m_swarms[line.substr(6, space - 6)] = std::stoul(line.substr(space + 1));
            }
            m_changed.notify_all();
        }
    }

    pid_t m_pid = -1;
    int m_input = -1;
    int m_output = -1;
    int m_port = 0;
    std::string m_buffered;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::map<std::string, std::size_t> m_swarms;  // info hash → peers announced
    std::thread m_reader;
};

// aria2c on a free loopback port, DHT, local peer discovery and peer exchange off, so it finds
// peers only through the torrent's tracker. Stopped when the value goes.
class Aria2c {
public:
    // `arguments` follow the common ones: the folder, what to seed or download, the torrent file.
    explicit Aria2c(const std::vector<std::string>& arguments) : m_port(freeTcpPort()) {
        std::vector<std::string> args = {"aria2c",
                                         "--no-conf=true",
                                         "--file-allocation=none",
                                         "--listen-port=" + std::to_string(m_port),
                                         "--enable-dht=false",
                                         "--enable-dht6=false",
                                         "--bt-enable-lpd=false",
                                         "--enable-peer-exchange=false",
                                         "--summary-interval=0",
                                         "--console-log-level=warn",
                                         "--stop-with-process=" + std::to_string(::getpid())};
        args.insert(args.end(), arguments.begin(), arguments.end());
        if (!spawnPiped(args, m_pid, m_output)) throw std::runtime_error("aria2c is not installed");
    }
    ~Aria2c() {
        if (m_pid > 0) {
            ::kill(m_pid, SIGTERM);
            ::waitpid(m_pid, nullptr, 0);
        }
        ::close(m_output);
    }
    Aria2c(const Aria2c&) = delete;
    Aria2c& operator=(const Aria2c&) = delete;

    int port() const { return m_port; }

    // Reads its output until it ends; true when aria2c then exits with success.
    bool awaitExit() {
        char buffer[4096];
        while (::read(m_output, buffer, sizeof buffer) > 0) {
        }
        int status = 0;
        ::waitpid(m_pid, &status, 0);
        m_pid = -1;
        return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }

    // The common arguments of a seeder of `torrentFile` whose content lies in `folder`.
    static std::vector<std::string> seeding(const std::filesystem::path& folder,
                                            const std::filesystem::path& torrentFile) {
        return {"--dir=" + folder.string(), "--seed-ratio=0.0", "--bt-seed-unverified=true", "--check-integrity=false",
                torrentFile.string()};
    }
    // Of a downloader that leaves once it has every piece.
    static std::vector<std::string> downloading(const std::filesystem::path& folder,
                                                const std::filesystem::path& torrentFile) {
        return {"--dir=" + folder.string(), "--seed-time=0", torrentFile.string()};
    }

private:
    int m_port;
    pid_t m_pid = -1;
    int m_output = -1;
};

// bench/libtorrent-peer.py under Debian's python3-libtorrent: a seeder, or a downloader that reports when its first
// piece and its last came in.
class LibtorrentPeer {
public:
    // Seeds on one loopback address, which it names to the tracker.
    static LibtorrentPeer seeding(const std::filesystem::path& torrentFile, const std::filesystem::path& folder,
                                  const std::string& address = "127.0.0.1") {
        return LibtorrentPeer({"seed", torrentFile.string(), folder.string(), address});
    }
    static LibtorrentPeer downloading(const std::filesystem::path& torrentFile, const std::filesystem::path& folder) {
        return LibtorrentPeer({"download", torrentFile.string(), folder.string()});
    }
    // Streams `length` bytes from `from` (from the end when negative) as a player beside the
    // library would; reports "first-piece" and "range".
    static LibtorrentPeer streaming(const std::filesystem::path& torrentFile, const std::filesystem::path& folder,
                                    std::int64_t from, std::int64_t length) {
        return LibtorrentPeer(
            {"stream", torrentFile.string(), folder.string(), std::to_string(from), std::to_string(length)});
    }
    LibtorrentPeer(LibtorrentPeer&& other) noexcept
        : m_pid(std::exchange(other.m_pid, -1)),
          m_input(std::exchange(other.m_input, -1)),
          m_output(std::exchange(other.m_output, -1)),
          m_buffered(std::move(other.m_buffered)) {}
    LibtorrentPeer& operator=(LibtorrentPeer&&) = delete;
    ~LibtorrentPeer() {
        if (m_input >= 0) ::close(m_input);
        if (m_pid > 0) {
            ::kill(m_pid, SIGTERM);
            ::waitpid(m_pid, nullptr, 0);
        }
        if (m_output >= 0) ::close(m_output);
    }

    // The value of the next line that starts with `key`, or none once the output ends.
    std::optional<std::string> await(const std::string& key) {
        for (;;) {
            for (auto end = m_buffered.find('\n'); end != std::string::npos; end = m_buffered.find('\n')) {
                const std::string line = m_buffered.substr(0, end);
                m_buffered.erase(0, end + 1);
                if (line.starts_with(key + " ")) return line.substr(key.size() + 1);
            }
            char buffer[512];
            const ssize_t n = ::read(m_output, buffer, sizeof buffer);
            if (n <= 0) return std::nullopt;
            m_buffered.append(buffer, static_cast<std::size_t>(n));
        }
    }

private:
    explicit LibtorrentPeer(const std::vector<std::string>& arguments) {
        std::vector<std::string> args = {"/usr/bin/python3", std::string(PELLORA_BENCH_DIR) + "/libtorrent-peer.py"};
        args.insert(args.end(), arguments.begin(), arguments.end());
        if (!spawnPiped(args, m_pid, m_output, &m_input)) throw std::runtime_error("python3 is not installed");
    }

    pid_t m_pid = -1;
    int m_input = -1;
    int m_output = -1;
    std::string m_buffered;
};

}  // namespace pellora::bench
