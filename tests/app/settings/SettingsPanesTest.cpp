// The settings panes and sheets over a real service container: an SQLite file and a secrets file
// in a temporary folder, connection tests against loopback servers answering as a Torznab
// indexer and as Prowlarr. The window's own preferences run over a preferences file of their own.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include <QCoreApplication>

#include <gtest/gtest.h>
#include <asio/read.hpp>
#include <nlohmann/json.hpp>

#include "app/model/ContainerSettings.hpp"
#include "app/services/AppServices.hpp"
#include "app/services/support/TorznabTestServer.hpp"
#include "app/settings/SettingsViewModel.hpp"
#include "app/settings/panes/DownloadsPaneModel.hpp"
#include "app/settings/panes/IndexersPaneModel.hpp"
#include "app/settings/panes/LibraryPaneModel.hpp"
#include "app/settings/panes/MetadataPaneModel.hpp"
#include "app/settings/sheets/FolderChooserModel.hpp"
#include "base/Files.hpp"
#include "base/Preferences.hpp"
#include "base/SettingKeys.hpp"
#include "core/records/FileSecretStore.hpp"
#include "core/records/IndexerQuerySecrets.hpp"
#include "core/records/SqlIndexerRepository.hpp"
#include "support/ScriptedHttpServer.hpp"
#include "support/ServicesTestSupport.hpp"

using namespace pellora;
using app::IndexersPaneModel;
using pellora::test::runOnMain;

namespace {

// Turns the event loop until `done` holds; fails the test after a generous limit.
bool waitFor(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!done()) {
        // The limit shows as false, and the caller's ASSERT_TRUE or EXPECT_TRUE makes a failure of
        // it. The condition is tried before the clock, so one that already holds succeeds without
        // turning the loop.
        if (std::chrono::steady_clock::now() > deadline) return false;
        // The 20 ms limit bounds a turn that keeps finding events, so the condition and the
        // deadline are looked at again soon.
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
    }
    return true;
}

// The secrets file, refusing writes on request.
class RefusingSecrets final : public core::SecretStore {
public:
    explicit RefusingSecrets(std::filesystem::path file) : m_file(std::move(file)) {}
    std::optional<std::string> get(const std::string& account) override { return m_file.get(account); }
    void set(const std::string& secret, const std::string& account) override {
        // Throws before the file is touched, so a refused write leaves the former secret readable.
        // Reads and removals go through whatever the flag says.
        if (refuse) throw core::SecretStoreError::fileError("refused");
        m_file.set(secret, account);
    }
    void remove(const std::string& account) override { m_file.remove(account); }
    // Atomic because the test flips it while the container may use the store from another thread.
    std::atomic<bool> refuse = false;

private:
    core::FileSecretStore m_file;
};

// Prowlarr's API on loopback: one enabled torrent indexer and no results.
std::string prowlarrAnswer(const std::string& head) {
    // Chosen by a plain search in the request head: any path that contains /api/v1/indexer gets
    // the one-element list, and everything else an empty array, which a search reads as no
    // results.
    const std::string body =
        head.find("/api/v1/indexer") != std::string::npos ? R"([{"id":1,"enable":true,"protocol":"torrent"}])" : "[]";
    return "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nConnection: close\r\nContent-Length: " +
           std::to_string(body.size()) + "\r\n\r\n" + body;
}

// A FlareSolverr service on loopback: it reads each posted command and answers with the page it
// was asked for as the solver would have fetched it (the Torznab capabilities or an empty feed), or
// reports an unsolved challenge. It keeps the commands it was sent.
class SolverServer {
public:
    base::Url url() const { return m_server.url(""); }
    std::vector<std::string> commands() const {
        const std::lock_guard lock(m_mutex);
        return m_commands;
    }
    std::atomic<bool> unsolved = false;

private:
    // Takes one request to its end: it completes the body, records the command, then answers by
    // what the command asks for and by the unsolved flag as it stands at that moment.
    asio::awaitable<void> serve(asio::ip::tcp::socket& socket, const std::string& head) {
        std::string received = head;
        // The head may already carry the start of the body. It must contain the blank line, whose
        // four characters are skipped here.
        const std::size_t bodyStart = received.find("\r\n\r\n") + 4;
        const std::size_t lengthAt = received.find("Content-Length: ");
        // A header that is absent gives npos, which is not below bodyStart, so the length becomes
        // 0. The same test ignores the words if they turn up inside the body. 16 is the length of
        // "Content-Length: ", and stoul stops at the line's end.
        const std::size_t length = lengthAt < bodyStart ? std::stoul(received.substr(lengthAt + 16)) : std::size_t{0};
        // Reads just what is still to come. With a body starting at 120, a length of 80 and 150
        // bytes received, 50 more are awaited; asking for the full 80 would wait for bytes the
        // client does not send.
        if (received.size() < bodyStart + length) {
            co_await asio::async_read(socket, asio::dynamic_buffer(received),
                                      asio::transfer_exactly(bodyStart + length - received.size()),
                                      asio::use_awaitable);
        }
        const std::string command = received.substr(bodyStart, length);
        {
            const std::lock_guard lock(m_mutex);
            // Kept as the path, a space and the posted JSON, for example "/v1 " and then the
            // object. The solver test cuts the string at that place to parse the command.
            m_commands.push_back(pellora::test::ScriptedHttpServer::pathOf(received) + " " + command);
        }
        // The address to fetch is a value inside the posted JSON, so the whole command is searched
        // for it.
        const bool caps = command.find("t=caps") != std::string::npos;
        const std::string page = caps ? "<caps><searching><search available='yes' supportedParams='q'/>"
                                        "<tv-search available='yes'/></searching></caps>"
                                      : "<rss version='2.0'><channel><title>Test</title></channel></rss>";
        const nlohmann::json reply =
            unsolved ? nlohmann::json{{"status", "error"}, {"message", "Challenge not solved"}}
                     : nlohmann::json{{"status", "ok"}, {"solution", {{"status", 200}, {"response", page}}}};
        // The HTTP status is 200 for an unsolved challenge too. The failure is told by the status
        // and message within the JSON, which the client has to read.
        const std::string answer =
            pellora::test::ScriptedHttpServer::response(200, "Content-Type: application/json\r\n", reply.dump());
        co_await pellora::test::writeText(socket, answer);
    }

