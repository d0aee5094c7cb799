/*
 * Drives the service container through readiness checks, secret migration, start-up and shutdown,
 * and judges each by what it leaves behind: recorded notices, preferences, database rows and which
 * services exist. Every test builds a StartupFixture, whose arguments decide what the container is
 * given and what already lies on disk. Coroutines are then run to their end with runOnMain, so the
 * checks after them see settled state. Two tests step outside that pattern and turn the event loop
 * themselves, because they watch what happens while start-up is held or a signal arrives.
 */
#include <atomic>
#include <chrono>
#include <csignal>
#include <fstream>
#include <future>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include <QEventLoop>
#include <QTimer>

#include <asio/strand.hpp>

#include <gtest/gtest.h>

#include "app/model/AppModel.hpp"
#include "app/model/ContainerServices.hpp"
#include "app/model/RealLibrary.hpp"
#include "app/services/AppServices.hpp"
#include "base/SettingKeys.hpp"
#include "base/async/Task.hpp"
#include "core/indexers/DefaultIndexerProviders.hpp"
#include "core/library/SqlLibraryRepository.hpp"
#include "core/records/FileSecretStore.hpp"
#include "core/records/Indexer.hpp"
#include "core/records/KeychainSecretMigration.hpp"
#include "core/records/SqlIndexerRepository.hpp"
#include "core/records/SqlTorrentRepository.hpp"
#include "core/search/IndexerSearchCoordinator.hpp"
#include "core/streaming/StreamServer.hpp"
#include "support/FakeTorrentSession.hpp"
#include "support/ServicesTestSupport.hpp"
#include "torrent/TorrentSession.hpp"
#include "ui/MainExecutor.hpp"

namespace fs = std::filesystem;
using namespace pellora;
using namespace std::chrono_literals;
using app::AppServices;
using pellora::test::runOnMain;

namespace {

// One call of the container's announce callback. The strings are copied, since the callback gets
// them by reference and the tests read them later.
struct Notice {
    QString title;
    std::optional<QString> detail;
    QString symbol;
};

// A container over the sandbox's own files, whose notices are recorded and whose torrent session
// is a fake.
struct StartupFixture {
    // An absent database or a null store leaves that choice to the container, which is how the
    // migration tests reach its own secrets file. The two flags stand next to each other in create
    // but far apart here, so a call that wants fixtures must spell out the stores before it.
    explicit StartupFixture(bool demo = false, std::optional<core::AppDatabase> database = std::nullopt,
                            std::shared_ptr<core::SecretStore> secrets = nullptr,
                            std::shared_ptr<core::SecretStore> legacy = nullptr, bool fixtures = false,
                            const std::function<void(const pellora::test::ServicesSandbox&)>& prepare = {},
                            std::function<void()> beforeDatabaseOpens = {}) {
        // Runs before the container is created, so that files and preferences planted here are
        // already in place when it first looks. The sandbox is a member and is complete by now.
        if (prepare) prepare(sandbox);
        AppServices::Seams seams;
        seams.beforeDatabaseOpens = std::move(beforeDatabaseOpens);
        // The lambda holds its own reference to the fixture's fake and ignores the configuration.
        // The container and the test therefore share one object: a call held through f.session is
        // held for the container as well.
        seams.makeSession = [session = session](const torrent::SessionConfiguration&) {
            return std::static_pointer_cast<torrent::TorrentSession>(session);
        };
        seams.legacySecrets = std::move(legacy);
        services = AppServices::create(demo, fixtures, std::move(database), std::move(secrets), std::move(seams));
        // Set once create has returned, so the list holds what is announced from here on. The
        // callback keeps this, which means the fixture must stay where it was built.
        services->announce = [this](const QString& title, const std::optional<QString>& detail, const QString& symbol) {
            notices.push_back({title, detail, symbol});
        };
    }

