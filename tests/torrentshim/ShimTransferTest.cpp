// Two sessions on loopback, a seeder and a downloader, and an independent client as a seeder.

#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/TempDir.hpp"
#include "torrentshim/ShimHarness.hpp"
#include "torrentshim/TorrentShim.h"

extern char** environ;

namespace pellora::test {
namespace {

constexpr int kTransferPiece = 16 * 1024;
constexpr int kPieces = 40;

// Reads every finished piece straight from the file inside the callback, before the next event, and
// compares it with the source: the piece must be on disk when its finished event arrives.
class OnDiskVerifier {
public:
    OnDiskVerifier(EventRecorder& events, std::filesystem::path file, const std::vector<char>& source)
        : m_file(std::move(file)), m_source(source) {
        events.setObserver([this](const pl_event& event) {
            if (event.kind == PL_EVENT_PIECE_FINISHED) check(event.piece);
        });
    }

    int verified() const { return m_verified.load(); }
    int mismatches() const { return m_mismatches.load(); }

private:
    void check(int piece) {
        const int fd = ::open(m_file.c_str(), O_RDONLY);
        std::vector<char> bytes(kTransferPiece);
        const ssize_t n =
            fd < 0 ? -1 : ::pread(fd, bytes.data(), bytes.size(), static_cast<off_t>(piece) * kTransferPiece);
        if (fd >= 0) ::close(fd);
        const auto begin = m_source.begin() + static_cast<std::ptrdiff_t>(piece) * kTransferPiece;
        if (n == kTransferPiece && std::equal(bytes.begin(), bytes.end(), begin)) {
            ++m_verified;
        } else {
            ++m_mismatches;
        }
    }

    std::filesystem::path m_file;
    const std::vector<char>& m_source;
    std::atomic<int> m_verified{0};
    std::atomic<int> m_mismatches{0};
};

std::vector<char> readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Whether Nagle's algorithm is off (1) or on (0) for each connected TCP socket of this process with
// `port` at either end.
std::vector<int> noDelayOfConnectionsOn(int port) {
    std::vector<int> flags;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        const int fd = std::stoi(entry.path().filename().string());
        sockaddr_in local{};
        sockaddr_in remote{};
        socklen_t length = sizeof local;
        if (::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &length) != 0 || local.sin_family != AF_INET)
            continue;
        length = sizeof remote;
        int type = 0;
        socklen_t typeLength = sizeof type;
        if (::getpeername(fd, reinterpret_cast<sockaddr*>(&remote), &length) != 0 ||
            ::getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &typeLength) != 0 || type != SOCK_STREAM)
            continue;
        if (ntohs(local.sin_port) != port && ntohs(remote.sin_port) != port) continue;
        int noDelay = 0;
        socklen_t noDelayLength = sizeof noDelay;
        if (::getsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &noDelay, &noDelayLength) == 0) flags.push_back(noDelay);
    }
    return flags;
}

class ShimTransfer : public ::testing::Test {
protected:
    void SetUp() override {
        content = writeRandomFile(seedDir / "movie.bin", kPieces * kTransferPiece, 42);
        torrent = makeTorrent(seedDir / "movie.bin", kTransferPiece);
        id = addTorrentData(seeder.get(), torrent, seedDir.path());
        ASSERT_EQ(id.size(), 40u);
        ASSERT_TRUE(seeder.events().waitFor(isKind(PL_EVENT_CHECKED, id)));
        seederPort = seeder.port();
    }

    void connectToSeeder() {
        ASSERT_EQ(pl_torrent_connect_peer(downloader.get(), id.c_str(), "127.0.0.1", seederPort), PL_OK);
    }

    std::vector<int> heldPieces() {
        uint8_t* bits = nullptr;
        size_t length = 0;
        int count = 0;
        std::vector<int> held;
        if (pl_torrent_get_have_pieces(downloader.get(), id.c_str(), &bits, &length, &count) != PL_OK) return held;
        for (int i = 0; i < count; ++i) {
            if (bits[i / 8] & (1 << (i % 8))) held.push_back(i);
        }
        pl_free(bits);
        return held;
    }

    TempDir seedDir;
    TempDir downloadDir;
    LoopbackSession seeder;
    LoopbackSession downloader;
    std::vector<char> content;
    std::vector<uint8_t> torrent;
    std::string id;
    int seederPort = 0;
};