    mutable std::mutex m_mutex;
    std::vector<std::string> m_commands;
    // Declared last on purpose: its script uses the mutex, the commands and the flag, so they must
    // exist before the server can take a request and outlive it when the object is destroyed.
    pellora::test::ScriptedHttpServer m_server{pellora::test::ScriptedHttpServer::Script(
        [this](asio::ip::tcp::socket& socket, const std::string& head) { return serve(socket, head); })};
};

// A container with its database and secrets in a sandbox, and the settings adapter the panes talk
// to. The helpers store and read rows past the panes, so a test can compare what a pane shows with
// what was really written. The members depend on each other in the order they are declared.
struct SettingsPanes : ::testing::Test {
    pellora::test::ServicesSandbox sandbox;
    // The test and the container hold the same store, so setting refuse or reading an account here
    // acts on what the panes use.
    std::shared_ptr<RefusingSecrets> secrets =
        std::make_shared<RefusingSecrets>(sandbox.root() / "data" / "secrets.json");
    std::shared_ptr<app::AppServices> services = app::AppServices::create(
        false, false, core::AppDatabase::onDisk(sandbox.root() / "data" / "pellora.sqlite"), secrets);
    std::shared_ptr<app::ContainerSettings> settings = std::make_shared<app::ContainerSettings>(services);

    ~SettingsPanes() override {
        // The destructor's body runs before the members go, so continuations still queued for the
        // main thread run while the container and the settings exist.
        QCoreApplication::processEvents();
        ui::MainContext::drain();
    }

    core::Indexer store(core::Indexer row) {
        runOnMain(services->indexerRecords()->upsert(row));
        // The row comes back as it was given, not as it was stored. Its id and credentialRef can
        // be used for lookups, but an address with keys in it differs from the stored one.
        return row;
    }
    core::Indexer torznabRow(std::string name, const base::Url& url) {
        // A fresh random id for each row keeps the secret accounts of different rows apart.
        return core::Indexer::torznab(std::move(name), url, 25, 1, std::nullopt, base::Uuid::random());
    }
    std::vector<core::Indexer> rows() { return runOnMain(services->indexerRecords()->all()); }
    std::optional<core::Indexer> stored(const base::Uuid& id) {
        return runOnMain(services->indexerRecords()->indexer(id));
    }
    // Makes a pane that has finished its first load, so that tests can look rows up at once.
    std::unique_ptr<IndexersPaneModel> pane() {
        auto made = std::make_unique<IndexersPaneModel>();
        made->setServices(settings);
        bool reloaded = false;
        // Connected before the pane is made active, so a load that ends quickly can't be missed.
        // The lambda refers to a local variable, which is why the connection is cut before the
        // function returns.
        const auto connection =
            QObject::connect(made.get(), &IndexersPaneModel::reloaded, [&reloaded] { reloaded = true; });
        made->setActive(true);
        EXPECT_TRUE(waitFor([&] { return reloaded; }));
        QObject::disconnect(connection);
        return made;
    }
    // The pane knows its rows by the id in upper case. The secrets file spells the same id in
    // lower case, so the two texts must not be interchanged.
    static QString id(const core::Indexer& row) { return QString::fromStdString(row.id.upperText()); }
    static QString rowValue(IndexersPaneModel& pane, const core::Indexer& row, const char* role) {
        // Every role is turned into text, so a switch is compared with "true" and not with a bool.
        return pane.rows()->valueAt(pane.rows()->indexOf(id(row)), QString::fromLatin1(role)).toString();
    }
    static app::ResultLineValue line(IndexersPaneModel& pane, const core::Indexer& row) {
        return pane.rows()
            ->valueAt(pane.rows()->indexOf(id(row)), QStringLiteral("resultLine"))
            .value<app::ResultLineValue>();
    }
    // Accounts of the secrets file that belong to an indexer.
    std::string secretsFile() const {
        const auto file = sandbox.root() / "data" / "secrets.json";
        // A file not yet written reads as empty text, and a search for a secret in it finds
        // nothing.
        return std::filesystem::exists(file) ? base::readFile(file) : std::string();
    }
};

}  // namespace

// --- The window's preferences ---------------------------------------------------------------------

