/*
 * Checks how the application services build their parts on demand and when they keep them: the
 * metadata client, the download manager, the torrent session and the play pipeline. The fixture
 * replaces the session factory with one that returns a fake and notes how often and on which
 * thread it ran, so a test can tell a reused session from a new one. Identity is checked by
 * comparing shared pointers. The last tests cover the download folder preference and the fixed
 * session and streaming settings.
 */
#include <regex>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "app/services/AppServices.hpp"
#include "app/services/ServiceConfigurations.hpp"
#include "base/SettingKeys.hpp"
#include "base/Version.hpp"
#include "core/records/SecretStore.hpp"
#include "core/tmdb/TMDBClient.hpp"
#include "engine/downloads/DownloadManager.hpp"
#include "engine/stream/FixedBufferReadinessPolicy.hpp"
#include "support/FakeTorrentSession.hpp"
#include "support/ServicesTestSupport.hpp"

using namespace pellora;
using app::AppServices;
using pellora::test::runOnMain;

namespace {

// The factory writes into this object through a captured pointer, so the fixture must stay in
// place. The services are declared last and are therefore released first, while the counters, the
// session and the secrets still exist. The secret store is shared with the container, which lets a
// test change a credential after construction.
struct ServiceBuildersFixture {
    explicit ServiceBuildersFixture(bool fixtures = false) {
        AppServices::Seams seams;
        seams.makeSession = [this](const torrent::SessionConfiguration& configuration) {
            ++sessionsMade;
            madeOn = std::this_thread::get_id();
            lastConfiguration = configuration;
            return std::static_pointer_cast<torrent::TorrentSession>(session);
        };
        services = AppServices::create(false, fixtures, core::AppDatabase::inMemory(), secrets, std::move(seams));
    }

    pellora::test::ServicesSandbox sandbox;
    std::shared_ptr<core::InMemorySecretStore> secrets = std::make_shared<core::InMemorySecretStore>();
    std::shared_ptr<pellora::test::FakeTorrentSession> session = pellora::test::FakeTorrentSession::create();
    int sessionsMade = 0;
    std::thread::id madeOn;
    torrent::SessionConfiguration lastConfiguration;
    std::shared_ptr<AppServices> services;
};

// How the client sends its credential: "key" for the api_key query item, "token" for a bearer header.
std::string credentialForm(core::TMDBClient& client) {
    const core::MetadataHTTPRequest request = client.makeRequest({"configuration"}, {});
    for (const auto& [name, value] : request.headers) {
        if (name == "Authorization") return "token " + value.substr(std::string("Bearer ").size());
    }
    const std::string url = request.url.toString();
    const auto at = url.find("api_key=");
    // Skips the 8 characters of "api_key=" and takes the rest of the address, so the result is the
    // bare key only while that item comes last in the query.
    return at == std::string::npos ? std::string("none") : "key " + url.substr(at + 8);
}

}  // namespace

// The length that decides is the one after trimming. The third and fourth texts are both 43
// characters as stored, but trim to 40 and 41, so one becomes a key and the other a token.
TEST(ServiceBuilders, CredentialsUpToFortyCharactersAreAPIKeysLongerOnesReadTokens) {
    struct Case {
        std::string stored;
        std::string form;
    };
    const std::string forty(40, 'k');
    const std::string fortyOne(41, 't');
    for (const Case& c : {Case{forty, "key " + forty}, Case{fortyOne, "token " + fortyOne},
                          Case{"  " + forty + "\n", "key " + forty}, Case{" " + fortyOne + " ", "token " + fortyOne}}) {
        ServiceBuildersFixture f;
        f.secrets->set(c.stored, core::kMetadataCredentialAccount);
        const auto client = f.services->tmdbClient();
        ASSERT_NE(client, nullptr);
        EXPECT_EQ(credentialForm(*client), c.form) << "stored \"" << c.stored << "\"";
    }
}