TEST_F(ShimTransfer, MagnetWithPeerHintDownloadsAndEveryFinishedPieceIsOnDisk) {
    OnDiskVerifier verifier(downloader.events(), downloadDir / "movie.bin", content);
    const std::string magnet = "magnet:?xt=urn:btih:" + id + "&dn=movie.bin";
    char added[PL_ID_SIZE] = {};
    ASSERT_EQ(pl_session_add_magnet(downloader.get(), magnet.c_str(), downloadDir.path().c_str(), 0, added, nullptr),
              PL_OK);
    ASSERT_EQ(std::string(added), id);
    connectToSeeder();

    ASSERT_TRUE(downloader.events().waitFor(isKind(PL_EVENT_METADATA_RECEIVED, id)));
    pl_torrent_info info{};
    ASSERT_EQ(pl_torrent_get_info(downloader.get(), id.c_str(), &info), PL_OK);
    EXPECT_STREQ(info.name, "movie.bin");
    EXPECT_EQ(info.piece_count, kPieces);
    pl_free(info.name);

    ASSERT_TRUE(downloader.events().waitFor(isKind(PL_EVENT_FINISHED, id)));
    EXPECT_EQ(verifier.verified(), kPieces);
    EXPECT_EQ(verifier.mismatches(), 0);
    EXPECT_TRUE(downloader.events().waitFor(isKind(PL_EVENT_FILE_COMPLETED, id)));
    auto changed = downloader.events().waitFor([&](const RecordedEvent& event) {
        return event.kind == PL_EVENT_STATE_CHANGED && event.torrentId == id && event.value == PL_STATE_SEEDING;
    });
    EXPECT_TRUE(changed);
    EXPECT_EQ(readFile(downloadDir / "movie.bin"), content);
}

TEST_F(ShimTransfer, HoldDownloadReceivesMetadataButNoPiecesUntilStarted) {
    const std::string magnet = "magnet:?xt=urn:btih:" + id;
    ASSERT_EQ(pl_session_add_magnet(downloader.get(), magnet.c_str(), downloadDir.path().c_str(), PL_ADD_HOLD_DOWNLOAD,
                                    nullptr, nullptr),
              PL_OK);
    connectToSeeder();
    ASSERT_TRUE(downloader.events().waitFor(isKind(PL_EVENT_METADATA_RECEIVED, id)));
    pl_torrent_status status{};
    ASSERT_EQ(pl_torrent_get_status(downloader.get(), id.c_str(), &status), PL_OK);
    EXPECT_EQ(status.has_metadata, 1);
    EXPECT_EQ(status.pieces_have, 0);
    EXPECT_EQ(status.total_payload_download, 0);

    ASSERT_EQ(pl_torrent_start_download(downloader.get(), id.c_str()), PL_OK);
    ASSERT_TRUE(downloader.events().waitFor(isKind(PL_EVENT_FINISHED, id)));
    EXPECT_EQ(readFile(downloadDir / "movie.bin"), content);
}

// A short message written while an earlier one waits for its acknowledgement is held back by Nagle's
// algorithm until the acknowledgement comes, which a peer with nothing to answer delays by 40 ms:
// the interest and first requests a torrent sends as its hold ends came that late from every seed.
// Both ends of a peer connection send each message at once. The two sessions keep their connection
// once both are seeds, so it is still there to look at.
TEST_F(ShimTransfer, BothEndsOfAPeerConnectionSendEachMessageAtOnce) {
    for (pl_session* session : {seeder.get(), downloader.get()})
        ASSERT_EQ(pl_session_set_bool(session, "close_redundant_connections", 0), PL_OK);
    ASSERT_EQ(addTorrentData(downloader.get(), torrent, downloadDir.path()), id);
    connectToSeeder();
    ASSERT_TRUE(downloader.events().waitFor(isKind(PL_EVENT_FINISHED, id)));
    EXPECT_EQ(noDelayOfConnectionsOn(seederPort), (std::vector<int>{1, 1}));
}

// Holds a session's alert thread inside one event until opened, bounded so a fault cannot hang the
// test.
class AlertThreadGate {
public:
    void holdAt(EventRecorder& events, int kind) {
        events.setObserver([this, kind](const pl_event& event) {
            if (event.kind != kind) return;
            std::unique_lock lock(m_lock);
            m_entered = true;
            m_signal.notify_all();
            m_signal.wait_for(lock, std::chrono::seconds(60), [this] { return m_open; });
        });
    }
    bool awaitHeld() {
        std::unique_lock lock(m_lock);
        return m_signal.wait_for(lock, std::chrono::seconds(60), [this] { return m_entered; });
    }
    void open() {
        std::lock_guard lock(m_lock);
        m_open = true;
        m_signal.notify_all();
    }

private:
    std::mutex m_lock;
    std::condition_variable m_signal;
    bool m_entered = false;
    bool m_open = false;
};