TEST(SettingsWindow, TheTabFollowsThePreferenceAndAnUnknownTagShowsGeneral) {
    // The index is worked out from the stored tag: library is 1 and metadata is 2. A tag that no
    // tab has gives 0, the first tab, both in an open view and in one made afterwards.
    pellora::test::TempDir folder;
    auto store = std::make_shared<base::Preferences>(folder / "preferences.json");
    app::SettingsViewModel view(store);
    EXPECT_EQ(view.tabIndex(), 0);
    view.setTabIndex(1);
    EXPECT_EQ(store->value(base::SettingKeys::settingsTab), "library");
    // Another screen writes the pane while the window is open.
    store->set(base::SettingKeys::settingsTab, "metadata");
    EXPECT_EQ(view.tabIndex(), 2);
    store->set(base::SettingKeys::settingsTab, "somewhere");
    EXPECT_EQ(view.tabIndex(), 0);
    app::SettingsViewModel reopened(store);
    EXPECT_EQ(reopened.tabIndex(), 0);
}

TEST(SettingsWindow, ThemeStartupAndAdvancedAreSharedPreferences) {
    pellora::test::TempDir folder;
    auto store = std::make_shared<base::Preferences>(folder / "preferences.json");
    // Two view models over one store, as two panes of the window have. Neither knows the other, so
    // a change seen in both must have gone through the store.
    app::SettingsViewModel general(store);
    app::SettingsViewModel streaming(store);
    EXPECT_EQ(general.appearanceIndex(), 0);
    EXPECT_FALSE(general.launchAtLogin());
    EXPECT_TRUE(general.menuBarExtra());
    EXPECT_FALSE(general.showAdvanced());

    EXPECT_EQ(general.appearanceLabels(),
              QStringList({QStringLiteral("System"), QStringLiteral("Light"), QStringLiteral("Dark")}));
    general.setAppearanceIndex(2);
    EXPECT_EQ(store->value(base::SettingKeys::appearance), "dark");
    EXPECT_EQ(streaming.appearanceIndex(), 2);
    // A name that is none of the three themes shows as index 0, System.
    store->set(base::SettingKeys::appearance, "sepia");
    EXPECT_EQ(general.appearanceIndex(), 0);

    streaming.setShowAdvanced(true);
    EXPECT_TRUE(general.showAdvanced());
    general.setLaunchAtLogin(true);
    EXPECT_TRUE(store->value(base::SettingKeys::launchAtLogin));
}

TEST(SettingsWindow, ThePresetIsWrittenOnlyWhenTheChoiceChanges) {
    pellora::test::TempDir folder;
    auto store = std::make_shared<base::Preferences>(folder / "preferences.json");
    {
        // The block ends this pane before the preference is changed beneath it, so the next one
        // starts from the stored text.
        app::LibraryPaneModel library(store, "/home/ann");
        EXPECT_EQ(app::LibraryPaneModel::presetNames()[library.presetIndex()], "Balanced");
        EXPECT_EQ(library.presetDescription(), "720p to 1080p from web and disc sources. The sensible default.");
        // Index 1, Balanced, is shown here without anything being stored. Choosing it again is no
        // change, so the preference must stay absent.
        library.setPresetIndex(1);
        EXPECT_FALSE(store->value(base::SettingKeys::defaultQualityPreset));
    }
    store->set(base::SettingKeys::defaultQualityPreset, "Nothing like it");
    app::LibraryPaneModel library(store, "/home/ann");
    EXPECT_EQ(library.presetIndex(), 1);
    // The unknown name shows as index 1 as well. Picking 1 again leaves the stored text alone,
    // while picking 3 below replaces it with "Anime".
    library.setPresetIndex(1);
    EXPECT_EQ(store->value(base::SettingKeys::defaultQualityPreset), "Nothing like it");
    library.setPresetIndex(3);
    EXPECT_EQ(store->value(base::SettingKeys::defaultQualityPreset), "Anime");
    EXPECT_EQ(app::LibraryPaneModel(store, "/home/ann").presetIndex(), 3);
}

// --- Downloads ------------------------------------------------------------------------------------

TEST(SettingsDownloads, ANewFolderNeedsAUsableName) {
    for (const char* name : {"", "   ", ".", "..", "a/b"})
        EXPECT_TRUE(app::newFolderNameProblem(QString::fromUtf8(name))) << name;
    // 256 characters, one more than the 255 that common file systems allow for a name.
    EXPECT_TRUE(app::newFolderNameProblem(QString(256, u'x')));
    // Outer spaces are accepted here because the chooser trims them: the next test turns " Films "
    // into a folder called Films.
    for (const char* name : {"Films", " Films ", "Série 2", ".hidden"})
        EXPECT_FALSE(app::newFolderNameProblem(QString::fromUtf8(name))) << name;
}

