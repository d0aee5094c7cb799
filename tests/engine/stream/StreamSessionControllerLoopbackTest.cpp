// A stream session over real parts: two torrent sessions on loopback (one seeds generated
// content), the real stream server, and curl reading the stream's URL.
#include <chrono>
#include <cstdio>
#include <fstream>
#include <future>
#include <sstream>
#include <string>

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <asio/co_spawn.hpp>
#include <asio/thread_pool.hpp>
#include <asio/use_future.hpp>

#include "base/Files.hpp"
#include "core/streaming/StreamServer.hpp"
#include "engine/stream/FixedBufferReadinessPolicy.hpp"
#include "engine/stream/StreamSessionController.hpp"
#include "support/RunToEnd.hpp"
#include "support/TempDir.hpp"
#include "torrent/SessionConfiguration.hpp"
#include "torrent/TorrentCreator.hpp"
#include "torrent/TorrentSession.hpp"

namespace pellora::engine {
namespace {

using namespace std::chrono_literals;
// Fixes the piece grid for the created torrent as well as for the offsets checked at the end.
constexpr std::int64_t kPiece = 262144;
// 48 full pieces and 12,345 bytes make 12,595,257 bytes in 49 pieces, so the transfer also covers
// a last piece that is not full.
constexpr std::int64_t kLength = 48 * kPiece + 12345;  // a short last piece

// Fills the buffer from a xorshift generator with a fixed seed, so each run sees the same bytes
// and misplaced data shows up in the comparison. The seed must not be zero, because a zero state
// would stay zero for good.
std::string contentBytes() {
    std::string bytes(static_cast<std::size_t>(kLength), '\0');
    std::uint32_t x = 2463534242u;
    for (auto& byte : bytes) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        byte = static_cast<char>(x);
    }
    return bytes;
}

// Lets the plain test body wait for coroutines: await blocks the calling thread while the pool's
// two threads do the work. The stream server and the controller run on the same pool, so they keep
// going while the test thread sits in curl.
class Loop {
public:
    template <class T>
    T await(asio::awaitable<T> work, std::chrono::seconds limit = 60s) {
        return pellora::test::runToEnd(m_pool, std::move(work), limit);
    }
    asio::any_io_executor executor() { return m_pool.get_executor(); }

private:
    asio::thread_pool m_pool{2};
};

TEST(StreamSessionControllerLoopback, ARealSwarmBecomesAStreamThatCurlReads) {
    pellora::test::TempDir seedFolder;
    pellora::test::TempDir downloadFolder;
    const std::string content = contentBytes();
    {
        // The inner block closes the file, which flushes it before the torrent is made from it.
        std::ofstream out(seedFolder / "Clip.2024.1080p.mkv", std::ios::binary);
        out.write(content.data(), static_cast<std::streamsize>(content.size()));
    }
    const auto data = torrent::TorrentCreator::createTorrent(seedFolder / "Clip.2024.1080p.mkv", kPiece);

    Loop loop;
    auto seeder = torrent::TorrentSession::start(torrent::SessionConfiguration::loopbackOnly());
    auto downloader = torrent::TorrentSession::start(torrent::SessionConfiguration::loopbackOnly());
    // The save path is the folder that already holds the file, so this session has the content to
    // offer.
    loop.await(seeder->addTorrent(data, seedFolder.path().string(), {}, {}));
    // The port is needed below, where the downloader is told directly whom to connect to.
    const int port = loop.await(seeder->tcpListenPort(10s));
    auto server = core::StreamServer::create(loop.executor());

    StreamControllerConfiguration config;
    config.savePath = downloadFolder.path();
    config.planOptions = {.windowBytes = 32 * 1048576,
                          .baseDeadlineMs = 200,
                          .pieceStepMs = 100,
                          .headBytes = 2097152,
                          .tailBytes = 2097152,
                          .rolloverBytes = 134217728,
                          .downloadWholeTorrent = false,
                          .streamOnlyLookahead = 1};
    // Adds 4 MiB after the 2 MiB head. That is about half of this file, so the stream can become
    // ready before the download is complete.
    config.readinessPolicy = std::make_shared<FixedBufferReadinessPolicy>(4194304);
    config.deadlineBudgetBytes = 1048576;
    config.deadlineBudgetSeconds = 2.0;
    config.readyCushionSeconds = 15.0;
    config.requirePlaybackCushion = true;
    config.metadataTimeout = 30s;
    config.stallTimeout = 20s;
    config.assumedEpisodeRuntime = 2700s;
    config.assumedMovieRuntime = 6600s;
    config.minimumBufferingUpdateInterval = 100ms;
    auto controller = StreamSessionController::create(loop.executor(), downloader, server, config);

    // Everything the coroutine uses is passed by value and so lives in its frame for as long as it
    // is suspended.
    auto starting = [](std::shared_ptr<StreamSessionController> c, std::vector<std::uint8_t> torrent,
                       int seederPort) -> asio::awaitable<std::optional<StreamHandle>> {
        // Named values: GCC 12 mishandles braced temporaries in co_await expressions.
        TorrentSource source = TorrentSource::torrentFile(std::move(torrent));
        // Naming the seeder as a peer connects the two sessions without a tracker.
        StreamStart start{.content = StreamContent::movie("Clip"),
                          .mode = core::StreamMode::streamFromStart(),
                          .peers = {PeerEndpoint{"127.0.0.1", seederPort}}};
        co_return co_await c->start(std::move(source), std::move(start));
    };
    std::optional<StreamHandle> started = loop.await(starting(controller, data, port));
    ASSERT_TRUE(started);
    StreamHandle& handle = *started;
    EXPECT_EQ(handle.episodes, std::vector<core::EpisodeRef>{StreamContent::movieEpisode});
    loop.await(controller->waitUntilReady());

    const std::string url = handle.url.toString();
    const auto body = downloadFolder / "body.bin";
    // Each call writes to the same body file, so the result must be compared before the next call.
    // An empty range asks for the whole file.
    const auto curl = [&](const std::string& range) {
        const std::string command = fmt::format("curl -sS --max-time 30 {} -o '{}' '{}'",
                                                range.empty() ? "" : "-r " + range, body.string(), url);
        return std::system(command.c_str());
    };
    ASSERT_EQ(curl(""), 0);
    EXPECT_TRUE(base::readFile(body) == content);

    // Byte 10,485,777 lies 17 bytes into piece 40. The odd offset tests a range that starts inside
    // a piece, and lets the playhead check below tell the piece's start from the requested byte.
    const std::int64_t from = 40 * kPiece + 17;
    ASSERT_EQ(curl(std::to_string(from) + "-"), 0);
    EXPECT_TRUE(base::readFile(body) == content.substr(static_cast<std::size_t>(from)));
    // The read moved the playhead to the start of the piece it began in.
    std::int64_t playhead = -1;
    // The playhead may move a little later than curl returns, so the state is polled, with a bound
    // that ends the loop if the value does not come.
    for (int attempt = 0; attempt < 1000 && playhead != 40 * kPiece; ++attempt) {
        playhead = loop.await(controller->deadlineState())->playhead;
    }
    EXPECT_EQ(playhead, 40 * kPiece);

    // Stopped from the user down to what it uses: the controller works with the server and the
    // downloader, so it goes first.
    loop.await(controller->stop({.removeTorrent = true, .deleteFiles = true}));
    loop.await(server->stop());
    loop.await(downloader->shutdown());
    loop.await(seeder->shutdown());
}

}  // namespace
}  // namespace pellora::engine
