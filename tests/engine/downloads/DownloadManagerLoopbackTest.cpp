// The download manager over a real torrent session on loopback and the demo swarm: a release is
// added, downloaded, handed to the importer and seeded; after a stop and a restart it comes back
// from its resume data, complete, without being downloaded again.
#include <future>

#include <gtest/gtest.h>
#include <asio/co_spawn.hpp>
#include <asio/thread_pool.hpp>
#include <asio/use_future.hpp>

#include "base/async/Race.hpp"
#include "core/library/SqlLibraryRepository.hpp"
#include "core/records/SqlHealthIssueRepository.hpp"
#include "core/records/SqlTorrentRepository.hpp"
#include "engine/demo/DemoSwarm.hpp"
#include "engine/downloads/DownloadManager.hpp"
#include "engine/downloads/SessionDownloadEngine.hpp"
#include "support/RunToEnd.hpp"
#include "support/TempDir.hpp"
#include "torrent/TorrentSession.hpp"

namespace pellora::engine {
namespace {

using namespace std::chrono_literals;

// Imports every completion and lets the test wait for the first.
class ImportingSink final : public DownloadCompletionSink {
public:
    // A promise takes one value and a second set_value throws, so m_done lets the first completion
    // through and later ones are just answered with true. That answer is what makes the manager
    // mark the row as imported. The lock is held to the end, which works because nothing here
    // suspends.
    asio::awaitable<bool> completed(DownloadCompletion completion) override {
        std::lock_guard guard(m_lock);
        if (!m_done) {
            m_done = true;
            m_first.set_value(std::move(completion));
        }
        co_return true;
    }
    // Call it once per sink: a second get_future on the same promise throws std::future_error.
    std::future<DownloadCompletion> first() { return m_first.get_future(); }

private:
    std::mutex m_lock;
    bool m_done = false;
    std::promise<DownloadCompletion> m_first;
};

// Both runs of the test share one database file, and that is how the second manager learns of the
// torrent. The folder is declared before the database, so the database is built inside an existing
// folder and is destroyed before the folder is.
class DownloadManagerLoopback : public ::testing::Test {
protected:
    // The test body is not a coroutine and cannot co_await, so work is handed to the pool and the
    // test thread blocks until it ends or the limit passes.
    template <class T>
    T await(asio::awaitable<T> work, std::chrono::seconds limit = 120s) {
        return pellora::test::runToEnd(pool, std::move(work), limit);
    }

    std::shared_ptr<DownloadManager> makeManager(std::shared_ptr<torrent::TorrentSession> session,
                                                 std::shared_ptr<DownloadCompletionSink> sink) {
        // Engine wrapper and repositories are new on each call; a second manager shares nothing
        // with the first but the database. The reserve of 0 bytes keeps the test from depending on
        // how full the machine's disk is.
        return DownloadManager::create(pool.get_executor(),
                                       {.engine = std::make_shared<SessionDownloadEngine>(std::move(session)),
                                        .torrents = std::make_shared<core::SqlTorrentRepository>(database),
                                        .health = std::make_shared<core::SqlHealthIssueRepository>(database),
                                        .completionSink = std::move(sink),
                                        .configuration = DownloadManagerConfiguration{.reservedFreeSpaceBytes = 0}});
    }

    // Waits for the session's event that shows the torrent seeding.
    static asio::awaitable<void> seeding(base::AsyncQueue<torrent::TorrentEvent> events, torrent::TorrentID id) {
        // Events of other torrents and other states are skipped. An empty result means the queue
        // has ended, and the throw below then fails the test at once instead of letting it run
        // into the timeout.
        while (auto event = co_await events.next()) {
            if (const auto* changed = std::get_if<torrent::events::StateChanged>(&*event);
                changed && changed->torrent == id && changed->state == torrent::TorrentState::seeding) {
                co_return;
            }
        }
        throw std::runtime_error("the session ended");
    }