// "New Folder" makes the folder inside the one shown, off the main thread, and moves into it; a name
// that is taken is refused with a sentence and moves nowhere.
TEST(SettingsDownloads, TheFolderChooserMakesANewFolderAndMovesIntoIt) {
    pellora::test::TempDir folder;
    // The temporary folder is passed as the home, which is why paths inside it are shown with a
    // tilde.
    app::FolderChooserModel chooser(folder.path());
    chooser.setFolder(QUrl::fromLocalFile(QString::fromStdString(folder.path().string())));
    EXPECT_EQ(chooser.folderText(), "~");
    chooser.createFolder(QStringLiteral(" Films "));
    // True as soon as the call returns. The result is delivered through the event loop, which has
    // not been turned yet, so this check doesn't depend on the speed of the disk.
    EXPECT_TRUE(chooser.isCreating());
    ASSERT_TRUE(waitFor([&] { return !chooser.isCreating(); }));
    EXPECT_TRUE(std::filesystem::is_directory(folder / "Films"));
    EXPECT_EQ(chooser.path(), folder / "Films");
    EXPECT_EQ(chooser.folderText(), "~/Films");
    EXPECT_EQ(chooser.error(), "");

    chooser.goUp();
    EXPECT_EQ(chooser.path(), folder.path());
    // The folder made above takes the name. The refusal comes after the work off the main thread,
    // so it has to be waited for like a success.
    chooser.createFolder(QStringLiteral("Films"));
    ASSERT_TRUE(waitFor([&] { return !chooser.isCreating(); }));
    EXPECT_EQ(chooser.error(), QString::fromUtf8("A folder named “Films” is already here."));
    EXPECT_EQ(chooser.path(), folder.path());
    chooser.createFolder(QStringLiteral("a/b"));
    // A name with a slash is turned down before any work begins, so there is nothing to wait for.
    EXPECT_FALSE(chooser.isCreating());
    EXPECT_EQ(chooser.error(), QString::fromUtf8("A folder name can't contain “/”."));

    // An address that is no local file is ignored, and the chooser stays where it was.
    chooser.setFolder(QUrl(QStringLiteral("https://example.com/")));
    EXPECT_EQ(chooser.path(), folder.path());
    chooser.setFolder(QUrl::fromLocalFile(QStringLiteral("/")));
    EXPECT_FALSE(chooser.canGoUp());
}

TEST(SettingsDownloads, FreeSpaceIsMeasuredOffTheMainThreadAtTheNearestExistingFolder) {
    pellora::test::TempDir folder;
    auto store = std::make_shared<base::Preferences>(folder / "preferences.json");
    const std::filesystem::path home = folder.path();
    // None of the three levels exists, so the free space has to be measured at the temporary
    // folder above them. The text still shows the folder that was chosen.
    store->set(base::SettingKeys::downloadFolder, (folder / "not" / "made" / "yet").string());
    app::DownloadsPaneModel pane(store, home);
    EXPECT_EQ(pane.folderText(), "~/not/made/yet");
    EXPECT_FALSE(pane.isDefault());
    pane.appear();
    // The ellipsis stands in the text until the measurement arrives.
    ASSERT_TRUE(waitFor([&] { return pane.freeSpaceText() != u"…"; }));
    ASSERT_TRUE(pane.freeBytes());
    EXPECT_GT(*pane.freeBytes(), 0);

    // Going back to the default removes the preference instead of writing the default path into
    // it.
    pane.reset();
    EXPECT_TRUE(pane.isDefault());
    EXPECT_FALSE(store->value(base::SettingKeys::downloadFolder));
    pane.chooseFolder(QUrl::fromLocalFile(QString::fromStdString(folder.path().string())));
    EXPECT_EQ(store->value(base::SettingKeys::downloadFolder), folder.path().string());
    EXPECT_EQ(pane.folderText(), "~");
    // A web address can't be a download folder, and the earlier choice is kept.
    pane.chooseFolder(QUrl(QStringLiteral("https://example.com/")));
    EXPECT_EQ(pane.folderText(), "~");
    ASSERT_TRUE(waitFor([&] { return pane.freeBytes().has_value(); }));
    EXPECT_EQ(pane.limitText(), "Unlimited");
    store->set(base::SettingKeys::downloadFolder, "");
    EXPECT_TRUE(app::DownloadsPaneModel(store, home).isDefault());
}

// --- Metadata -------------------------------------------------------------------------------------

TEST_F(SettingsPanes, MetadataEnablingSaveAndRemove) {
    app::MetadataPaneModel pane;
    pane.setServices(settings);
    EXPECT_FALSE(pane.canTest());
    EXPECT_FALSE(pane.canSave());
    EXPECT_EQ(pane.keyPrompt(), "Paste your TMDB key");
    pane.setKey("  \t");
    EXPECT_TRUE(pane.canTest());  // the emptiness check of Test does not trim
    EXPECT_FALSE(pane.canSave());
    // Saving trims the key: " key-1 \t" is stored as "key-1". With nothing but blanks in the field
    // there is nothing left to save, which is why canSave was false above.
    pane.setKey(" key-1 \t");
    EXPECT_TRUE(pane.canSave());

    pane.save();
    EXPECT_FALSE(pane.canSave());  // a second click while it runs saves nothing more
    ASSERT_TRUE(waitFor([&] { return !pane.isSaving(); }));
    // The store is read directly, so this checks what was written and not what the pane says about
    // it.
    EXPECT_EQ(secrets->get(core::kMetadataCredentialAccount), "key-1");
    EXPECT_EQ(pane.key(), "");
    EXPECT_EQ(pane.result(), (app::ConnectionResult{true, "Key saved."}));
    EXPECT_TRUE(pane.hasStoredKey());
    EXPECT_EQ(pane.keyPrompt(), "Key saved");
    EXPECT_TRUE(pane.canTest());

    // From here the store throws on writes. The pane must show an error and keep the typed key,
    // and key-1 must survive in the store.
    secrets->refuse = true;
    pane.setKey("key-2");
    pane.save();
    ASSERT_TRUE(waitFor([&] { return !pane.isSaving(); }));
    EXPECT_NE(pane.saveError(), "");
    EXPECT_EQ(pane.key(), "key-2");
    EXPECT_EQ(secrets->get(core::kMetadataCredentialAccount), "key-1");
    secrets->refuse = false;
    // The same text is saved again without being typed anew, which works because the failed
    // attempt left it in the field.
    pane.save();
    ASSERT_TRUE(waitFor([&] { return !pane.isSaving(); }));
    EXPECT_EQ(pane.saveError(), "");
    EXPECT_EQ(pane.key(), "");

    pane.remove();
    // Removal reports its progress through the same flag as saving.
    ASSERT_TRUE(waitFor([&] { return !pane.isSaving(); }));
    EXPECT_FALSE(pane.hasStoredKey());
    // The line about the saved key goes together with the key, as it would no longer be true.
    EXPECT_FALSE(pane.result());
    EXPECT_FALSE(secrets->get(core::kMetadataCredentialAccount));
}

