#pragma once
// The loopback swarm of the torrent benchmarks: generated content, its torrent naming a loopback
// HTTP tracker, that tracker, and aria2c and a libtorrent of the library's defaults as the seeders or
// downloaders we do not control.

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
#include <set>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <asio/ip/address_v4.hpp>

#include "support/ScriptedHttpServer.hpp"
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

// A BitTorrent HTTP tracker on 127.0.0.1: every announcer of an info hash hears of every other
// one, until it announces that it stopped. A peer is the loopback address it names (127.0.0.1 when
// it names none) and its port.
class LoopbackTracker {
public:
    LoopbackTracker() : m_server([this](const std::string& head) { return answer(head); }) {}

    // libtorrent lets a tracker on the loopback address be asked only under this path.
    std::string announceUrl() const { return m_server.origin() + "/announce"; }

    // Waits until `count` peers of the torrent with this raw 20-byte info hash have announced.
    bool awaitPeers(const std::string& infoHash, std::size_t count, std::chrono::seconds limit) {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, limit, [&] { return m_swarms[infoHash].size() >= count; });
    }

    static std::string rawInfoHash(const std::string& hex) {
        std::string raw;
        for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
            raw.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
        return raw;
    }

private:
    static std::string decoded(const std::string& text) {
        std::string out;
        for (std::size_t i = 0; i < text.size(); ++i) {
            if (text[i] == '%' && i + 2 < text.size()) {
                out.push_back(static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16)));
                i += 2;
            } else {
                out.push_back(text[i] == '+' ? ' ' : text[i]);
            }
        }
        return out;
    }

    std::string answer(const std::string& head) {
        using test::ScriptedHttpServer;
        const std::string path = ScriptedHttpServer::pathOf(head);
        std::map<std::string, std::string> query;
        const auto mark = path.find('?');
        for (std::size_t start = mark == std::string::npos ? path.size() : mark + 1; start < path.size();) {
            auto end = path.find('&', start);
            if (end == std::string::npos) end = path.size();
            const std::string pair = path.substr(start, end - start);
            const auto equals = pair.find('=');
            if (equals != std::string::npos) query[pair.substr(0, equals)] = decoded(pair.substr(equals + 1));
            start = end + 1;
        }
        if (!query.contains("info_hash") || !query.contains("port")) {
            return ScriptedHttpServer::response(200, "", "d14:failure reason13:bad announcee");
        }
        const Peer peer{loopbackAddress(query["ip"]), std::stoi(query["port"])};
        std::string peers;
        {
            std::lock_guard lock(m_mutex);
            auto& swarm = m_swarms[query["info_hash"]];
            if (query["event"] == "stopped") {
                swarm.erase(peer);
            } else {
                swarm.insert(peer);
            }
            for (const auto& [address, port] : swarm) {
                if (Peer{address, port} == peer) continue;
                const unsigned char entry[6] = {127,
                                                static_cast<unsigned char>(address >> 16),
                                                static_cast<unsigned char>(address >> 8),
                                                static_cast<unsigned char>(address),
                                                static_cast<unsigned char>(port >> 8),
                                                static_cast<unsigned char>(port & 0xff)};
                peers.append(reinterpret_cast<const char*>(entry), sizeof entry);
            }
        }
        m_changed.notify_all();
        return ScriptedHttpServer::response(
            200, "Content-Type: text/plain\r\n",
            "d8:intervali60e12:min intervali60e5:peers" + std::to_string(peers.size()) + ":" + peers + "e");
    }

    // The low three bytes of a 127.x.y.z address, and a port.
    using Peer = std::pair<std::uint32_t, int>;

    // The low three bytes of a named 127.x.y.z address; 127.0.0.1's for any other text.
    static std::uint32_t loopbackAddress(const std::string& text) {
        std::error_code error;
        const auto address = asio::ip::make_address_v4(text, error);
        return !error && address.is_loopback() ? address.to_uint() & 0xffffffu : 1;
    }

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::map<std::string, std::set<Peer>> m_swarms;  // raw info hash → announced peers
    test::ScriptedHttpServer m_server;
};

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
