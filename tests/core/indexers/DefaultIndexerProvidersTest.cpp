/*
 * Checks the built-in indexer records and the seeder that writes them to a repository at most once
 * per preferences store. The seeder is a coroutine, so a small helper runs it to its end on a
 * private io_context and hands back its bool or its exception. The fake repository counts reads
 * and writes and can fail at a chosen write, which lets a test break off a run half way. Calling
 * the helper twice with the same repository and preferences plays two application starts in a row.
 */
#include "core/indexers/DefaultIndexerProviders.hpp"

#include <gtest/gtest.h>
#include <asio/co_spawn.hpp>
#include <asio/io_context.hpp>

#include "support/TempDir.hpp"

namespace pellora::core {
namespace {

struct WriteFailed : std::runtime_error {
    WriteFailed() : std::runtime_error("disk full") {}
};

// An in-memory stand-in for the indexer table.
struct FakeRepository {
    std::vector<Indexer> rows;
    int reads = 0;
    int writes = 0;
    int failOnWrite = 0;  // 1-based; 0 never

    asio::awaitable<std::vector<Indexer>> all() {
        ++reads;
        co_return rows;
    }
    asio::awaitable<void> upsert(const Indexer& indexer) {
        // The count rises before it is compared, so a value of 4 lets three rows in and throws on
        // the fourth before it is stored. A value of 0 can't match, because the first call already
        // compares 1.
        if (++writes == failOnWrite) throw WriteFailed();
        rows.push_back(indexer);
        co_return;
    }
};

bool install(FakeRepository& repository, base::Preferences& defaults) {
    asio::io_context context;
    bool result = false;
    std::exception_ptr failure;
    asio::co_spawn(context, DefaultIndexerProviderSeeder::installIfNeeded(repository, defaults),
                   [&](std::exception_ptr error, bool ran) {
                       failure = error;
                       result = ran;
                   });
    // Returns once the coroutine and its completion handler have run, so the captured locals are
    // set before they are read below.
    context.run();
    // The spawned coroutine's exception arrives as a handler argument. Without the rethrow, a
    // failed run would look like a plain false.
    if (failure) std::rethrow_exception(failure);
    return result;
}

std::vector<std::string> names(const std::vector<Indexer>& rows) {
    std::vector<std::string> out;
    for (const auto& row : rows) out.push_back(row.name);
    return out;
}

TEST(DefaultIndexerProviders, Records) {
    const auto records = DefaultIndexerProviders::records();
    ASSERT_EQ(records.size(), 9u);
    EXPECT_EQ(names(records),
              (std::vector<std::string>{"EZTV", "LimeTorrents", "Solid Torrents", "The Pirate Bay", "TorrentProject",
                                        "torrents-csv", "Jackett", "Prowlarr", "TorLock"}));
    for (std::size_t i = 0; i < records.size(); ++i) {
        // The prefix lacks just the last digit of the UUID, so indexes 0 to 8 give the endings 1
        // to 9. A tenth record would make the text one character too long.
        EXPECT_EQ(records[i].id.lowerText(), "89d5c8d2-a530-4be9-a1c2-599afba3010" + std::to_string(i + 1));
        EXPECT_EQ(records[i].priority, 25);
        EXPECT_EQ(records[i].minimumSeeders, 0);
        EXPECT_TRUE(records[i].categories.empty());
        EXPECT_TRUE(records[i].definition().has_value()) << records[i].name;
    }
    EXPECT_EQ(records[3].implementation, "thepiratebay");
    EXPECT_EQ(records[6].baseURL, "http://127.0.0.1:9117/api/v2.0/indexers/all/results/torznab/api");
    EXPECT_EQ(records[6].credentialRef, "indexer.89d5c8d2-a530-4be9-a1c2-599afba30107.apikey");
    EXPECT_EQ(records[7].baseURL, "http://127.0.0.1:9696");
    EXPECT_EQ(records[7].credentialRef, "indexer.89d5c8d2-a530-4be9-a1c2-599afba30108.apikey");
    EXPECT_EQ(records[0].credentialRef, std::nullopt);
    const auto torlock = *base::Url::parse(records[8].baseURL);
    EXPECT_EQ(torlock.lowercaseScheme(), "https");
    EXPECT_EQ(torlock.path, "/torznab/api");
    // The server records keep their times across reads.
    EXPECT_EQ(DefaultIndexerProviders::records()[6].createdAt, records[6].createdAt);
}

TEST(DefaultIndexerProviderSeeder, InstallsOnceAndKeepsExistingRows) {
    test::TempDir folder;
    base::Preferences defaults(folder / "preferences.json");
    FakeRepository repository;
    // This row shares a built-in record's name in another letter case but has a random id; the
    // next one has another name but a built-in id. Either match is enough to skip the record, so
    // seven of the nine are added.
    auto jackett =
        Indexer::torznab("JACKETT", *base::Url::parse("http://nas:9117/api"), 1, 1, std::nullopt, base::Uuid::random());
    auto torlock = Indexer::torznab("Mine", *base::Url::parse("https://mine.test/api"), 1, 1, std::nullopt,
                                    DefaultIndexerProviders::records()[8].id);
    repository.rows = {jackett, torlock};

    EXPECT_TRUE(install(repository, defaults));
    EXPECT_EQ(names(repository.rows),
              (std::vector<std::string>{"JACKETT", "Mine", "EZTV", "LimeTorrents", "Solid Torrents", "The Pirate Bay",
                                        "TorrentProject", "torrents-csv", "Prowlarr"}));
    EXPECT_EQ(repository.rows[0], jackett);
    EXPECT_EQ(repository.rows[1], torlock);
    EXPECT_EQ(defaults.value(base::SettingKeys::defaultIndexersInstalled), true);

    repository.rows.clear();  // the user deletes every row: nothing comes back
    EXPECT_FALSE(install(repository, defaults));
    // Still 1 after two calls: the second one stops at the stored preference and never asks the
    // repository.
    EXPECT_EQ(repository.reads, 1);
    EXPECT_TRUE(repository.rows.empty());
}

TEST(DefaultIndexerProviderSeeder, AFailedWriteIsFinishedOnTheNextStart) {
    test::TempDir folder;
    base::Preferences defaults(folder / "preferences.json");
    FakeRepository repository;
    repository.failOnWrite = 4;
    EXPECT_THROW(install(repository, defaults), WriteFailed);
    EXPECT_EQ(repository.rows.size(), 3u);
    // The flag stays unset after a failure, which is what lets the next start try again.
    EXPECT_FALSE(defaults.value(base::SettingKeys::defaultIndexersInstalled));

    repository.failOnWrite = 0;
    EXPECT_TRUE(install(repository, defaults));
    // Nine and not twelve: the second run recognises the three rows already stored and adds the
    // other six.
    EXPECT_EQ(repository.rows.size(), 9u);
    std::vector<std::string> enabled;
    for (const auto& row : repository.rows) {
        if (row.enabled) enabled.push_back(row.name);
    }
    // TorrentProject, Jackett and Prowlarr are installed too, but disabled.
    EXPECT_EQ(enabled, (std::vector<std::string>{"EZTV", "LimeTorrents", "Solid Torrents", "The Pirate Bay",
                                                 "torrents-csv", "TorLock"}));
}

}  // namespace
}  // namespace pellora::core