    core::Indexer addIndexer(std::string name, std::string address, bool enabled) {
        // The factory takes a parsed address, so the row is made with one that parses and the
        // caller's text is put over it afterwards. That is how a row with the address "not an
        // address" can be stored at all.
        core::Indexer row = core::Indexer::torznab(name, *base::Url::parse("http://127.0.0.1:9/api"), 25, 1,
                                                   std::nullopt, base::Uuid::random());
        row.baseURL = std::move(address);
        row.enabled = enabled;
        // Writes the record alone. A test that wants the container's count to follow has to run
        // refreshIndexers or start afterwards.
        runOnMain(services->indexerRecords()->upsert(row));
        return row;
    }

    // Members are built in this order and destroyed in reverse. The sandbox has to come first: the
    // container is created over its files, and they must still stand when the fixture lets go of
    // the container.
    pellora::test::ServicesSandbox sandbox;
    std::shared_ptr<pellora::test::FakeTorrentSession> session = pellora::test::FakeTorrentSession::create();
    std::shared_ptr<AppServices> services;
    std::vector<Notice> notices;
};

// A legacy store that refuses every read, as a locked keyring does.
class LockedKeyring final : public core::SecretStore {
public:
    // Throws instead of returning nullopt, because nullopt would mean that no such key exists and
    // the migration would have nothing to report.
    std::optional<std::string> get(const std::string&) override {
        throw core::SecretStoreError::keychain(-128, "The keyring is locked.");
    }
    void set(const std::string&, const std::string&) override {}
    void remove(const std::string&) override {}
};

}  // namespace

// Three rows, two of them enabled and one of those without a usable address. The expected count of
// 2 tells the rule apart from counting every row, which gives 3, and from counting usable
// addresses, which gives 1.
TEST(StartupReadiness, IndexerCountCountsEnabledRowsEvenWithoutAUsableAddress) {
    StartupFixture f(false, core::AppDatabase::inMemory(), std::make_shared<core::InMemorySecretStore>());
    f.addIndexer("Usable", "http://127.0.0.1:9/api", true);
    f.addIndexer("No address", "not an address", true);
    f.addIndexer("Switched off", "http://127.0.0.1:10/api", false);
    int changes = 0;
    // Connected after the rows are stored and before the first refresh, so the step to 2 is the
    // one change that gets counted.
    QObject::connect(f.services.get(), &AppServices::indexerCountChanged, f.services.get(), [&] { ++changes; });

    runOnMain(f.services->refreshIndexers());
    EXPECT_EQ(f.services->indexerCount(), 2);
    const auto registered = runOnMain(f.services->coordinator()->indexers());
    // The coordinator registers the row with the bad address too, so its number agrees with the
    // count the container shows.
    ASSERT_EQ(registered.size(), 2u);
    runOnMain(f.services->refreshReadiness());
    EXPECT_EQ(f.services->indexerCount(), 2);
    EXPECT_EQ(changes, 1);  // the same value again notifies nobody
}

// What counts is that the account has an entry: the same container answers false before the write
// and true after it. A container made with the fixtures flag answers true although its store has
// no entry.
TEST(StartupReadiness, AStoredEmptyKeyCountsAsAMetadataKey) {
    auto secrets = std::make_shared<core::InMemorySecretStore>();
    StartupFixture f(false, core::AppDatabase::inMemory(), secrets);
    runOnMain(f.services->refreshReadiness());
    EXPECT_FALSE(f.services->hasMetadataKey());
    // The secret comes first and the account second. Both are strings, so swapped arguments would
    // compile and file the secret under the wrong name.
    secrets->set("", core::kMetadataCredentialAccount);
    runOnMain(f.services->refreshReadiness());
    EXPECT_TRUE(f.services->hasMetadataKey());

    StartupFixture fixtures(false, core::AppDatabase::inMemory(), std::make_shared<core::InMemorySecretStore>(),
                            nullptr, true);
    runOnMain(fixtures.services->refreshReadiness());
    EXPECT_TRUE(fixtures.services->hasMetadataKey());
}

