#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "app/services/AppServices.hpp"
#include "app/services/DownloadMonitor.hpp"
#include "app/services/support/ServicesTestSupport.hpp"
#include "core/library/SqlLibraryRepository.hpp"
#include "core/records/FileSecretStore.hpp"

namespace fs = std::filesystem;
using namespace pellora;
using app::AppServices;
using app::test::runOnMain;

namespace {

void writeFile(const fs::path& path) {
    fs::create_directories(path.parent_path());
    std::ofstream(path) << "old";
}

}  // namespace

TEST(AppServicesConstruction, DemoLaunchStartsFromAnEmptyDemoDatabaseAndKeepsTheSwarm) {
    app::test::ServicesSandbox sandbox;
    const fs::path demo = sandbox.folders().pelloraCache() / "DemoSwarm";
    for (const char* name : {"pellora-demo.sqlite", "pellora-demo.sqlite-wal", "pellora-demo.sqlite-shm"}) {
        writeFile(demo / name);
    }
    writeFile(demo / "downloads" / "partial.mkv");
    writeFile(demo / "Library" / "Show" / "episode.mkv");
    writeFile(demo / "swarm" / "clips" / "clip.mp4");

    const auto services = AppServices::create(true, false);

    EXPECT_FALSE(fs::exists(demo / "downloads"));
    EXPECT_FALSE(fs::exists(demo / "Library"));
    EXPECT_TRUE(fs::exists(demo / "swarm" / "clips" / "clip.mp4"));
    // The database file is the fresh one the container opened, not the old text.
    EXPECT_GT(fs::file_size(demo / "pellora-demo.sqlite"), 3u);
    const auto titles = runOnMain(services->library()->titles({}));
    EXPECT_TRUE(titles.empty());
    EXPECT_EQ(services->ownedSecrets(), nullptr);
    EXPECT_EQ(services->downloadFolderURL(), demo / "downloads");
    EXPECT_EQ(AppServices::libraryRootURL(true), demo / "Library");
}

TEST(AppServicesConstruction, AHandedInDatabaseRemovesNoDemoFile) {
    app::test::ServicesSandbox sandbox;
    const fs::path demo = sandbox.folders().pelloraCache() / "DemoSwarm";
    writeFile(demo / "pellora-demo.sqlite");
    writeFile(demo / "downloads" / "partial.mkv");

    const auto services = AppServices::create(true, false, core::AppDatabase::inMemory(),
                                              std::make_shared<core::InMemorySecretStore>());

    EXPECT_TRUE(fs::exists(demo / "pellora-demo.sqlite"));
    EXPECT_TRUE(fs::exists(demo / "downloads" / "partial.mkv"));
    EXPECT_EQ(services->ownedSecrets(), nullptr);
}

TEST(AppServicesConstruction, LiveModeOpensTheDefaultDatabaseAndSecretsFile) {
    app::test::ServicesSandbox sandbox;
    const auto services = AppServices::create(false, false);
    EXPECT_TRUE(fs::exists(sandbox.folders().pelloraData() / "pellora.sqlite"));
    ASSERT_NE(services->ownedSecrets(), nullptr);
    EXPECT_EQ(services->secrets(), std::static_pointer_cast<core::SecretStore>(services->ownedSecrets()));
    EXPECT_EQ(services->indexerCount(), 0);
    EXPECT_FALSE(services->hasMetadataKey());
    EXPECT_EQ(services->libraryRevision(), 0);
}
