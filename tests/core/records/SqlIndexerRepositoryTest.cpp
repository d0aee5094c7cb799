#include <chrono>
#include <memory>
#include <stdexcept>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "core/records/IndexerQuerySecrets.hpp"
#include "core/records/SqlIndexerRepository.hpp"
#include "core/records/db/DatabaseError.hpp"
#include "support/LibraryTestSupport.hpp"

namespace pellora::core {
namespace {

using std::chrono::seconds;
using test::runToEnd;

Indexer makeIndexer(std::string name, std::int64_t priority = 25, std::string address = "https://feed.example/api") {
    return Indexer::torznab(std::move(name), *base::Url::parse(address), priority, 1, std::nullopt,
                            base::Uuid::random());
}

struct IndexerRepositoryTest : ::testing::Test {
    AppDatabase database = AppDatabase::inMemory();
    test::TestClock clock;
    std::shared_ptr<InMemorySecretStore> secrets = std::make_shared<InMemorySecretStore>();
    SqlIndexerRepository repository{database, secrets, clock.function()};
    base::Date t0 = test::day(2025, 7, 1, 10);
};

TEST_F(IndexerRepositoryTest, UpsertReadsBackAndListsInOrder) {
    auto b = makeIndexer("b", 10), bigB = makeIndexer("B", 10), z = makeIndexer("z", 5);
    b.flareSolverrURL = "http://127.0.0.1:8191/v1";
    b.categories = {2000, 5000};
    b.createdAt = t0;
    for (const auto& i : {b, bigB, z}) runToEnd(repository.upsert(i));
    std::vector<std::string> names;
    for (const auto& i : runToEnd(repository.all())) names.push_back(i.name);
    EXPECT_EQ(names, (std::vector<std::string>{"z", "B", "b"}));

    auto stored = runToEnd(repository.indexer(b.id));
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->updatedAt, *clock.current);
    b.updatedAt = *clock.current;
    EXPECT_EQ(*stored, b);
    EXPECT_EQ(runToEnd(repository.indexer(base::Uuid::random())), std::nullopt);
}

TEST_F(IndexerRepositoryTest, DuplicateNameFailsAndStoresNothing) {
    runToEnd(repository.upsert(makeIndexer("same")));
    EXPECT_THROW(runToEnd(repository.upsert(makeIndexer("same"))), DatabaseError);
    EXPECT_EQ(runToEnd(repository.all()).size(), 1u);
}

TEST_F(IndexerRepositoryTest, FailuresOpenAndMoveTheWindow) {
    const auto i = makeIndexer("x");
    runToEnd(repository.upsert(i));
    for (int n = 1; n <= 4; ++n) {
        runToEnd(repository.recordSearchOutcome(i.id, false, 5, 3600, t0 + seconds(n)));
        EXPECT_EQ(runToEnd(repository.indexer(i.id))->disabledUntil, std::nullopt) << n;
    }
    runToEnd(repository.recordSearchOutcome(i.id, false, 5, 3600, t0 + seconds(5)));
    auto stored = *runToEnd(repository.indexer(i.id));
    EXPECT_EQ(stored.failureCount, 5);
    EXPECT_EQ(stored.disabledUntil, t0 + seconds(5 + 3600));
    EXPECT_EQ(stored.updatedAt, t0 + seconds(5));
    runToEnd(repository.recordSearchOutcome(i.id, false, 5, 3600, t0 + seconds(6)));
    EXPECT_EQ(runToEnd(repository.indexer(i.id))->disabledUntil, t0 + seconds(6 + 3600));

    runToEnd(repository.recordSearchOutcome(i.id, true, 5, 3600, t0 + seconds(7)));
    stored = *runToEnd(repository.indexer(i.id));
    EXPECT_EQ(stored.failureCount, 0);
    EXPECT_EQ(stored.disabledUntil, std::nullopt);
    EXPECT_EQ(stored.lastSuccessAt, t0 + seconds(7));
    EXPECT_TRUE(stored.enabled);
}

TEST_F(IndexerRepositoryTest, ThresholdAndWindowFloors) {
    struct Case {
        std::int64_t threshold;
        double disableFor;
        bool enabled;
        std::optional<base::Date> window;
    };
    for (const Case& c : {Case{0, 3600, true, t0 + seconds(3600)}, Case{-3, 3600, true, t0 + seconds(3600)},
                          Case{1, 10, true, t0 + seconds(60)}, Case{1, 3600, false, std::nullopt}}) {
        const auto i =
            makeIndexer("i" + std::to_string(c.threshold) + std::to_string(c.disableFor) + std::to_string(c.enabled));
        runToEnd(repository.upsert(i));
        if (!c.enabled) runToEnd(repository.setEnabled(i.id, false));
        runToEnd(repository.recordSearchOutcome(i.id, false, c.threshold, c.disableFor, t0));
        const auto stored = *runToEnd(repository.indexer(i.id));
        EXPECT_EQ(stored.failureCount, 1);
        EXPECT_EQ(stored.disabledUntil, c.window) << c.threshold << " " << c.disableFor;
        EXPECT_EQ(stored.enabled, c.enabled);
    }
}

TEST_F(IndexerRepositoryTest, UnknownIdsChangeNothing) {
    EXPECT_NO_THROW(runToEnd(repository.recordSearchOutcome(base::Uuid::random(), false, 1, 60, t0)));
    EXPECT_NO_THROW(runToEnd(repository.setEnabled(base::Uuid::random(), false)));
    EXPECT_NO_THROW(runToEnd(repository.remove(base::Uuid::random())));
}

TEST_F(IndexerRepositoryTest, SetEnabledKeepsCountersAndRemoveKeepsTheKey) {
    const auto i = makeIndexer("x");
    runToEnd(repository.upsert(i));
    secrets->set("key", *i.credentialRef);
    runToEnd(repository.recordSearchOutcome(i.id, false, 1, 600, t0));
    clock.advance(seconds(30));
    runToEnd(repository.setEnabled(i.id, false));
    auto stored = *runToEnd(repository.indexer(i.id));
    EXPECT_FALSE(stored.enabled);
    EXPECT_EQ(stored.failureCount, 1);
    EXPECT_EQ(stored.disabledUntil, t0 + seconds(600));
    EXPECT_EQ(stored.updatedAt, *clock.current);
    runToEnd(repository.remove(i.id));
    EXPECT_EQ(runToEnd(repository.indexer(i.id)), std::nullopt);
    EXPECT_EQ(secrets->get(*i.credentialRef), "key");
}

TEST_F(IndexerRepositoryTest, CredentialsInTheAddressMoveIntoTheSecretStore) {
    auto i = makeIndexer("x", 25, "https://alice:pw@feed.example/api?t=caps&apikey=s3cret&passkey=p1&cat=2000%2C5000");
    runToEnd(repository.upsert(i));
    auto stored = *runToEnd(repository.indexer(i.id));
    EXPECT_EQ(stored.baseURL, "https://feed.example/api?t=caps&cat=2000%2C5000");
    EXPECT_EQ(secrets->get(*i.credentialRef), "s3cret");
    EXPECT_EQ(secrets->get(IndexerQuerySecrets::queryAccount(i.id, "passkey")), "p1");
    EXPECT_EQ(secrets->get(IndexerQuerySecrets::userInfoAccount(i.id)), "alice:pw");

    // A stored API key wins over one in the address; a pass key in the address replaces the old one.
    i.baseURL = "https://feed.example/api?ApiKey=other&PassKey=p2";
    runToEnd(repository.upsert(i));
    EXPECT_EQ(runToEnd(repository.indexer(i.id))->baseURL, "https://feed.example/api");
    EXPECT_EQ(secrets->get(*i.credentialRef), "s3cret");
    EXPECT_EQ(secrets->get(IndexerQuerySecrets::queryAccount(i.id, "passkey")), "p2");
}

// The challenge solver's "user:password@" never reaches the database, on any of the three ways an
// address is stored: with the record, on its own, and in a row an older version wrote.
TEST_F(IndexerRepositoryTest, TheSolversUserInformationMovesIntoTheSecretStore) {
    const auto solverColumn = [this](const base::Uuid& id) {
        return database.writer()->readNow([id](SqlConnection& c) {
            auto& statement = c.cached("SELECT flareSolverrURL FROM indexer WHERE id = ?");
            statement.bindAll(id);
            std::optional<std::string> value;
            if (statement.step() && !statement.columnIsNull(0)) value = std::string(statement.columnText(0));
            statement.reset();
            return value;
        });
    };
    const auto account = [](const Indexer& i) { return IndexerQuerySecrets::solverUserInfoAccount(i.id); };

    auto i = makeIndexer("x");
    i.flareSolverrURL = "http://solver:s3cr%40t@127.0.0.1:8191/v1";
    runToEnd(repository.upsert(i));
    EXPECT_EQ(solverColumn(i.id), "http://127.0.0.1:8191/v1");
    EXPECT_EQ(secrets->get(account(i)), "solver:s3cr%40t");

    runToEnd(repository.setFlareSolverrURL(i.id, std::string("https://bob:pw2@solver.example/")));
    EXPECT_EQ(solverColumn(i.id), "https://solver.example/");
    EXPECT_EQ(secrets->get(account(i)), "bob:pw2");
    runToEnd(repository.setFlareSolverrURL(i.id, std::nullopt));
    EXPECT_EQ(solverColumn(i.id), std::nullopt);
    EXPECT_EQ(secrets->get(account(i)), std::nullopt);

    // A row written in the clear before: moved out once, then left alone.
    auto old = makeIndexer("old");
    runToEnd(repository.upsert(old));
    database.writer()->writeNow([&](SqlConnection& c) {
        c.cached("UPDATE indexer SET flareSolverrURL = ?, baseURL = ? WHERE id = ?")
            .bindAll(std::string("http://carol:pw3@solver.lan:8191"),
                     std::string("https://feed.example/api?passkey=p9"), old.id)
            .run();
    });
    EXPECT_EQ(runToEnd(repository.moveOutStoredCredentials()), 1U);
    EXPECT_EQ(solverColumn(old.id), "http://solver.lan:8191");
    EXPECT_EQ(runToEnd(repository.indexer(old.id))->baseURL, "https://feed.example/api");
    EXPECT_EQ(secrets->get(account(old)), "carol:pw3");
    EXPECT_EQ(secrets->get(IndexerQuerySecrets::queryAccount(old.id, "passkey")), "p9");
    EXPECT_EQ(runToEnd(repository.moveOutStoredCredentials()), 0U);
}

// Records on which thread each write reaches the store.
class ThreadRecordingStore final : public SecretStore {
public:
    std::optional<std::string> get(const std::string& account) override { return m_inner.get(account); }
    void set(const std::string& secret, const std::string& account) override {
        writers.push_back(std::this_thread::get_id());
        m_inner.set(secret, account);
    }
    void remove(const std::string& account) override { m_inner.remove(account); }
    std::vector<std::thread::id> writers;

private:
    InMemorySecretStore m_inner;
};

TEST(SqlIndexerRepository, NeedsASecretStoreAndWritesItOffTheCallersThread) {
    const AppDatabase database = AppDatabase::inMemory();
    EXPECT_THROW(SqlIndexerRepository(database, nullptr), std::invalid_argument);

    auto store = std::make_shared<ThreadRecordingStore>();
    SqlIndexerRepository repository(database, store);
    runToEnd(repository.upsert(makeIndexer("x", 25, "https://feed.example/api?apikey=s3cret")));
    ASSERT_EQ(store->writers.size(), 1u);
    EXPECT_NE(store->writers[0], std::this_thread::get_id());
}

}  // namespace
}  // namespace pellora::core