// With no store passed in, the container keeps its own secrets file, reached through ownedSecrets.
// A successful migration copies the key there, sets the preference that marks it as done and
// announces nothing.
TEST(StartupMigration, OldKeysMoveIntoTheSecretsFileOnce) {
    auto legacy = std::make_shared<core::InMemorySecretStore>(
        std::map<std::string, std::string>{{core::kMetadataCredentialAccount, "old-key"}});
    StartupFixture f(false, std::nullopt, nullptr, legacy);
    runOnMain(f.services->migrateLegacySecrets());
    EXPECT_EQ(f.services->ownedSecrets()->get(core::kMetadataCredentialAccount), "old-key");
    EXPECT_TRUE(f.sandbox.preferences().value(base::SettingKeys::keychainSecretsMigrated));
    EXPECT_TRUE(f.notices.empty());
}

TEST(StartupMigration, AnUnreadableKeyringIsAnnouncedAndLeavesTheSecretsAlone) {
    StartupFixture f(false, std::nullopt, nullptr, std::make_shared<LockedKeyring>());
    // Planted before the migration and compared again after it: a failed import must not disturb a
    // key that the file already holds.
    f.services->ownedSecrets()->set("kept", core::kMetadataCredentialAccount);
    // The indexer's key is not in the file yet, so the keyring is asked for it.
    const core::Indexer row = f.addIndexer("Jackett", "http://127.0.0.1:9/api", true);
    runOnMain(f.services->migrateLegacySecrets());
    ASSERT_EQ(f.notices.size(), 1u);
    EXPECT_EQ(f.notices[0].title, "Couldn't import your old keys");
    ASSERT_TRUE(f.notices[0].detail);
    // Just the closing advice is compared, which leaves the words before it free to change.
    EXPECT_TRUE(f.notices[0].detail->endsWith(" Re-enter them in Settings."));
    EXPECT_EQ(f.notices[0].symbol, "key.slash");
    EXPECT_EQ(f.services->ownedSecrets()->get(core::kMetadataCredentialAccount), "kept");
    // The account must stay absent. An entry left by the failed read would look like a key that
    // had been imported.
    EXPECT_FALSE(f.services->ownedSecrets()->get(*row.credentialRef));
}

// A demo container given no store has no secrets file to move keys into. The legacy store throws
// on every read, so the empty notice list shows it was not asked, and the unset preference shows
// that the skipped run is not recorded as a finished one.
TEST(StartupMigration, NoMigrationRunsWithoutTheContainersOwnSecretsFile) {
    StartupFixture f(true, std::nullopt, nullptr, std::make_shared<LockedKeyring>());
    runOnMain(f.services->migrateLegacySecrets());
    EXPECT_TRUE(f.notices.empty());
    EXPECT_FALSE(f.sandbox.preferences().value(base::SettingKeys::keychainSecretsMigrated));
}

TEST(Startup, LiveModeInstallsTheDefaultProvidersAndFindsNoSecretServiceToMigrate) {
    StartupFixture f;  // the real Secret Service store: none runs here, which is nothing to migrate
    runOnMain(f.services->start());
    EXPECT_TRUE(f.notices.empty());
    EXPECT_TRUE(f.sandbox.preferences().value(base::SettingKeys::defaultIndexersInstalled));
    const auto rows = runOnMain(f.services->indexerRecords()->all());
    EXPECT_FALSE(rows.empty());
    // Counted from the stored rows instead of written as a number, so the test holds for whatever
    // set of default providers is installed, even one with none enabled.
    int enabled = 0;
    for (const auto& row : rows) enabled += row.enabled ? 1 : 0;
    EXPECT_EQ(f.services->indexerCount(), enabled);
    EXPECT_EQ(f.services->demoSwarm(), nullptr);
    // Something to search with: the automation runs, over the download manager it grabs through.
    EXPECT_EQ(f.services->automation() != nullptr, enabled > 0);
    EXPECT_EQ(f.services->downloads() != nullptr, enabled > 0);
}

