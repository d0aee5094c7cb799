/*
 * Checks what the settings screens ask of the application services: storing and clearing
 * credentials, adding, disabling and deleting indexers, testing connections, and reading presets
 * and disk space. Tests that change stored state build a container over an in-memory database and
 * a secret store they can inspect, then compare both after the call. The connection and value
 * tests call static functions and need no container. Where a live answer is required, a small
 * local Torznab server supplies it.
 */
#include <regex>
#include <string>

#include <gtest/gtest.h>

#include "app/services/AppServices.hpp"
#include "app/services/support/TorznabTestServer.hpp"
#include "base/SettingKeys.hpp"
#include "core/decisions/QualityProfilePresets.hpp"
#include "core/indexers/IndexerError.hpp"
#include "core/records/Indexer.hpp"
#include "core/records/SecretStore.hpp"
#include "core/records/SqlIndexerRepository.hpp"
#include "support/ServicesTestSupport.hpp"

using namespace pellora;
using app::AppServices;
using pellora::test::runOnMain;

namespace {

struct SettingsFixture {
    explicit SettingsFixture(bool fixtures = false) {
        services = AppServices::create(false, fixtures, core::AppDatabase::inMemory(), secrets);
    }
    core::Indexer row(std::string name = "Jackett") const {
        return core::Indexer::torznab(std::move(name), *base::Url::parse("http://127.0.0.1:9/api"), 25, 1, std::nullopt,
                                      base::Uuid::random());
    }
    // Turns a refused call into text that can be compared. A configuration error gives its own
    // text, other indexer errors their user message. An exception of another type is not caught
    // and fails the test.
    std::string errorOf(asio::awaitable<void> work) {
        try {
            runOnMain(std::move(work));
        } catch (const core::IndexerError& error) {
            return error.kind() == core::IndexerError::Kind::invalidConfiguration ? error.text() : error.userMessage();
        }
        return "no error";
    }

    pellora::test::ServicesSandbox sandbox;
    std::shared_ptr<core::InMemorySecretStore> secrets = std::make_shared<core::InMemorySecretStore>();
    std::shared_ptr<AppServices> services;
};

}  // namespace

TEST(SettingsKeys, SavingBlanksRemovesTheKeyEvenInFixtureMode) {
    SettingsFixture f(true);
    runOnMain(f.services->saveMetadataKey(" key \n"));
    EXPECT_EQ(f.secrets->get(core::kMetadataCredentialAccount), "key");
    EXPECT_TRUE(f.services->hasMetadataKey());
    // Puts an empty snapshot in the cache, so that the last check shows the save cleared it and
    // does not pass merely because nothing was cached.
    f.services->catalogueCache = AppServices::Cached<app::DiscoverSnapshot>{};
    runOnMain(f.services->saveMetadataKey("   "));
    EXPECT_FALSE(f.secrets->get(core::kMetadataCredentialAccount));
    EXPECT_FALSE(f.services->hasMetadataKey());
    EXPECT_FALSE(f.services->catalogueCache);
}

// The same text is saved twice on purpose. A cache that went by the stored text alone would return
// the old client, so the save itself has to drop it.
TEST(SettingsKeys, SavingAKeyDropsTheCachedClient) {
    SettingsFixture f;
    runOnMain(f.services->saveMetadataKey("first"));
    const auto first = f.services->tmdbClient();
    runOnMain(f.services->saveMetadataKey("first"));
    EXPECT_NE(f.services->tmdbClient(), first);
}

TEST(SettingsIndexers, AddingRefusesABlankKeyAndARowWithoutAnAccount) {
    SettingsFixture f;
    core::Indexer row = f.row();
    EXPECT_EQ(f.errorOf(f.services->addIndexer(row, *base::Url::parse("http://127.0.0.1:9/api"), " \n")),
              "Enter the service's API key.");
    core::Indexer unnamed = f.row();
    unnamed.credentialRef = "";
    EXPECT_EQ(f.errorOf(f.services->addIndexer(unnamed, *base::Url::parse("http://127.0.0.1:9/api"), "key")),
              "This source has no credential account.");
    // Both refusals must come before anything is written: no row, no secret for the first row's
    // account, and an unchanged count.
    EXPECT_TRUE(runOnMain(f.services->indexerRecords()->all()).empty());
    EXPECT_FALSE(f.secrets->get(*row.credentialRef));
    EXPECT_EQ(f.services->indexerCount(), 0);
}