// --- Indexers pane --------------------------------------------------------------------------------

TEST_F(SettingsPanes, RowsTestEachByItsImplementationAndKeepTheirResults) {
    // Four rows for four outcomes: a Torznab indexer and a Prowlarr that answer, a provider whose
    // test fails, and a row whose address does not parse.
    pellora::test::TorznabServer torznab("<tv-search available='yes'/><movie-search available='yes'/>");
    pellora::test::ScriptedHttpServer prowlarr{pellora::test::ScriptedHttpServer::Handler(prowlarrAnswer)};
    const core::Indexer plain = store(torznabRow("Plain", torznab.url()));
    core::Indexer manager = core::Indexer::prowlarr("Manager", prowlarr.url(""), 25, base::Uuid::random());
    store(manager);
    secrets->set("pkey", *manager.credentialRef);
    core::Indexer provider = torznabRow("Provider", *base::Url::parse("http://127.0.0.1:9/"));
    // The implementation decides how a row is tested, so this one does not go through the Torznab
    // check although it was built by the same factory.
    provider.implementation = "thepiratebay";
    store(provider);
    core::Indexer broken = torznabRow("Broken", torznab.url());
    // Set after the factory, which takes parsed addresses only.
    broken.baseURL = "no address";
    store(broken);

    auto indexers = pane();
    EXPECT_EQ(indexers->rows()->count(), 4);
    EXPECT_EQ(rowValue(*indexers, plain, "detail"), "Torznab · 127.0.0.1");
    EXPECT_EQ(rowValue(*indexers, manager, "detail"), "Prowlarr · 127.0.0.1");

    indexers->test(id(broken));
    // Without a usable address no test begins, which is why three results and not four are awaited
    // below.
    EXPECT_FALSE(indexers->isTesting(id(broken)));
    // Started together without waiting in between, so each result has to find its way back to its
    // own row.
    for (const auto& row : {plain, manager, provider}) indexers->test(id(row));
    EXPECT_TRUE(line(*indexers, plain).testing);
    ASSERT_TRUE(waitFor([&] { return indexers->results().size() == 3; }));
    EXPECT_TRUE(line(*indexers, plain).ok);
    // The message carries the time taken, so its beginning and its end are compared and the figure
    // in the middle is left open.
    EXPECT_TRUE(line(*indexers, plain).message.startsWith("Connected in "))
        << line(*indexers, plain).message.toStdString();
    EXPECT_TRUE(line(*indexers, plain).message.endsWith("Supports TV and movie search."));
    EXPECT_TRUE(line(*indexers, manager).message.startsWith("Connected to Prowlarr in "))
        << line(*indexers, manager).message.toStdString();
    EXPECT_FALSE(line(*indexers, provider).ok);
    EXPECT_FALSE(line(*indexers, provider).message.contains("pkey"));

    // A reload keeps what the tests said.
    runOnMain(indexers->reload());
    EXPECT_TRUE(line(*indexers, plain).ok);
}

TEST_F(SettingsPanes, SwitchingRowsAndAJackettRowWithoutAKey) {
    pellora::test::TorznabServer torznab("<tv-search available='yes'/>");
    core::Indexer plain = torznabRow("Plain", torznab.url());
    // Both rows start switched off, so the count of 1 after the first switch comes from this row
    // alone.
    plain.enabled = false;
    store(plain);
    core::Indexer jackett = torznabRow("Jackett", torznab.url());
    jackett.implementation = "jackett";
    jackett.enabled = false;
    store(jackett);
    auto indexers = pane();
    EXPECT_EQ(rowValue(*indexers, jackett, "note"), "Configure the local service and API key to enable searches.");

    indexers->setEnabled(id(plain), true);
    ASSERT_TRUE(waitFor([&] { return rowValue(*indexers, plain, "enabled") == u"true"; }));
    EXPECT_TRUE(stored(plain.id)->enabled);
    EXPECT_EQ(services->indexerCount(), 1);

    // With no key stored, the switch opens the sheet to configure the row instead of enabling it.
    // The record must still say disabled.
    indexers->setEnabled(id(jackett), true);
    ASSERT_TRUE(waitFor([&] { return indexers->remoteSheet() != nullptr; }));
    EXPECT_FALSE(stored(jackett.id)->enabled);
    EXPECT_EQ(indexers->remoteSheet()->title(), "Configure Jackett");
    indexers->remoteSheet()->cancel();
    EXPECT_EQ(indexers->remoteSheet(), nullptr);

    // With a key in the store, the same switch goes through and no sheet opens.
    secrets->set("jkey", *jackett.credentialRef);
    indexers->setEnabled(id(jackett), true);
    ASSERT_TRUE(waitFor([&] { return rowValue(*indexers, jackett, "enabled") == u"true"; }));
    EXPECT_TRUE(stored(jackett.id)->enabled);
    EXPECT_EQ(indexers->remoteSheet(), nullptr);
}