TEST(Startup, ADemoSwarmThatCannotStartIsAnnouncedAndNoProviderIsInstalled) {
    // A file where the swarm's folder should be: the swarm cannot make its folders.
    StartupFixture f(true, std::nullopt, nullptr, nullptr, false, [](const pellora::test::ServicesSandbox& sandbox) {
        // Must be the very path the demo swarm uses for its folder. A regular file there makes the
        // creation of the folder fail, while the parent has to exist for the file to be written.
        const fs::path swarm = sandbox.folders().pelloraCache() / "DemoSwarm" / "swarm";
        fs::create_directories(swarm.parent_path());
        std::ofstream(swarm) << "in the way";
    });
    runOnMain(f.services->start());
    ASSERT_EQ(f.notices.size(), 1u);
    EXPECT_EQ(f.notices[0].title, "Couldn't start the demo content");
    EXPECT_TRUE(f.notices[0].detail && !f.notices[0].detail->isEmpty());
    EXPECT_EQ(f.notices[0].symbol, "exclamationmark.triangle");
    EXPECT_EQ(f.services->demoSwarm(), nullptr);
    // Stays 0 although two titles were inserted, so the insertion by itself does not raise the
    // revision.
    EXPECT_EQ(f.services->libraryRevision(), 0);
    // The demo's titles went in before the swarm was started, for the library to show meanwhile;
    // its indexer, which needs the swarm, did not.
    EXPECT_EQ(runOnMain(f.services->library()->titles(core::LibraryFilter{})).size(), 2u);
    EXPECT_TRUE(runOnMain(f.services->indexerRecords()->all()).empty());
    EXPECT_FALSE(f.sandbox.preferences().value(base::SettingKeys::defaultIndexersInstalled));
    // Nothing to resume and nothing to search with: neither service is built.
    EXPECT_EQ(f.services->downloads(), nullptr);
    EXPECT_EQ(f.services->automation(), nullptr);
}

TEST(Startup, ManagedDownloadsAreResumedWithoutAnIndexer) {
    StartupFixture f(false, core::AppDatabase::inMemory(), std::make_shared<core::InMemorySecretStore>(), nullptr,
                     false, [](const pellora::test::ServicesSandbox& sandbox) {
                         // Marks the default providers as installed, so start adds none. The
                         // indexer count then stays 0, and the stored torrent is the one reason
                         // left to build the download service.
                         sandbox.preferences().set(base::SettingKeys::defaultIndexersInstalled, true);
                     });
    core::Torrent managed;
    managed.infoHash = base::InfoHash::from("0123456789abcdef0123456789abcdef01234567");
    managed.name = "Pellora.Demo.Reel.2026.720p.WEB-DL.H264-DEMO";
    // Even a torrent the user has paused counts as managed, and start must build the download
    // service for it.
    managed.state = core::TorrentState::paused;
    managed.pausedByUser = true;
    managed.savePath = (f.sandbox.root() / "downloads").string();
    managed.addedAt = managed.createdAt = managed.updatedAt = base::currentDate();
    // Stored before start, which decides from the records whether there is anything to resume.
    runOnMain(f.services->torrents()->upsert(managed));

    runOnMain(f.services->start());
    EXPECT_NE(f.services->downloads(), nullptr);
    EXPECT_EQ(f.services->automation(), nullptr);
    EXPECT_EQ(f.services->indexerCount(), 0);
}