// A seed that closes the connection just after the hold has ended, before it has sent anything (as
// a seed does that acts late on the "upload only" it heard while the metadata came in), is dialled
// again at once, and nobody hears of the pause and resume that takes. The downloader speaks
// plaintext, so the library grants the seed no quick reconnect of its own, as for any peer a
// tracker names, and its reconnect wait here is an hour. The seed drops the torrent by pausing;
// the downloader's alert thread, which does the dialling, waits until the seed is back. Whether the
// downloader is still writing when the seed closes decides whether the close reaches it as the end
// of the stream, a reset or a broken pipe; each of them has it dialled again.
TEST_F(ShimTransfer, SeedDroppingAHeldMagnetJustAfterItsHoldIsDialledAgainAtOnce) {
    ASSERT_EQ(pl_session_set_int(downloader.get(), "out_enc_policy", 2), PL_OK);  // disabled
    ASSERT_EQ(pl_session_set_int(downloader.get(), "in_enc_policy", 2), PL_OK);
    ASSERT_EQ(pl_session_set_int(downloader.get(), "min_reconnect_time", 3600), PL_OK);
    // The seed keeps the held torrent until it drops it below, and never dials it back.
    ASSERT_EQ(pl_session_set_bool(seeder.get(), "close_redundant_connections", 0), PL_OK);
    ASSERT_EQ(pl_session_set_int(seeder.get(), "connection_speed", 0), PL_OK);
    ASSERT_EQ(pl_session_set_int(seeder.get(), "torrent_connect_boost", 0), PL_OK);
    const std::string magnet = "magnet:?xt=urn:btih:" + id + "&x.pe=127.0.0.1:" + std::to_string(seederPort);
    ASSERT_EQ(pl_session_add_magnet(downloader.get(), magnet.c_str(), downloadDir.path().c_str(), PL_ADD_HOLD_DOWNLOAD,
                                    nullptr, nullptr),
              PL_OK);
    ASSERT_TRUE(downloader.events().waitFor(isKind(PL_EVENT_METADATA_RECEIVED, id)));
    pl_torrent_status status{};
    ASSERT_EQ(pl_torrent_get_status(downloader.get(), id.c_str(), &status), PL_OK);
    ASSERT_EQ(status.peers, 1);

    // Nothing reaches the downloader before the drop.
    ASSERT_EQ(pl_torrent_set_upload_limit(seeder.get(), id.c_str(), 1), PL_OK);
    ASSERT_EQ(pl_torrent_start_download(downloader.get(), id.c_str()), PL_OK);
    AlertThreadGate gate;
    gate.holdAt(downloader.events(), PL_EVENT_RESUME_DATA);
    ASSERT_EQ(pl_torrent_request_resume_data(downloader.get(), id.c_str()), PL_OK);
    ASSERT_TRUE(gate.awaitHeld());
    ASSERT_EQ(pl_torrent_pause(seeder.get(), id.c_str()), PL_OK);
    ASSERT_EQ(pl_torrent_set_upload_limit(seeder.get(), id.c_str(), 0), PL_OK);
    ASSERT_EQ(pl_torrent_resume(seeder.get(), id.c_str()), PL_OK);
    ASSERT_EQ(pl_torrent_get_status(seeder.get(), id.c_str(), &status), PL_OK);
    ASSERT_EQ(status.paused, 0);
    gate.open();

    ASSERT_TRUE(downloader.events().waitFor(isKind(PL_EVENT_FINISHED, id)));
    EXPECT_EQ(readFile(downloadDir / "movie.bin"), content);
    for (const auto& event : downloader.events().snapshot()) {
        EXPECT_NE(event.kind, PL_EVENT_PAUSED);
        EXPECT_NE(event.kind, PL_EVENT_RESUMED);
    }
}