TEST_F(SettingsPanes, RemovingARowRemovesEverySecretOfIt) {
    // The address carries three secrets: the user and password, an apikey and a passkey. Storing
    // the row moves each to an account of its own, which the next checks confirm.
    const core::Indexer row =
        store(torznabRow("Tracker", *base::Url::parse("http://ann:pw@127.0.0.1:9/api?apikey=k1&passkey=p1")));
    // Worked out before the removal, so that every account of the row can still be asked for once
    // the row is gone.
    const auto accounts = core::IndexerQuerySecrets::accounts(row.id);
    EXPECT_EQ(secrets->get(*row.credentialRef), "k1");
    EXPECT_EQ(secrets->get(core::IndexerQuerySecrets::queryAccount(row.id, "passkey")), "p1");
    EXPECT_TRUE(secrets->get(core::IndexerQuerySecrets::userInfoAccount(row.id)));

    auto indexers = pane();
    indexers->remove(id(row));
    // The secrets go off the main thread, one account after another.
    const auto noneLeft = [&] {
        return std::none_of(accounts.begin(), accounts.end(),
                            [&](const std::string& account) { return secrets->get(account).has_value(); });
    };
    // The store answers from memory at once; its file follows when the rewrite has ended.
    const auto fileForgets = [&] { return secretsFile().find(row.id.lowerText()) == std::string::npos; };
    ASSERT_TRUE(waitFor([&] { return indexers->rows()->count() == 0 && noneLeft(); }));
    EXPECT_TRUE(waitFor(fileForgets));
}

// --- The sheets -----------------------------------------------------------------------------------

TEST_F(SettingsPanes, AddingATorznabIndexerReloadsThePaneBeforeTheSheetCloses) {
    pellora::test::TorznabServer torznab("<movie-search available='yes'/>");
    auto indexers = pane();
    indexers->showAdd();
    auto* sheet = indexers->addSheet();
    ASSERT_NE(sheet, nullptr);
    EXPECT_FALSE(sheet->canTest());
    // The space and the tab around the address must not keep it from being usable.
    sheet->setAddress(QString::fromStdString(" " + torznab.url().toString() + "\t"));
    EXPECT_TRUE(sheet->canTest());
    EXPECT_FALSE(sheet->canSave());  // no name yet
    sheet->setName("  ");
    EXPECT_FALSE(sheet->canSave());
    // A solver address with a query is not accepted and blocks the test as well. Blanks alone, set
    // next, count as no solver.
    sheet->setSolverAddress("http://127.0.0.1:8191/?q=1");
    EXPECT_FALSE(sheet->canTest());
    sheet->setSolverAddress("   ");
    EXPECT_TRUE(sheet->canTest());

    sheet->test();
    EXPECT_TRUE(sheet->resultLineValue().testing);
    ASSERT_TRUE(waitFor([&] { return !sheet->isTesting(); }));
    EXPECT_TRUE(sheet->result()->ok) << sheet->result()->message;
    // "Supports movie search." is 22 characters long, so this compares the end of the message. A
    // message shorter than that would make substr throw, which fails the test too.
    EXPECT_EQ(sheet->result()->message.substr(sheet->result()->message.size() - 22), "Supports movie search.");

    sheet->setName(" Local ");
    // The key is stored with its outer spaces, unlike the name, which is trimmed to "Local".
    sheet->setApiKey(" key ");
    // -1 means that the sheet has not closed yet. The handler notes the row count at the moment
    // the sheet is gone, so a pane that reloaded later would leave 0 here.
    int rowsWhenClosed = -1;
    QObject::connect(indexers.get(), &IndexersPaneModel::sheetsChanged, [&] {
        if (!indexers->addSheet()) rowsWhenClosed = indexers->rows()->count();
    });
    sheet->save();
    // The second call must not add a second row or fail on the name the first has just taken; one
    // row is expected below.
    sheet->save();  // a double click
    ASSERT_TRUE(waitFor([&] { return rowsWhenClosed >= 0; }));
    EXPECT_EQ(rowsWhenClosed, 1);
    const auto all = rows();
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0].name, "Local");
    EXPECT_EQ(secrets->get(*all[0].credentialRef), " key ");
    EXPECT_EQ(services->indexerCount(), 1);
}

