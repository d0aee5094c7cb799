// The demo path with the real parts together, over loopback only: the demo swarm seeds its clips,
// its indexer is installed into a database and searched through the real coordinator and HTTP
// transport.
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/async/Clock.hpp"
#include "core/records/SqlIndexerRepository.hpp"
#include "core/search/IndexerClock.hpp"
#include "core/search/IndexerSearchCoordinator.hpp"
#include "core/search/URLSessionIndexerTransport.hpp"
#include "engine/demo/DemoSwarm.hpp"
#include "engine/demo/support/DemoTestSupport.hpp"
#include "support/TempDir.hpp"

namespace pellora::engine {
namespace {

// The swarm and the coordinator stay null until a test calls `startSwarm`, so that call comes
// first in each test. Pool, folder, database and secrets exist from construction, and TearDown
// stops the swarm while they are all still alive.
class DemoEndToEndTest : public ::testing::Test {
protected:
    void startSwarm(bool includeDeadRelease) {
        // Six seconds at ten frames per second make 60 frames a clip, which keeps generating them
        // cheap.
        DemoSwarm::Options options{.episodeSeconds = 6,
                                   .movieSeconds = 6,
                                   .width = 640,
                                   .height = 360,
                                   .includeDeadRelease = includeDeadRelease,
                                   .clipSource = DemoSwarm::GenerateClips{},
                                   .searchLatency = 0,
                                   .framesPerSecond = 10};
        m_swarm = m_pool.await(DemoSwarm::start(m_pool.executor(), m_dir.path(), options));
        // Installing has to finish before the rows are read, or the list would have no demo
        // indexer in it. The secret store filled here is the one the coordinator is given below.
        m_pool.await(m_swarm->install(m_database, *m_secrets));
        const auto rows = m_pool.await(core::SqlIndexerRepository(m_database).all());
        std::vector<core::IndexerDefinition> definitions;
        for (const auto& row : rows) {
            // A row that yields no definition is skipped; if that were the demo indexer, the
            // search would have no outcome and the test would fail on its count.
            if (auto definition = row.definition()) definitions.push_back(std::move(*definition));
        }
        m_coordinator = core::IndexerSearchCoordinator::create(
            m_pool.executor(), m_secrets, std::make_shared<core::URLSessionIndexerTransport>("Pellora-test"),
            std::make_shared<core::SystemIndexerClock>(), core::IndexerClientConfiguration{},
            core::IndexerCoordinatorConfiguration{});
        m_pool.await(m_coordinator->setIndexers(definitions));
    }

    void TearDown() override {
        // GoogleTest calls this after a failed assertion too, and the swarm is null if starting it
        // threw.
        if (m_swarm) m_pool.await(m_swarm->stop());
    }

    // Members are destroyed in reverse order, so the pool, declared first, outlives everything
    // that runs on it, and the folder outlives the swarm.
    test::Pool m_pool;
    pellora::test::TempDir m_dir;
    core::AppDatabase m_database = core::AppDatabase::inMemory();
    std::shared_ptr<core::InMemorySecretStore> m_secrets = std::make_shared<core::InMemorySecretStore>();
    std::shared_ptr<DemoSwarm> m_swarm;
    std::shared_ptr<core::IndexerSearchCoordinator> m_coordinator;
};

TEST_F(DemoEndToEndTest, TheCoordinatorFindsTheSeededEpisodeThroughTheInstalledIndexer) {
    startSwarm(true);
    const auto query = core::TorznabQuery::tv("Pellora Test Pattern", 1, 1, std::nullopt, DemoLibrary::seriesTVDBID,
                                              std::nullopt, std::nullopt, std::nullopt);
    const auto result = m_pool.await(m_coordinator->search(query));
    // One installed indexer gives one outcome; the check is fatal because the next line indexes
    // it.
    ASSERT_EQ(result.outcomes.size(), 1u);
    ASSERT_TRUE(result.outcomes[0].status.isSuccess());
    std::vector<std::string> titles;
    for (const auto& release : result.releases) titles.push_back(release.title);
    // Sorting makes the comparison independent of the order of the results. It compares
    // characters, so "1080p" comes before "720p" because '1' is less than '7'.
    std::sort(titles.begin(), titles.end());
    EXPECT_EQ(titles, (std::vector<std::string>{"Pellora.Test.Pattern.S01E01.1080p.WEB-DL.H264-DEAD",
                                                "Pellora.Test.Pattern.S01E01.720p.WEB-DL.H264-DEMO"}));
    for (const auto& release : result.releases) {
        ASSERT_TRUE(release.magnetURL);
        if (release.title.ends_with("DEMO")) {
            // `x.pe` is the magnet parameter for a peer address, which lets a client reach the
            // seeder without a tracker. Only the DEMO release is held to it.
            EXPECT_NE(release.magnetURL->toString().find("x.pe=127.0.0.1:" + std::to_string(m_swarm->seederPort())),
                      std::string::npos);
        }
    }
    // The key went over the wire but never into the indexer's request log.
    for (const auto& line : m_swarm->indexerRequests()) EXPECT_EQ(line.find(m_swarm->apiKey()), std::string::npos);
}

}  // namespace
}  // namespace pellora::engine
