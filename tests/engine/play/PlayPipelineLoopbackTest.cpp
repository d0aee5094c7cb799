// A play over real parts: an indexer download link on a loopback HTTP server, two torrent
// sessions on loopback (one seeds generated content, slowly), the real stream session controller
// and stream server, and curl reading the ready stream's URL.
#include <chrono>
#include <cstdio>
#include <fstream>
#include <future>
#include <sstream>
#include <stdexcept>
#include <string>
#include <variant>

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <asio/co_spawn.hpp>
#include <asio/thread_pool.hpp>
#include <asio/use_future.hpp>

#include "base/Files.hpp"
#include "base/async/AsyncQueue.hpp"
#include "base/http/HttpClient.hpp"
#include "core/streaming/StreamServer.hpp"
#include "engine/play/PlayPipelineFakes.hpp"
#include "engine/play/SessionControllerFactory.hpp"
#include "engine/stream/FixedBufferReadinessPolicy.hpp"
#include "support/RunToEnd.hpp"
#include "support/ScriptedHttpServer.hpp"
#include "support/TempDir.hpp"
#include "torrent/SessionConfiguration.hpp"
#include "torrent/TorrentCreator.hpp"
#include "torrent/TorrentEvent.hpp"
#include "torrent/TorrentSession.hpp"

namespace pellora::engine {
namespace {

using namespace std::chrono_literals;
constexpr std::int64_t kPiece = 262144;
constexpr std::int64_t kLength = 40 * kPiece + 4321;  // a short last piece
constexpr std::int64_t kSeedRate = 1'000'000;         // bytes per second: the whole file takes 10 s
const std::string kName = "Quiet.Orbit.2019.1080p.WEB-DL.x264-GRP";

std::string contentBytes() {
    std::string bytes(static_cast<std::size_t>(kLength), '\0');
    std::uint32_t x = 88172645u;
    for (auto& byte : bytes) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        byte = static_cast<char>(x);
    }
    return bytes;
}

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

// The application's tuning with a small window, head and tail for the short test file.
StreamControllerConfiguration streamConfiguration(const std::filesystem::path& savePath) {
    StreamControllerConfiguration config = StreamControllerConfiguration::standard(savePath);
    config.planOptions.windowBytes = 4 * 1048576;
    config.planOptions.headBytes = 524288;
    config.planOptions.tailBytes = 524288;
    config.readinessPolicy = std::make_shared<FixedBufferReadinessPolicy>(524288);
    return config;
}

// Returns once the seeder has checked its copy and seeds it. A peer that connects while the copy is
// still being checked is turned away, and the downloader then waits a minute before it dials that
// address again. `events` must have been taken before the torrent was added.
asio::awaitable<void> untilSeeding(std::shared_ptr<torrent::TorrentSession> seeder,
                                   base::AsyncQueue<torrent::TorrentEvent> events, torrent::TorrentID id) {
    if ((co_await seeder->status(id)).state == torrent::TorrentState::seeding) co_return;
    while (const auto event = co_await events.next()) {
        if (const auto* changed = std::get_if<torrent::events::StateChanged>(&*event)) {
            if (changed->torrent == id && changed->state == torrent::TorrentState::seeding) co_return;
        } else if (const auto* checked = std::get_if<torrent::events::Checked>(&*event);
                   checked && checked->torrent == id) {
            const torrent::TorrentStatus status = co_await seeder->status(id);
            if (status.state == torrent::TorrentState::seeding) co_return;
            if (status.progress < 1.0) throw std::runtime_error("the seeder's copy failed its check");
        }
    }
    throw std::runtime_error("the seeding session ended while it checked its copy");
}

// A seeder of generated content, a downloader, the stream server, an indexer serving the torrent
// file behind a redirect, and a pipeline over all of them.
struct Swarm {
    // A seed rate of 0 seeds as fast as loopback goes.
    explicit Swarm(std::int64_t seedRate) {
        auto events = seeder->events();
        seeded = loop.await(seeder->addTorrent(torrentFile, seedFolder.path().string(), {}, {}));
        if (seedRate > 0) loop.await(seeder->setUploadLimit(seeded, seedRate));
        loop.await(untilSeeding(seeder, std::move(events), seeded));
        port = loop.await(seeder->tcpListenPort(10s));

        search->enabled = 1;
        search->answer = [this](const core::TorznabQuery&) {
            core::IndexerRelease release;
            release.indexerID = base::Uuid::random();
            release.indexerName = "Loopback";
            release.title = kName;
            release.guid = "42";
            release.downloadURL = indexer.url("/dl/42");
            release.size = 1'500'000'000;
            release.seeders = 1;
            return core::CoordinatedSearchResult{.releases = {release}};
        };
        configuration.extraPeers = {{"127.0.0.1", port}};
        pipeline = PlayPipeline::create(
            loop.executor(),
            {.search = search,
             .controllers = std::make_shared<SessionControllerFactory>(
                 loop.executor(), downloader, server, [this] { return streamConfiguration(downloadFolder.path()); }),
             .grabs = grabs,
             .blocklist = blocklist,
             .history = std::make_shared<test::MemoryHistory>(),
             .fetchTorrentFile = TorrentFileDownload::downloadTorrentFile(std::make_shared<base::HttpClient>()),
             .configuration = [this] { return configuration; },
             .clock = std::make_shared<base::SteadyClock>()});
    }
    ~Swarm() {
        loop.await(server->stop());
        loop.await(downloader->shutdown());
        loop.await(seeder->shutdown());
    }