TEST_F(SettingsPanes, AnIndexerBehindAChallengeSolverIsTestedThroughIt) {
    // Plays the FlareSolverr service and also supplies the indexer's pages, so a successful test
    // shows that the request went through the solver.
    SolverServer solver;
    auto indexers = pane();
    indexers->showAdd();
    auto* sheet = indexers->addSheet();
    ASSERT_NE(sheet, nullptr);
    // Nothing listens at the indexer's own address: only the solver can reach it.
    sheet->setAddress("http://127.0.0.1:9/api");
    sheet->setApiKey("k3y");
    sheet->setSolverAddress(QString::fromStdString(" " + solver.url().toString() + " "));
    ASSERT_TRUE(sheet->canTest());

    sheet->test();
    ASSERT_TRUE(waitFor([&] { return !sheet->isTesting(); }));
    ASSERT_TRUE(sheet->result()->ok) << sheet->result()->message;
    // 19 is the length of "Supports TV search.", which follows from the tv-search entry in the
    // solver's capabilities page.
    EXPECT_EQ(sheet->result()->message.substr(sheet->result()->message.size() - 19), "Supports TV search.");
    const auto commands = solver.commands();
    ASSERT_FALSE(commands.empty());
    // rfind with position 0 looks at the start of the string alone, so it is a test for a prefix.
    EXPECT_EQ(commands[0].rfind("/v1 ", 0), 0u) << commands[0];
    // Skips the four characters of "/v1 " that the server put before the posted JSON.
    const nlohmann::json command = nlohmann::json::parse(commands[0].substr(4));
    EXPECT_EQ(command.at("cmd"), "request.get");
    const std::string asked = command.at("url");
    // The solver is handed the indexer's full address with the query and the key, since it makes
    // the request in the pane's place.
    EXPECT_EQ(asked.rfind("http://127.0.0.1:9/api?", 0), 0u) << asked;
    EXPECT_NE(asked.find("t=caps"), std::string::npos) << asked;
    EXPECT_NE(asked.find("apikey=k3y"), std::string::npos) << asked;

    // A challenge the solver couldn't pass is a failed test in the solver's words, without the key.
    solver.unsolved = true;
    sheet->test();
    ASSERT_TRUE(waitFor([&] { return !sheet->isTesting(); }));
    EXPECT_FALSE(sheet->result()->ok);
    EXPECT_EQ(sheet->result()->message.rfind(
                  "FlareSolverr couldn't complete the browser challenge. Check that it's running and try again.", 0),
              0u)
        << sheet->result()->message;
    // The asked address contains the key, so a message that quoted it would show the key on
    // screen.
    EXPECT_EQ(sheet->resultLineValue().message.indexOf(u"k3y"), -1);
}

TEST_F(SettingsPanes, ARefusedRowLeavesNoSecretBehind) {
    // Occupies the name, so the save below is refused by the records after the sheet itself has
    // found nothing wrong.
    store(torznabRow("Taken", *base::Url::parse("http://127.0.0.1:9/api")));
    auto indexers = pane();
    indexers->showAdd();
    auto* sheet = indexers->addSheet();
    sheet->setName("Taken");
    // The address brings an apikey of its own besides the typed one, and a passkey and a login
    // that also need storing.
    sheet->setAddress("http://ann:pw@127.0.0.1:9117/api?apikey=fromurl&passkey=pass");
    sheet->setApiKey("typed");
    EXPECT_NE(sheet->note(), "");  // says the typed key is the one kept
    const std::string before = secretsFile();
    sheet->save();
    ASSERT_TRUE(waitFor([&] { return !sheet->isSaving(); }));
    EXPECT_EQ(sheet->errorText(), "Couldn't save the indexer. Is the name already used?");
    // The same sheet stays open with its fields, so the user can change the name and try again.
    EXPECT_EQ(indexers->addSheet(), sheet);
    EXPECT_EQ(rows().size(), 1u);
    // The accounts of an indexer begin with this text, so no hit means that none was left in the
    // file. The earlier content is printed on failure, to show what the save added.
    EXPECT_EQ(secretsFile().find("indexer."), std::string::npos) << before;
    EXPECT_EQ(secretsFile().find("typed"), std::string::npos);
    // Matches the passkey's value and the word passkey in an account name alike.
    EXPECT_EQ(secretsFile().find("pass"), std::string::npos);

    // The same attempt under a free name stores the typed key, and the address's others apart.
    sheet->setName("Free");
    sheet->save();
    ASSERT_TRUE(waitFor([&] { return indexers->addSheet() == nullptr; }));
    const auto all = rows();
    const auto added = std::find_if(all.begin(), all.end(), [](const auto& r) { return r.name == "Free"; });
    ASSERT_NE(added, all.end());
    // The typed key wins over the apikey in the address.
    EXPECT_EQ(secrets->get(*added->credentialRef), "typed");
    EXPECT_EQ(secrets->get(core::IndexerQuerySecrets::queryAccount(added->id, "passkey")), "pass");
    // What is stored as the address has lost both the login and the query, so no secret reaches
    // the database with it.
    EXPECT_EQ(added->baseURL, "http://127.0.0.1:9117/api");
}

TEST_F(SettingsPanes, AProwlarrConnectionIsTestedAndAdded) {
    pellora::test::ScriptedHttpServer prowlarr{pellora::test::ScriptedHttpServer::Handler(prowlarrAnswer)};
    auto indexers = pane();
    indexers->showAddProwlarr();
    auto* sheet = indexers->addProwlarrSheet();
    EXPECT_EQ(sheet->name(), "Prowlarr");
    sheet->setAddress(QString::fromStdString(prowlarr.url("").toString()));
    sheet->setApiKey(" \n\t");
    // Blanks don't count as a key. The spaces around a real key are kept, though: " pkey " is what
    // the last check finds in the store.
    EXPECT_FALSE(sheet->canTest());
    sheet->setApiKey(" pkey ");
    EXPECT_TRUE(sheet->canTest());
    sheet->test();
    ASSERT_TRUE(waitFor([&] { return !sheet->isTesting(); }));
    EXPECT_EQ(sheet->result()->message.rfind("Connected to Prowlarr in ", 0), 0u) << sheet->result()->message;
    sheet->setName("");
    // A test needs the address and the key, and saving needs a name on top of them.
    EXPECT_FALSE(sheet->canSave());
    EXPECT_TRUE(sheet->canTest());
    sheet->setName("Home server");
    sheet->save();
    ASSERT_TRUE(waitFor([&] { return indexers->addProwlarrSheet() == nullptr; }));
    ASSERT_EQ(rows().size(), 1u);
    EXPECT_EQ(rows()[0].implementation, "prowlarr");
    EXPECT_EQ(secrets->get(*rows()[0].credentialRef), " pkey ");
}

