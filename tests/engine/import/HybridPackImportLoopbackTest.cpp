// A season pack built as a hybrid torrent (version 1 and 2 hashes, so its files are aligned by pad
// files) downloads over loopback through the download manager and the import sink: every episode enters
// the library, nothing fails, no health issue is filed, and a second report still counts as imported.
#include <future>

#include <gtest/gtest.h>

#include "core/records/SqlHealthIssueRepository.hpp"
#include "core/records/SqlTorrentRepository.hpp"
#include "engine/downloads/DownloadManager.hpp"
#include "engine/downloads/SessionDownloadEngine.hpp"
#include "engine/import/ImportTestSupport.hpp"
#include "engine/import/ManagedDownloadImportSink.hpp"
#include "support/DemoTestSupport.hpp"
#include "support/TorrentKinds.hpp"
#include "torrent/TorrentSession.hpp"

namespace pellora::engine {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// Version 2 torrents need a piece length that is a power of two and at least 16 KiB, so this is
// the smallest allowed.
constexpr int kPiece = 16 * 1024;

// Hands every completion to the real sink and keeps the first answer for the test.
class RecordingSink final : public DownloadCompletionSink {
public:
    explicit RecordingSink(std::shared_ptr<ManagedDownloadImportSink> sink) : m_sink(std::move(sink)) {}
    asio::awaitable<bool> completed(DownloadCompletion completion) override {
        // Passed as an lvalue, so the completion is still whole for the promise below. The lock is
        // taken only after the await, so it is never held across a suspension.
        const bool answer = co_await m_sink->completed(completion);
        std::lock_guard guard(m_lock);
        // A promise takes one value and a second set_value would throw, so later reports are
        // passed through without being recorded.
        if (!m_done) {
            m_done = true;
            m_first.set_value({std::move(completion), answer});
        }
        co_return answer;
    }
    std::future<std::pair<DownloadCompletion, bool>> first() { return m_first.get_future(); }

private:
    std::shared_ptr<ManagedDownloadImportSink> m_sink;
    std::mutex m_lock;
    bool m_done = false;
    std::promise<std::pair<DownloadCompletion, bool>> m_first;
};

// Two loopback sessions in one process: the seeder offers files written here, the client fetches
// them for the manager, and the recorded answer tells the test when the import is over.
TEST(HybridPackImportLoopback, EveryEpisodeOfAHybridSeasonPackIsImported) {
    pellora::test::TempDir seedFolder;
    const std::string release = "Show.S01.1080p.WEB-DL.x264-GRP";
    // Sizes that are no multiple of the piece, so every file but the last is followed by a pad file.
    const std::int64_t sizes[] = {70001, 50003, 30007};
    std::int64_t content = 0;
    for (int episode = 1; episode <= 3; ++episode) {
        const fs::path file = seedFolder / release / ("Show.S01E0" + std::to_string(episode) + ".1080p.WEB-DL.mkv");
        fs::create_directories(file.parent_path());
        std::string bytes(static_cast<std::size_t>(sizes[episode - 1]), '\0');
        // A pattern that differs between episodes: for episode 1 it starts 1, 132, 12 (263 % 251).
        // It repeats every 251 bytes, which does not divide the piece length, so neighbouring
        // pieces differ too.
        for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>((i * 131 + episode) % 251);
        base::writeFileAtomically(file, bytes);
        content += sizes[episode - 1];
    }
    const std::vector<std::uint8_t> data = pellora::test::makeHybridTorrent(seedFolder / release, kPiece);

    test::ImportRig rig;
    auto [show, episodes] = rig.addSeries("Show", 3);
    test::Pool pool;
    auto seeder = torrent::TorrentSession::start(torrent::SessionConfiguration::loopbackOnly());
    auto client = torrent::TorrentSession::start(torrent::SessionConfiguration::loopbackOnly());
    // The save path is the parent of the release folder, so the seeder finds the files in place
    // and has nothing to download.
    pool.await(seeder->addTorrent(data, seedFolder.path().string(), {}, {}));
    const int port = pool.await(seeder->tcpListenPort(10s));

    auto importSink = std::make_shared<ManagedDownloadImportSink>(client, rig.coordinator, rig.library);
    auto sink = std::make_shared<RecordingSink>(importSink);
    auto answer = sink->first();
    auto health = std::make_shared<core::SqlHealthIssueRepository>(rig.database);
    auto manager = DownloadManager::create(
        pool.executor(), {.engine = std::make_shared<SessionDownloadEngine>(client),
                          .torrents = std::make_shared<core::SqlTorrentRepository>(rig.database),
                          .health = health,
                          .completionSink = sink,
                          .configuration = DownloadManagerConfiguration{.reservedFreeSpaceBytes = 0}});
    pool.await(manager->start());
    core::IndexerRelease found;
    found.title = release;
    found.size = content;
    const core::Torrent stored =
        pool.await(manager->add(DownloadRequest{.source = DownloadSource::torrentFile(data),
                                                .release = found,
                                                .titleId = show.id,
                                                .episodeIds = {episodes[0].id, episodes[1].id, episodes[2].id},
                                                .savePath = rig.downloads()}));
    const torrent::TorrentID id = stored.infoHash;
    // Nothing else in the test introduces the two sessions to each other, so the client is given
    // the seeder's port directly.
    pool.await(client->connectPeer(id, "127.0.0.1", port));

    // Checked before get, which would otherwise block without limit if no completion came.
    ASSERT_EQ(answer.wait_for(120s), std::future_status::ready);
    auto [completion, imported] = answer.get();
    EXPECT_TRUE(imported);
    EXPECT_EQ(rig.count("mediaFile"), 3);
    EXPECT_TRUE(pool.await(health->active()).empty());

    const torrent::TorrentMetadata metadata = pool.await(client->metadata(id));
    // Guards the premise: without pad files the test could pass and show nothing about hybrid
    // packs.
    EXPECT_GT(std::count_if(metadata.files.begin(), metadata.files.end(), [](const auto& f) { return f.pad; }), 0)
        << "the pack is the hybrid kind this test is about";
    // The total leaves the pads out: 70001 + 50003 + 30007 = 150011.
    EXPECT_EQ(metadata.totalSize, content);
    // The data size includes them. Filling up to a multiple of 16384 takes 81920 - 70001 = 11919
    // bytes after the first file and 65536 - 50003 = 15533 after the second.
    EXPECT_GT(metadata.dataSize(), content);

    // Goes to the real sink directly, past the recorder. The count below stays at 3, so the repeat
    // adds no rows.
    EXPECT_TRUE(pool.await(importSink->completed(completion))) << "a second report still counts as imported";
    EXPECT_EQ(rig.count("mediaFile"), 3);

    // The manager works through the client session, so it stops first.
    pool.await(manager->stop());
    pool.await(client->shutdown());
    pool.await(seeder->shutdown());
}

}  // namespace
}  // namespace pellora::engine