    std::optional<PlayStream> play() {
        PlayRequest request;
        request.title =
            PlayTitle{.id = base::Uuid::random(), .kind = core::TitleKind::movie, .name = "Quiet Orbit", .year = 2019};
        request.scope = PlayScope::movie();
        request.profile = core::QualityProfilePresets::balanced();
        auto waiting = [](PlayOperation operation) -> asio::awaitable<std::optional<PlayStream>> {
            co_return co_await operation.stream();
        };
        try {
            return loop.await(waiting(pipeline->begin(request)));
        } catch (const std::exception& error) {
            ADD_FAILURE() << error.what() << (blocklist->rows.empty() ? "" : " / " + blocklist->rows.back().reason);
            return std::nullopt;
        }
    }

    // Reads the stream (a range when given) into a file; curl's exit status.
    int curl(const PlayStream& stream, const std::string& range) {
        const std::string command =
            fmt::format("curl -sS --max-time 30 {} -o '{}' '{}'", range.empty() ? "" : "-r " + range, body().string(),
                        stream.url.toString());
        return std::system(command.c_str());
    }
    std::filesystem::path body() const { return downloadFolder / "body.bin"; }

    pellora::test::TempDir seedFolder;
    pellora::test::TempDir downloadFolder;
    const std::string content = contentBytes();
    const std::vector<std::uint8_t> torrentFile = [this] {
        std::ofstream(seedFolder / (kName + ".mkv"), std::ios::binary)
            .write(content.data(), static_cast<std::streamsize>(content.size()));
        return torrent::TorrentCreator::createTorrent(seedFolder / (kName + ".mkv"), kPiece);
    }();
    pellora::test::ScriptedHttpServer indexer{[this](const std::string& head) {
        if (pellora::test::ScriptedHttpServer::pathOf(head) == "/dl/42") {
            return pellora::test::ScriptedHttpServer::response(302, "Location: /files/clip.torrent\r\n", "");
        }
        return pellora::test::ScriptedHttpServer::response(200, "Content-Type: application/x-bittorrent\r\n",
                                                           std::string(torrentFile.begin(), torrentFile.end()));
    }};
    Loop loop;
    std::shared_ptr<torrent::TorrentSession> seeder =
        torrent::TorrentSession::start(torrent::SessionConfiguration::loopbackOnly());
    std::shared_ptr<torrent::TorrentSession> downloader =
        torrent::TorrentSession::start(torrent::SessionConfiguration::loopbackOnly());
    std::shared_ptr<core::StreamServer> server = core::StreamServer::create(loop.executor());
    torrent::TorrentID seeded;
    int port = 0;
    std::shared_ptr<test::FakeSearch> search = std::make_shared<test::FakeSearch>();
    std::shared_ptr<test::MemoryGrabs> grabs = std::make_shared<test::MemoryGrabs>();
    std::shared_ptr<test::MemoryBlocklist> blocklist = std::make_shared<test::MemoryBlocklist>();
    PlayPipelineConfiguration configuration = PlayPipelineConfiguration::standard();
    std::shared_ptr<PlayPipeline> pipeline;
};

TEST(PlayPipelineLoopback, APlayRequestBecomesAStreamThatCurlReadsWhileItDownloads) {
    Swarm swarm(kSeedRate);
    const std::optional<PlayStream> ready = swarm.play();
    ASSERT_TRUE(ready);
    EXPECT_EQ(ready->release.title, kName);
    EXPECT_EQ(ready->release.infoHash, ready->control.torrent());
    ASSERT_EQ(swarm.grabs->rows.size(), 1u);
    EXPECT_EQ(swarm.grabs->rows[0].outcome, core::Grab::Outcome::grabbed);
    EXPECT_TRUE(swarm.blocklist->rows.empty());

    // Near the end while the download is still arriving: the first deadlines may cover the middle,
    // but the seeder's rate keeps the whole file from being there yet.
    const std::int64_t from = kLength - kPiece - 1000;
    ASSERT_EQ(swarm.curl(*ready, std::to_string(from) + "-"), 0);
    EXPECT_TRUE(base::readFile(swarm.body()) == swarm.content.substr(static_cast<std::size_t>(from)));
    const torrent::PieceBitfield have = swarm.loop.await(swarm.downloader->havePieces(ready->control.torrent()));
    EXPECT_FALSE(have.isComplete()) << "the whole file arrived before the tail was read";

    // The rest of the file may come as fast as loopback goes.
    swarm.loop.await(swarm.seeder->setUploadLimit(swarm.seeded, 0));
    ASSERT_EQ(swarm.curl(*ready, ""), 0);
    EXPECT_TRUE(base::readFile(swarm.body()) == swarm.content);
    swarm.loop.await(ready->control.stop({.removeTorrent = true, .deleteFiles = true}));
}

TEST(PlayPipelineLoopback, ADownloadAlreadyInTheSessionIsStreamedAndKeptAfterTheStop) {
    Swarm swarm(0);
    const torrent::TorrentID managed =
        swarm.loop.await(swarm.downloader->addTorrent(swarm.torrentFile, swarm.downloadFolder.path().string(), {}, {}));
    const std::optional<PlayStream> ready = swarm.play();
    ASSERT_TRUE(ready);
    EXPECT_EQ(ready->control.torrent(), managed);
    ASSERT_EQ(swarm.curl(*ready, ""), 0);
    EXPECT_TRUE(base::readFile(swarm.body()) == swarm.content);

    swarm.loop.await(ready->control.stop({.removeTorrent = true, .deleteFiles = true}));
    EXPECT_NO_THROW(swarm.loop.await(swarm.downloader->status(managed)));
    EXPECT_TRUE(std::filesystem::exists(swarm.downloadFolder / (kName + ".mkv")));
}

}  // namespace
}  // namespace pellora::engine