// Unlike the metadata key, which is trimmed, this key keeps its outer spaces. The address passed
// in replaces the row's own, so "/api" becomes "/torznab/api", and a row handed over as disabled
// is stored as enabled.
TEST(SettingsIndexers, AddingStoresTheKeyAsTypedAndEnablesTheRow) {
    SettingsFixture f;
    core::Indexer row = f.row();
    row.enabled = false;
    const auto address = *base::Url::parse("http://127.0.0.1:9/torznab/api");
    runOnMain(f.services->addIndexer(row, address, " key with spaces "));
    EXPECT_EQ(f.secrets->get(*row.credentialRef), " key with spaces ");
    const auto rows = runOnMain(f.services->indexerRecords()->all());
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_TRUE(rows[0].enabled);
    EXPECT_EQ(rows[0].baseURL, "http://127.0.0.1:9/torznab/api");
    EXPECT_EQ(f.services->indexerCount(), 1);
}

// The row goes in through the repository because addIndexer would start the automation itself. The
// count then has to leave the disabled row out, with neither automation nor download manager
// built.
TEST(SettingsIndexers, DisablingReloadsButNeverStartsTheAutomation) {
    SettingsFixture f;
    const core::Indexer row = f.row();
    runOnMain(f.services->indexerRecords()->upsert(row));
    runOnMain(f.services->setIndexerEnabled(row.id, false));
    EXPECT_EQ(f.services->indexerCount(), 0);
    EXPECT_EQ(f.services->automation(), nullptr);
    EXPECT_EQ(f.services->downloads(), nullptr);
}

TEST(SettingsIndexers, DeletingRemovesTheRowAndItsKeyAndSolverChangesAreStored) {
    SettingsFixture f;
    const core::Indexer row = f.row();
    runOnMain(f.services->indexerRecords()->upsert(row));
    f.secrets->set("key", *row.credentialRef);
    runOnMain(f.services->setFlareSolverrURL(base::Url::parse("http://127.0.0.1:8191"), row));
    EXPECT_EQ(runOnMain(f.services->indexerRecords()->all()).at(0).flareSolverrURL, "http://127.0.0.1:8191");
    // The row passed here is the same unchanged copy as before, which has no solver address. The
    // stored row is what has to lose it.
    runOnMain(f.services->setFlareSolverrURL(std::nullopt, row));
    EXPECT_FALSE(runOnMain(f.services->indexerRecords()->all()).at(0).flareSolverrURL);

    runOnMain(f.services->deleteIndexer(row));
    EXPECT_TRUE(runOnMain(f.services->indexerRecords()->all()).empty());
    EXPECT_FALSE(f.secrets->get(*row.credentialRef));
    EXPECT_EQ(f.services->indexerCount(), 0);
}

TEST(ConnectionTests, ATorznabTestNamesTheSearchModesItFound) {
    pellora::test::ServicesSandbox sandbox;
    struct Case {
        std::string searching;
        std::string capability;
    };
    for (const Case& c : {Case{"<movie-search available='yes' supportedParams='q'/>", "movie search"},
                          Case{"<tv-search available='yes' supportedParams='q,season,ep'/><movie-search "
                               "available='yes' supportedParams='q'/>",
                               "TV and movie search"},
                          Case{"", "plain text search"}}) {
        pellora::test::TorznabServer server(c.searching);
        const auto result = runOnMain(AppServices::testIndexer(server.url(), "secret-key", std::nullopt));
        EXPECT_TRUE(result.ok) << result.message;
        // The elapsed time differs from run to run, so it is matched as digits. The match must
        // cover the whole message, so extra text around the capability fails too.
        EXPECT_TRUE(
            std::regex_match(result.message, std::regex("Connected in [0-9]+ ms\\. Supports " + c.capability + "\\.")))
            << result.message;
    }
}