TEST_F(ShimTransfer, PiecePrioritiesAndDeadlinesFetchOnlyThosePieces) {
    const uint8_t skipEverything[] = {0};
    char added[PL_ID_SIZE] = {};
    ASSERT_EQ(pl_session_add_torrent_data(downloader.get(), torrent.data(), torrent.size(), downloadDir.path().c_str(),
                                          0, skipEverything, 1, added, nullptr),
              PL_OK);
    const int pieces[] = {2, 6};
    const int deadlines[] = {0, 10};
    ASSERT_EQ(pl_torrent_set_piece_deadlines(downloader.get(), id.c_str(), pieces, deadlines, 2), PL_OK);
    ASSERT_EQ(pl_torrent_set_piece_priority(downloader.get(), id.c_str(), 5, 7), PL_OK);
    connectToSeeder();

    for (int piece : {2, 5, 6}) {
        ASSERT_TRUE(downloader.events().waitFor([&](const RecordedEvent& event) {
            return event.kind == PL_EVENT_PIECE_FINISHED && event.piece == piece;
        })) << piece;
    }
    EXPECT_EQ(heldPieces(), (std::vector<int>{2, 5, 6}));
    // Deadlines set without the read flag produce no piece reads.
    for (const auto& event : downloader.events().snapshot()) EXPECT_NE(event.kind, PL_EVENT_PIECE_READ);
    // Pieces of a skipped file live in the library's part file; reading one goes through the library.
    ASSERT_EQ(pl_torrent_read_piece(downloader.get(), id.c_str(), 5), PL_OK);
    auto read = downloader.events().waitFor(isKind(PL_EVENT_PIECE_READ, id));
    ASSERT_TRUE(read);
    EXPECT_EQ(read->piece, 5);
    EXPECT_TRUE(std::equal(read->data.begin(), read->data.end(), content.begin() + 5 * kTransferPiece));
}

// --- aria2c as an independent seeder ---

int freeTcpPort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) throw std::runtime_error("socket failed");
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    const bool found = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
                       ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0;
    ::close(fd);
    if (!found) throw std::runtime_error("no free loopback port");
    return ntohs(address.sin_port);
}

// An aria2c process seeding one torrent; stopped in the destructor.
class Aria2Seeder {
public:
    Aria2Seeder(const std::filesystem::path& torrentFile, const std::filesystem::path& folder, int port) {
        int out[2];
        if (::pipe(out) != 0) throw std::runtime_error("pipe failed");
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_adddup2(&actions, out[1], 2);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        std::vector<std::string> args = {"aria2c",
                                         "--no-conf=true",
                                         "--dir=" + folder.string(),
                                         "--seed-ratio=0.0",
                                         "--bt-seed-unverified=true",
                                         "--listen-port=" + std::to_string(port),
                                         "--enable-dht=false",
                                         "--enable-dht6=false",
                                         "--bt-enable-lpd=false",
                                         "--enable-peer-exchange=false",
                                         "--summary-interval=0",
                                         "--stop-with-process=" + std::to_string(::getpid()),
                                         torrentFile.string()};
        std::vector<char*> argv;
        for (auto& arg : args) argv.push_back(arg.data());
        argv.push_back(nullptr);
        const int spawned = ::posix_spawnp(&m_pid, "aria2c", &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(out[1]);
        m_output = out[0];
        if (spawned != 0) {
            m_pid = -1;
            throw std::runtime_error("could not start aria2c");
        }
    }

    ~Aria2Seeder() {
        if (m_pid > 0) {
            ::kill(m_pid, SIGTERM);
            ::waitpid(m_pid, nullptr, 0);
        }
        ::close(m_output);
    }

    // Reads aria2c's output until it says it listens on TCP, up to 30 seconds.
    bool awaitListening() {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        std::string output;
        while (output.find("listening on TCP port") == std::string::npos) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            pollfd pfd{m_output, POLLIN, 0};
            if (left.count() <= 0 || ::poll(&pfd, 1, static_cast<int>(left.count())) <= 0) return false;
            char buffer[512];
            const ssize_t n = ::read(m_output, buffer, sizeof buffer);
            if (n <= 0) return false;
            output.append(buffer, static_cast<size_t>(n));
        }
        return true;
    }

private:
    pid_t m_pid = -1;
    int m_output = -1;
};

TEST(ShimInterop, DownloadsFromAnIndependentSeeder) {
    TempDir seedDir;
    TempDir downloadDir;
    const auto content = writeRandomFile(seedDir / "clip.bin", kPieces * kTransferPiece + 1234, 7);
    const auto torrent = makeTorrent(seedDir / "clip.bin", kTransferPiece);
    {
        std::ofstream out(seedDir / "clip.torrent", std::ios::binary);
        out.write(reinterpret_cast<const char*>(torrent.data()), static_cast<std::streamsize>(torrent.size()));
    }
    const int port = freeTcpPort();
    Aria2Seeder aria2(seedDir / "clip.torrent", seedDir.path(), port);
    ASSERT_TRUE(aria2.awaitListening());

    LoopbackSession session;
    const std::string id = addTorrentData(session.get(), torrent, downloadDir.path());
    ASSERT_EQ(id.size(), 40u);
    ASSERT_EQ(pl_torrent_connect_peer(session.get(), id.c_str(), "127.0.0.1", port), PL_OK);
    ASSERT_TRUE(session.events().waitFor(isKind(PL_EVENT_FINISHED, id)));
    EXPECT_EQ(readFile(downloadDir / "clip.bin"), content);
}

}  // namespace
}  // namespace pellora::test