    asio::thread_pool pool{3};
    pellora::test::TempDir folder;
    core::AppDatabase database = core::AppDatabase::onDisk(folder.path() / "pellora.sqlite");
};

TEST_F(DownloadManagerLoopback, DownloadsSeedsAndComesBackFromResumeData) {
    // The media is kept tiny: at 10 frames a second an episode of 1.5 seconds has 15 frames and a
    // movie of 2 seconds has 20.
    auto swarm = await(DemoSwarm::start(pool.get_executor(), folder.path() / "swarm",
                                        DemoSwarm::Options{.episodeSeconds = 1.5,
                                                           .movieSeconds = 2,
                                                           .width = 160,
                                                           .height = 90,
                                                           .searchLatency = 0,
                                                           .framesPerSecond = 10}));
    // at() throws if the swarm offers fewer than two releases, where an index would read past the
    // end.
    const DemoRelease& release = swarm->releases().at(1);
    core::SqlLibraryRepository library(database);
    const base::Date added = base::currentDate();
    // The title is stored first because the request below needs the id that add returns.
    const base::Uuid title = await(library.add(core::Title::make({.id = base::Uuid::random(),
                                                                  .kind = core::TitleKind::series,
                                                                  .title = "Pellora Test Pattern",
                                                                  .addedAt = added,
                                                                  .createdAt = added,
                                                                  .updatedAt = added}),
                                               {}))
                                 .id;

    core::IndexerRelease found;
    found.title = release.title;
    found.size = release.size;
    found.infoHash = release.infoHash;
    const auto savePath = folder.path() / "downloads";
    const torrent::TorrentID id = release.infoHash;
    {
        auto session = torrent::TorrentSession::start(torrent::SessionConfiguration::loopbackOnly());
        auto sink = std::make_shared<ImportingSink>();
        // The completion may arrive before the test starts to wait; the promise keeps it until
        // get() is called.
        auto completion = sink->first();
        auto manager = makeManager(session, sink);
        await(manager->start());
        const core::Torrent stored =
            await(manager->add(DownloadRequest{.source = DownloadSource::magnet(release.magnet),
                                               .release = found,
                                               .titleId = title,
                                               .savePath = savePath}));
        EXPECT_EQ(stored.infoHash, release.infoHash);
        // This has to be an ASSERT: if no completion came, get() on the next line would block
        // without a limit.
        ASSERT_EQ(completion.wait_for(120s), std::future_status::ready);
        EXPECT_EQ(completion.get().savePath, savePath.string());
        EXPECT_TRUE(std::filesystem::exists(savePath / (release.title + ".mp4")));

        // The manager stops before the session because stopping asks the session for resume data,
        // which a session already shut down could not give. The payload check after this block
        // depends on that order.
        await(manager->stop());
        await(session->shutdown());
    }
    core::SqlTorrentRepository torrents(database);
    // Read after the manager and session are gone, so these checks see what a new run would find
    // in the database and not what the old one held in memory.
    const auto row = await(torrents.torrent({release.infoHash}));
    ASSERT_TRUE(row);
    EXPECT_EQ(row->progress, 1.0);
    EXPECT_TRUE(row->importedAt);
    // The torrent was added from a magnet; the stop must have replaced that payload with resume
    // data.
    EXPECT_EQ(await(torrents.payload({release.infoHash}))->kind, core::TorrentPayload::Kind::resume);

    // A new run: the torrent comes back from its resume data and seeds what it has.
    auto session = torrent::TorrentSession::start(torrent::SessionConfiguration::loopbackOnly());
    // Taken before the manager starts, so the change to seeding cannot pass before the test
    // listens.
    auto events = session->events();
    auto manager = makeManager(session, std::make_shared<NoopDownloadCompletionSink>());
    // No request is added in this run: what the manager loads comes from the stored row and its
    // payload.
    await(manager->start());
    base::SteadyClock clock;
    asio::awaitable<void> waiting = seeding(std::move(events), id);
    // The coroutine made above does not run until it is awaited here. Its 60 seconds are shorter
    // than the 120 of await, so a failure is reported with this message and not as a general
    // timeout.
    await(base::withTimeout(clock, 60s, std::move(waiting),
                            std::make_exception_ptr(std::runtime_error("the torrent did not seed again"))));
    const torrent::TorrentStatus status = await(session->status(id));
    // The swarm is still running and could serve the data again, so zero bytes of payload shows
    // that the files on disk were used.
    EXPECT_EQ(status.payloadDownloaded, 0);
    EXPECT_DOUBLE_EQ(status.progress, 1.0);
    await(manager->stop());
    await(session->shutdown());
    // The swarm goes last, since both sessions may use it as their peer until they are shut down.
    await(swarm->stop());
}

}  // namespace
}  // namespace pellora::engine