TEST_F(SettingsPanes, TheEditSheetsChangeOnlyTheirColumns) {
    pellora::test::TorznabServer torznab("<tv-search available='yes'/>");
    const core::Indexer plain = store(torznabRow("Plain", torznab.url()));
    core::Indexer jackett = torznabRow("Jackett", *base::Url::parse("http://127.0.0.1:9117/api"));
    jackett.implementation = "jackett";
    jackett.enabled = false;
    store(jackett);
    // The former key, which the sheet has to load and which saving must replace.
    secrets->set("old", *jackett.credentialRef);
    auto indexers = pane();

    // Searches record outcomes while the sheets are open.
    indexers->configure(id(plain));
    auto* solver = indexers->solverSheet();
    ASSERT_NE(solver, nullptr);
    EXPECT_EQ(solver->address(), "");
    // Raises the failure count in the records behind the open sheet. If saving wrote back the
    // whole row the sheet was opened with, the count would return to 0; the check after the save
    // expects 1.
    runOnMain(services->indexerRecords()->recordSearchOutcome(plain.id, false, 5, 60, base::currentDate()));
    // A solver address with a fragment can't be saved.
    solver->setAddress("http://127.0.0.1:8191#x");
    EXPECT_FALSE(solver->canSave());
    // The outer spaces are trimmed, but the spelling stays: the capital HTTP is stored as typed.
    solver->setAddress(" HTTP://127.0.0.1:8191 ");
    solver->save();
    ASSERT_TRUE(waitFor([&] { return indexers->solverSheet() == nullptr; }));
    EXPECT_EQ(stored(plain.id)->flareSolverrURL, "HTTP://127.0.0.1:8191");
    EXPECT_EQ(stored(plain.id)->failureCount, 1);

    indexers->configure(id(jackett));
    auto* remote = indexers->remoteSheet();
    ASSERT_NE(remote, nullptr);
    // The stored key arrives in the sheet after it opens. Waiting for it makes sure that the later
    // "new" replaces a loaded key.
    ASSERT_TRUE(waitFor([&] { return remote->apiKey() == u"old"; }));
    EXPECT_EQ(remote->addressLabel(), "Jackett Torznab URL");
    runOnMain(services->indexerRecords()->recordSearchOutcome(jackett.id, false, 5, 60, base::currentDate()));
    remote->setAddress(QString::fromStdString(torznab.url().toString()));
    remote->setApiKey("new");
    remote->test();
    ASSERT_TRUE(waitFor([&] { return !remote->isTesting(); }));
    EXPECT_TRUE(remote->result()->ok) << remote->result()->message;
    remote->save();
    ASSERT_TRUE(waitFor([&] { return indexers->remoteSheet() == nullptr; }));
    const core::Indexer saved = *stored(jackett.id);
    // Saving the connection also switches the row on, which was off when the sheet was opened.
    EXPECT_TRUE(saved.enabled);
    EXPECT_EQ(saved.baseURL, torznab.url().toString());
    EXPECT_EQ(saved.failureCount, 1);
    EXPECT_EQ(secrets->get(*jackett.credentialRef), "new");
    EXPECT_EQ(rowValue(*indexers, jackett, "enabled"), "true");
}

TEST_F(SettingsPanes, ARefusedConnectionSavePutsTheFormerKeyBack) {
    core::Indexer jackett = torznabRow("Jackett", *base::Url::parse("http://127.0.0.1:9117/api"));
    jackett.implementation = "jackett";
    store(jackett);
    secrets->set("old", *jackett.credentialRef);
    // Takes the name that the sheet's row is given below.
    store(torznabRow("Other", *base::Url::parse("http://127.0.0.1:9118/api")));
    // The stored row is gone meanwhile and its name is taken: the write is refused.
    runOnMain(services->indexerRecords()->remove(jackett.id));
    // Changes the local copy alone. With its record removed, the save would have to insert a row,
    // and the name clashes with the one stored above.
    jackett.name = "Other";
    // Built without a pane, because a pane would no longer list the removed row. The services must
    // be set before anything can be saved.
    app::EditRemoteIndexerSheetModel sheet(jackett, {});
    sheet.setServices(settings);
    sheet.setAddress("http://127.0.0.1:9117/api");
    sheet.setApiKey("new");
    sheet.save();
    ASSERT_TRUE(waitFor([&] { return !sheet.isSaving(); }));
    EXPECT_EQ(sheet.errorText(), "Couldn't save this connection. Check the URL and API key, then try again.");
    // The key and the row live in different stores, so no single transaction covers both. After a
    // refused row the account must hold the former key again and not the typed one.
    EXPECT_EQ(secrets->get(*jackett.credentialRef), "old");
}