TEST(Startup, TheDatabaseOpensOffTheMainThreadWhileTheLibraryShowsItsLoadingState) {
    std::promise<void> gate;
    std::shared_future<void> released = gate.get_future().share();
    // Begins as true, so the test also fails if the hook never runs. It is atomic because another
    // thread is expected to write it.
    std::atomic<bool> openedOnMain{true};
    const std::thread::id mainThread = std::this_thread::get_id();
    // The container is made while the disk holds the database's opening.
    StartupFixture f(false, std::nullopt, std::make_shared<core::InMemorySecretStore>(), nullptr, false, {}, [&] {
        openedOnMain = std::this_thread::get_id() == mainThread;
        // Holds the opening until the test sets the gate. On the main thread this wait could not
        // end, since set_value is called from there.
        released.wait();
    });
    app::RealLibrary::MetadataClient noMetadata = []() -> asio::awaitable<std::shared_ptr<core::TMDBClient>> {
        co_return nullptr;
    };
    auto source = std::make_shared<app::RealLibrary>(f.services->database(), f.services->monitor(),
                                                     std::move(noMetadata), nullptr);
    app::AppModel model(source, std::make_shared<app::ContainerModelServices>(f.services),
                        {.preferences = base::Preferences::standard(), .purgeImages = [] {}});
    bool started = false;
    // Named, so the coroutine's captures outlive the statement that starts it.
    auto body = [&]() -> asio::awaitable<void> {
        co_await model.start();
        started = true;
    };
    auto task = base::spawnTask(asio::make_strand(ui::mainExecutor()), body());
    // The gate is shut, so no condition can be awaited here. Fifty turns give a start that wrongly
    // does not wait for the database the chance to finish and be caught.
    for (int turn = 0; turn < 50; ++turn) {
        QCoreApplication::processEvents();
        ui::MainContext::drain();
    }
    // EXPECT and not ASSERT: a return at this point would tear the fixture down while the opening
    // still waits for a gate that nobody has set.
    EXPECT_FALSE(started);
    EXPECT_FALSE(model.hasLoaded()) << "the screens show their placeholders meanwhile";

    gate.set_value();
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    while (!started && std::chrono::steady_clock::now() < deadline) {
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
    }
    ASSERT_TRUE(started);
    EXPECT_FALSE(openedOnMain);
    EXPECT_TRUE(model.hasLoaded());
    EXPECT_TRUE(f.notices.empty());
    EXPECT_GT(runOnMain(f.services->indexerRecords()->all()).size(), 0U) << "start-up went on over the opened database";
}

TEST(Startup, ADatabaseThatCannotOpenIsAnnouncedInASentence) {
    StartupFixture f(false, std::nullopt, std::make_shared<core::InMemorySecretStore>(), nullptr, false,
                     [](const pellora::test::ServicesSandbox&) {
                         // A folder where the database file belongs.
                         fs::create_directories(core::AppDatabase::defaultLocation());
                     });
    // Has to come to a normal end. A database that won't open is reported through the notice, and
    // an exception out of start would fail the test.
    runOnMain(f.services->start());
    ASSERT_EQ(f.notices.size(), 1U);
    EXPECT_EQ(f.notices[0].title, QString("Couldn't open your library"));
    EXPECT_EQ(f.notices[0].detail,
              QString("Pellora couldn't open its library database. Check the folder's permissions."));
    EXPECT_EQ(f.services->indexerCount(), 0);
}