TEST(ServiceBuilders, TheMetadataClientIsKeptUntilTheStoredTextChanges) {
    ServiceBuildersFixture f;
    EXPECT_EQ(f.services->tmdbClient(), nullptr);
    f.secrets->set("", core::kMetadataCredentialAccount);
    EXPECT_EQ(f.services->tmdbClient(), nullptr);

    f.secrets->set(" abc ", core::kMetadataCredentialAccount);
    const auto first = f.services->tmdbClient();
    EXPECT_EQ(f.services->tmdbClient(), first);
    EXPECT_EQ(credentialForm(*first), "key abc");
    // Same key once trimmed, but another stored text: the cache is keyed by the text as stored.
    f.secrets->set("abc", core::kMetadataCredentialAccount);
    // The first client is still held here, so a new one cannot reuse its address and the pointers
    // differ only if a client was really rebuilt.
    const auto second = f.services->tmdbClient();
    EXPECT_NE(second, first);
    EXPECT_EQ(f.services->tmdbClient(), second);
}

TEST(ServiceBuilders, FixtureModeHasOneClientWithoutAnyStoredKey) {
    ServiceBuildersFixture f(true);
    const auto client = f.services->tmdbClient();
    ASSERT_NE(client, nullptr);
    EXPECT_EQ(f.services->tmdbClient(), client);
    EXPECT_EQ(credentialForm(*client), "key offline-stub");
}

// A failed start must leave no manager behind, and a later call must be able to succeed. The
// session factory runs once over both attempts, so the session made for the failed start is used
// again.
TEST(ServiceBuilders, ADownloadManagerThatFailsToStartIsNotKept) {
    ServiceBuildersFixture f;
    f.session->failSettings(true);
    EXPECT_THROW(runOnMain(f.services->downloadManager()), torrent::TorrentError);
    EXPECT_EQ(f.services->downloads(), nullptr);

    f.session->failSettings(false);
    const auto manager = runOnMain(f.services->downloadManager());
    ASSERT_NE(manager, nullptr);
    EXPECT_EQ(f.services->downloads(), manager);
    EXPECT_EQ(runOnMain(f.services->downloadManager()), manager);
    EXPECT_EQ(f.sessionsMade, 1);
    EXPECT_TRUE(std::filesystem::is_directory(f.services->downloadFolderURL()));
}

// Both tasks are spawned before either is joined, so the second call can arrive while the first is
// still starting. Comparing with the kept manager as well catches a case where the callers agree
// on one that was not stored. The coroutine takes the container by value and so holds a reference
// while suspended.
TEST(ServiceBuilders, OverlappingCallsShareOneDownloadManager) {
    ServiceBuildersFixture f;
    auto both = [](std::shared_ptr<AppServices> services) -> asio::awaitable<bool> {
        auto first = base::spawnTask(ui::mainExecutor(), services->downloadManager());
        auto second = base::spawnTask(ui::mainExecutor(), services->downloadManager());
        const auto a = co_await first.join();
        const auto b = co_await second.join();
        co_return a == b&& a == services->downloads();
    };
    EXPECT_TRUE(runOnMain(both(f.services)));
}

// With no indexer row the call has to return before it builds the automation, the download manager
// or the session.
TEST(ServiceBuilders, WithoutAnEnabledIndexerTheAutomationBuildsNothing) {
    ServiceBuildersFixture f;
    runOnMain(f.services->startAutomationIfNeeded(f.services->automationTargetsProvider()));
    EXPECT_EQ(f.services->automation(), nullptr);
    EXPECT_EQ(f.services->downloads(), nullptr);
    EXPECT_EQ(f.sessionsMade, 0);
}

TEST(ServiceBuilders, ThePlayPipelineIsBuiltOnceOverTheOneSessionStartedOffTheMainThread) {
    ServiceBuildersFixture f;
    const auto pipeline = runOnMain(f.services->playPipeline());
    ASSERT_NE(pipeline, nullptr);
    EXPECT_EQ(runOnMain(f.services->playPipeline()), pipeline);
    EXPECT_EQ(runOnMain(f.services->torrentSession()), std::static_pointer_cast<torrent::TorrentSession>(f.session));
    EXPECT_EQ(f.sessionsMade, 1);
    // A default id stands for no thread, so this shows that the factory ran and recorded one. The
    // next check would otherwise pass without any session being made.
    EXPECT_NE(f.madeOn, std::thread::id());
    EXPECT_NE(f.madeOn, std::this_thread::get_id());
}