// The message has to carry details of the failure. The key is looked for in the whole text,
// because an error that quotes the request could repeat it there.
TEST(ConnectionTests, AFailedTestExplainsItselfWithoutTheKey) {
    pellora::test::ServicesSandbox sandbox;
    pellora::test::TorznabServer server("", 401);
    const auto result = runOnMain(AppServices::testIndexer(server.url(), "secret-key", std::nullopt));
    EXPECT_FALSE(result.ok);
    EXPECT_NE(result.message.find(" Details: "), std::string::npos) << result.message;
    EXPECT_EQ(result.message.find("secret-key"), std::string::npos) << result.message;
}

TEST(ConnectionTests, ABuiltInProviderTestRefusesARowThatIsNoProvider) {
    pellora::test::ServicesSandbox sandbox;
    core::Indexer row = core::Indexer::torznab("Jackett", *base::Url::parse("http://127.0.0.1:9/api"), 25, 1,
                                               std::nullopt, base::Uuid::random());
    // A refusal comes back as a result with a message, not as an exception, so the caller can show
    // it like any other failed test.
    const auto result = runOnMain(AppServices::testBuiltInProvider(row, "key"));
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.message, "This isn't a built-in provider Pellora recognizes.");
}

// Takes seconds and gives whole milliseconds: 0.2504 is 250.4 and becomes 250, 0.2506 is 250.6 and
// becomes 251. The 0.5 ms case gives 1, where rounding half to even would give 0.
TEST(ConnectionTests, LatencyIsRoundedHalfAwayFromZero) {
    EXPECT_EQ(AppServices::latencyMilliseconds(0.2504), 250);
    EXPECT_EQ(AppServices::latencyMilliseconds(0.2506), 251);
    EXPECT_EQ(AppServices::latencyMilliseconds(0.0005), 1);
    EXPECT_EQ(AppServices::latencyMilliseconds(0.120), 120);
}

TEST(SettingsValues, PresetDescriptionsGoByTheExactName) {
    EXPECT_EQ(AppServices::presetDescription(core::QualityProfilePresets::balanced()),
              "720p to 1080p from web and disc sources. The sensible default.");
    // The contents are those of another preset and only the name is changed, which shows that the
    // text is chosen by name alone. A lower-case name finds no text.
    core::QualityProfileConfig own = core::QualityProfilePresets::remux();
    own.name = "Balanced";
    EXPECT_EQ(AppServices::presetDescription(own), "720p to 1080p from web and disc sources. The sensible default.");
    own.name = "balanced";
    EXPECT_EQ(AppServices::presetDescription(own), "");
    EXPECT_EQ(AppServices::presetDescription(core::QualityProfilePresets::remux()),
              "Untouched disc remuxes only. Very large files.");
}

// An unset preference, a name in the wrong case and an unknown name all fall back to Balanced.
// Setting "Remux" in between shows that a valid name is honoured.
TEST(SettingsValues, DefaultPresetGoesByTheExactName) {
    pellora::test::ServicesSandbox sandbox;
    EXPECT_EQ(AppServices::defaultQualityPreset().name, "Balanced");
    sandbox.preferences().set(base::SettingKeys::defaultQualityPreset, std::string("Remux"));
    EXPECT_EQ(AppServices::defaultQualityPreset().name, "Remux");
    sandbox.preferences().set(base::SettingKeys::defaultQualityPreset, std::string("remux"));
    EXPECT_EQ(AppServices::defaultQualityPreset().name, "Balanced");
    sandbox.preferences().set(base::SettingKeys::defaultQualityPreset, std::string("Unknown"));
    EXPECT_EQ(AppServices::defaultQualityPreset().name, "Balanced");
}

// Three path levels are missing, so the lookup has to climb until it reaches the sandbox root,
// which exists.
TEST(SettingsValues, CapacityOfAFolderNotMadeYetIsThatOfItsNearestParent) {
    pellora::test::ServicesSandbox sandbox;
    const auto parent = AppServices::availableCapacity(sandbox.root());
    ASSERT_TRUE(parent);
    const auto missing = AppServices::availableCapacity(sandbox.root() / "not" / "made" / "yet");
    ASSERT_TRUE(missing);
    // Another process may write meanwhile; the same volume answers within a margin.
    EXPECT_NEAR(static_cast<double>(*missing), static_cast<double>(*parent), 64.0 * 1048576);
}