// A file that is not a database, or a damaged one, is the user's: start-up says so in a sentence
// and leaves every byte of it as it was, with nothing written beside it.
TEST(Startup, ADatabaseThatCannotBeReadIsAnnouncedAndLeftAsItWas) {
    struct Case {
        const char* name;
        std::string bytes;
    };
    // SQLite's 16-byte header, its closing NUL included, then pages of nonsense.
    std::string damaged = std::string("SQLite format 3") + '\0';
    // 16 header bytes and 4080 of filler make a file of 4096 bytes that begins like a database and
    // holds no valid page.
    damaged += std::string(4080, '\x5a');
    const Case cases[] = {
        {"not a database", std::string(8192, 'x')},
        {"a damaged header", damaged},
    };
    // Every case gets its own fixture, and with it a fresh sandbox, so one case's bytes and
    // notices can't reach the next.
    for (const Case& c : cases) {
        StartupFixture f(false, std::nullopt, std::make_shared<core::InMemorySecretStore>(), nullptr, false,
                         [&](const pellora::test::ServicesSandbox&) {
                             const fs::path file = core::AppDatabase::defaultLocation();
                             fs::create_directories(file.parent_path());
                             // Binary mode keeps the bytes exact for the comparison below. The
                             // stream is a temporary and closes at the end of the statement,
                             // before the container looks at the file.
                             std::ofstream(file, std::ios::binary) << c.bytes;
                         });
        runOnMain(f.services->start());
        ASSERT_EQ(f.notices.size(), 1U) << c.name;
        EXPECT_EQ(f.notices[0].title, QString("Couldn't open your library")) << c.name;
        EXPECT_EQ(f.notices[0].detail, QString("Pellora's library database is damaged and can't be read.")) << c.name;
        const fs::path file = core::AppDatabase::defaultLocation();
        std::ifstream in(file, std::ios::binary);
        // The extra parentheses around the first iterator keep this from being parsed as the
        // declaration of a function.
        const std::string after((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_EQ(after, c.bytes) << c.name;
        // SQLite keeps its write-ahead log under this name. Its absence shows that the unreadable
        // file was not switched to that mode.
        EXPECT_FALSE(fs::exists(file.string() + "-wal")) << c.name;
    }
}

TEST(Shutdown, WithNothingRunningTheEngineHostStopsAtOnce) {
    StartupFixture f(false, core::AppDatabase::inMemory(), std::make_shared<core::InMemorySecretStore>());
    // Asks for the session first, so that there is an engine for the shutdown to stop.
    const auto session = runOnMain(f.services->torrentSession());
    const auto started = std::chrono::steady_clock::now();
    f.services->shutdownOnTerminate();
    // Below the limit of about three seconds that the next test measures, so a shutdown that
    // merely ran into that limit fails here.
    EXPECT_LT(std::chrono::steady_clock::now() - started, 2500ms);
    EXPECT_TRUE(f.session->shutdownStarted());
    EXPECT_EQ(f.services->engineHost()->currentSession(), nullptr);
}

TEST(Shutdown, AStepThatHangsStillLetsTheApplicationGoAfterAboutThreeSeconds) {
    StartupFixture f(false, core::AppDatabase::inMemory(), std::make_shared<core::InMemorySecretStore>());
    runOnMain(f.services->torrentSession());
    f.session->hold(pellora::test::FakeTorrentSession::Call::shutdown);
    const auto started = std::chrono::steady_clock::now();
    f.services->shutdownOnTerminate();
    const auto waited = std::chrono::steady_clock::now() - started;
    // The lower bound shows that the hung step was really waited for. The upper one is loose, to
    // allow for a busy machine.
    EXPECT_GE(waited, 2900ms);
    EXPECT_LT(waited, 10s);
    EXPECT_TRUE(f.session->shutdownStarted());
    // Lets the held call finish before the fixture and its fake are destroyed.
    f.session->release(pellora::test::FakeTorrentSession::Call::shutdown);
}

TEST(Shutdown, TerminationSignalsEndTheEventLoopAsAQuitDoes) {
    // Not touched again below, yet needed: by default SIGTERM would end the test process, so a
    // handler must be in place before the signal is raised.
    StartupFixture f(false, core::AppDatabase::inMemory(), std::make_shared<core::InMemorySecretStore>());
    QEventLoop loop;
    bool timedOut = false;
    // A fallback that ends the loop after 30 seconds. The flag tells its quit apart from the one
    // the signal causes.
    QTimer::singleShot(30s, &loop, [&] {
        timedOut = true;
        loop.quit();
    });
    // A zero timer fires once the loop is running. Raised before exec, the signal would find no
    // loop to end.
    QTimer::singleShot(0, &loop, [] { ::raise(SIGTERM); });
    loop.exec();
    EXPECT_FALSE(timedOut);
}