// An empty preference counts as unset. The folder is looked up at the time of the call, so the
// same container follows the change without being rebuilt, and the library root moves along with
// it.
TEST(ServiceBuilders, TheSaveFolderFollowsTheDownloadFolderPreference) {
    ServiceBuildersFixture f;
    EXPECT_TRUE(AppServices::usesDefaultDownloadFolder());
    EXPECT_EQ(f.services->downloadFolderURL(), f.sandbox.folders().defaultDownloadFolder());
    f.sandbox.preferences().set(base::SettingKeys::downloadFolder, std::string());
    EXPECT_TRUE(AppServices::usesDefaultDownloadFolder());
    EXPECT_EQ(AppServices::libraryRootURL(false), f.sandbox.folders().defaultDownloadFolder() / "Library");
    const auto chosen = f.sandbox.root() / "Chosen Folder";
    f.sandbox.preferences().set(base::SettingKeys::downloadFolder, chosen.string());
    EXPECT_FALSE(AppServices::usesDefaultDownloadFolder());
    EXPECT_EQ(f.services->downloadFolderURL(), chosen);
    EXPECT_EQ(AppServices::libraryRootURL(false), chosen / "Library");
}

TEST(ServiceConfigurationsTest, TheSessionsCarryTheUserAgentAndDemoStaysOnLoopback) {
    // The build's own version, never a placeholder.
    const std::string version(base::applicationVersion());
    EXPECT_TRUE(std::regex_match(version, std::regex(R"([0-9]+\.[0-9]+\.[0-9]+)"))) << version;
    const auto live = app::ServiceConfigurations::torrentSession(false);
    EXPECT_EQ(live.userAgent, "Pellora/" + version);
    EXPECT_FALSE(live.listenInterfaces);
    EXPECT_TRUE(live.enableDHT && live.enableLocalServiceDiscovery && live.enableUPnP && live.enableNATPMP);
    // The library's own disk threads, and every peer of an address shared by several.
    EXPECT_FALSE(live.orderedDiskIO);
    EXPECT_TRUE(live.allowMultipleConnectionsPerAddress);

    const auto demo = app::ServiceConfigurations::torrentSession(true);
    // Compares the whole configuration with the loopback one, the user agent being the single
    // field replaced. Any other setting that differs in demo mode fails the test.
    auto loopback = torrent::SessionConfiguration::loopbackOnly(torrent::EncryptionMode::preferred);
    loopback.userAgent = "Pellora/" + version;
    EXPECT_EQ(demo, loopback);
}

TEST(ServiceConfigurationsTest, StreamControllersGetTheApplicationsTuning) {
    const auto configuration = AppServices::streamControllerConfiguration("/downloads");
    EXPECT_EQ(configuration.savePath, "/downloads");
    // The window is 32 MiB (32 * 1048576) and the head 2 MiB; the policy below adds 4 MiB after
    // the head.
    EXPECT_EQ(configuration.planOptions.windowBytes, 33554432);
    EXPECT_EQ(configuration.planOptions.headBytes, 2097152);
    EXPECT_EQ(configuration.planOptions.streamOnlyLookahead, 1);
    // The configuration holds the policy through a base pointer. The cast gives null for another
    // policy type, so the assertion has to precede the reads.
    const auto* policy = dynamic_cast<const engine::FixedBufferReadinessPolicy*>(configuration.readinessPolicy.get());
    ASSERT_NE(policy, nullptr);
    EXPECT_EQ(policy->bytesAfterHead, 4194304);
    EXPECT_FALSE(policy->cushionSeconds);
    EXPECT_EQ(configuration.readyCushionSeconds, 15.0);
    EXPECT_TRUE(configuration.requirePlaybackCushion);
    EXPECT_EQ(configuration.metadataTimeout, std::chrono::seconds(60));
    EXPECT_EQ(configuration.minimumBufferingUpdateInterval, std::chrono::milliseconds(100));
}
