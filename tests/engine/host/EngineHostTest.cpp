// The engine host over a real loopback session: the session slot, the kept pipeline, download
// manager and automation, and the orderly shutdown.
#include <chrono>
#include <memory>
#include <stdexcept>

#include <gtest/gtest.h>
#include <asio/thread_pool.hpp>

#include "core/records/AppDatabase.hpp"
#include "core/records/SecretStore.hpp"
#include "core/records/SqlHealthIssueRepository.hpp"
#include "core/records/SqlTorrentRepository.hpp"
#include "core/streaming/StreamServer.hpp"
#include "engine/automation/ReleaseAutomation.hpp"
#include "engine/downloads/DownloadManager.hpp"
#include "engine/host/EngineHost.hpp"
#include "support/RunToEnd.hpp"
#include "torrent/TorrentError.hpp"
#include "torrent/TorrentSession.hpp"

namespace pellora::engine {
namespace {

using namespace std::chrono_literals;

// A host whose session factory counts its calls and can be told to fail. The factory captures
// this, so the fixture has to stay where it was built.
struct HostFixture {
    asio::thread_pool pool{2};
    int made = 0;
    bool failNext = false;
    // Declared after the pool and the two fields its factory uses, because it refers to them;
    // members are destroyed in reverse, so the host goes first.
    EngineHost host{pool.get_executor(), std::make_shared<core::InMemorySecretStore>(),
                    EngineHostConfiguration{.makeSession = [this](const torrent::SessionConfiguration& configuration) {
                        // Counted before the throw, so failed attempts are included.
                        ++made;
                        if (failNext) throw std::runtime_error("no session");
                        return torrent::TorrentSession::start(configuration);
                    }}};

    // Stops and joins the threads before any member is destroyed, so no work left on the pool can
    // run against a host that is going away.
    ~HostFixture() {
        pool.stop();
        pool.join();
    }
};

TEST(EngineHost, MakesTheSessionOnceAndLeavesTheSlotEmptyAfterAFailure) {
    HostFixture f;
    EXPECT_EQ(f.host.currentSession(), nullptr);
    f.failNext = true;
    // The factory's exception reaches the caller, and the empty slot lets the next call try again.
    EXPECT_THROW(f.host.session(torrent::SessionConfiguration::loopbackOnly()), std::runtime_error);
    EXPECT_EQ(f.host.currentSession(), nullptr);

    f.failNext = false;
    const auto session = f.host.session(torrent::SessionConfiguration::loopbackOnly());
    ASSERT_NE(session, nullptr);
    EXPECT_EQ(f.host.session(torrent::SessionConfiguration::loopbackOnly()), session);
    EXPECT_EQ(f.host.currentSession(), session);
    // One failed and one successful attempt; the repeated request above did not reach the factory.
    EXPECT_EQ(f.made, 2);
    test::runToEnd(f.pool, f.host.shutdown(), 60s);
}

TEST(EngineHost, KeepsOnePipelineAndShutsTheServerAndTheSessionDown) {
    HostFixture f;
    EXPECT_EQ(f.host.server()->chunkSize(), 262144);
    EXPECT_EQ(f.host.server()->maxConnections(), 256);
    EXPECT_EQ(f.host.pipeline(), nullptr);
    const auto session = f.host.session(torrent::SessionConfiguration::loopbackOnly());
    const auto pipeline = f.host.buildPipeline(session, PlayPipelineParts{});
    ASSERT_NE(pipeline, nullptr);
    EXPECT_EQ(f.host.buildPipeline(session, PlayPipelineParts{}), pipeline);
    EXPECT_EQ(f.host.pipeline(), pipeline);

    // The server has to be running first, or the empty port after the shutdown would prove
    // nothing.
    ASSERT_TRUE(test::runToEnd(f.pool, f.host.server()->start(), 60s) > 0);
    test::runToEnd(f.pool, f.host.shutdown(), 60s);
    EXPECT_EQ(f.host.currentSession(), nullptr);
    EXPECT_EQ(test::runToEnd(f.pool, f.host.server()->port(), 60s), std::nullopt);
    // The test still holds the session after the host let go of it, so it can ask: a call must
    // fail with sessionClosed. Another exception type would leave this block and fail the test as
    // well.
    try {
        test::runToEnd(f.pool, session->setBool("enable_dht", false), 60s);
        ADD_FAILURE() << "the session still answers after the shutdown";
    } catch (const torrent::TorrentError& error) {
        EXPECT_EQ(error.code(), torrent::TorrentError::Code::sessionClosed);
    }
}

TEST(EngineHost, KeepsOneDownloadManagerAndAutomationAndStopsThemBeforeTheSession) {
    HostFixture f;
    EXPECT_EQ(f.host.downloads(), nullptr);
    EXPECT_EQ(f.host.automation(), nullptr);
    const auto database = core::AppDatabase::inMemory();
    // Each call makes new repositories over the same database, so getting the same manager twice
    // shows that the second set did not lead to a new one.
    const auto parts = [&database] {
        return DownloadManagerParts{.torrents = std::make_shared<core::SqlTorrentRepository>(database),
                                    .health = std::make_shared<core::SqlHealthIssueRepository>(database),
                                    .followSystemPower = false};
    };
    const auto session = f.host.session(torrent::SessionConfiguration::loopbackOnly());
    const auto manager = test::runToEnd(f.pool, f.host.startDownloads(session, parts()), 60s);
    ASSERT_NE(manager, nullptr);
    EXPECT_EQ(test::runToEnd(f.pool, f.host.startDownloads(session, parts()), 60s), manager);
    EXPECT_EQ(f.host.downloads(), manager);

    const auto automation = f.host.buildAutomation(manager, AutomationParts{});
    ASSERT_NE(automation, nullptr);
    EXPECT_EQ(f.host.buildAutomation(manager, AutomationParts{}), automation);
    EXPECT_EQ(f.host.automation(), automation);
    test::runToEnd(f.pool, automation->start(), 60s);
    ASSERT_TRUE(test::runToEnd(f.pool, automation->isScheduled(), 60s));

    test::runToEnd(f.pool, f.host.shutdown(), 60s);
    // The pool belongs to the fixture and still runs after the host's shutdown, so the automation
    // can be asked.
    EXPECT_FALSE(test::runToEnd(f.pool, automation->isScheduled(), 60s));
    EXPECT_EQ(f.host.currentSession(), nullptr);
}

}  // namespace
}  // namespace pellora::engine
