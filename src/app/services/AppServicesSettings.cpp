// The settings operations on keys and indexers, and the connection tests of the settings window.
#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <utility>

#include "app/catalogue/CatalogueRules.hpp"
#include "app/services/AppServices.hpp"
#include "app/services/ServiceConfigurations.hpp"
#include "base/Files.hpp"
#include "base/SecretRedactor.hpp"
#include "base/async/Offload.hpp"
#include "base/async/WorkerPool.hpp"
#include "base/text/Text.hpp"
#include "core/indexers/IndexerError.hpp"
#include "core/metadata/MetadataError.hpp"
#include "core/metadata/URLSessionMetadataTransport.hpp"
#include "core/records/BuiltInProvider.hpp"
#include "core/records/Indexer.hpp"
#include "core/records/IndexerQuerySecrets.hpp"
#include "core/records/SecretStore.hpp"
#include "core/records/SqlIndexerRepository.hpp"
#include "core/search/FlareSolverrIndexerTransport.hpp"
#include "core/search/IndexerClient.hpp"
#include "core/search/IndexerClock.hpp"
#include "core/search/URLSessionIndexerTransport.hpp"
#include "core/tmdb/TMDBClient.hpp"

namespace pellora::app {

namespace {

// Where the throw-away clients of the connection tests run: away from the main thread, shared by
// every test of the process.
asio::any_io_executor connectionTestExecutor() {
    static base::WorkerPool pool("pellora.conntest", 1);
    return pool.executor();
}

// A number in [0, 1) from 53 random bits.
double uniformRandom() {
    thread_local std::mt19937_64 generator{std::random_device{}()};
    return static_cast<double>(generator() >> 11) * 0x1.0p-53;
}

std::string milliseconds(double latencySeconds) {
    return std::to_string(AppServices::latencyMilliseconds(latencySeconds));
}

// What a failed indexer test says: the error's sentence and its details, the key never shown.
std::string indexerFailure(const core::IndexerError& error, const std::string& apiKey) {
    return base::SecretRedactor::redact(error.userMessage() + " Details: " + error.technicalDetail(), {apiKey});
}

struct TestRun {
    std::optional<core::IndexerTestResult> result;
    std::optional<std::string> indexerError;  // the sentence of an IndexerError
};

// One test request through a fresh client that holds only the typed key.
asio::awaitable<TestRun> runIndexerTest(core::IndexerDefinition definition, std::optional<std::string> key,
                                        bool prowlarr) {
    std::map<std::string, std::string> secrets;
    if (key) secrets.emplace(definition.apiKeyAccount(), *key);
    auto client = core::IndexerClient::create(
        connectionTestExecutor(), definition, std::make_shared<core::InMemorySecretStore>(std::move(secrets)),
        std::make_shared<core::FlareSolverrIndexerTransport>(
            std::make_shared<core::URLSessionIndexerTransport>("Pellora")),
        std::make_shared<core::SystemIndexerClock>(), ServiceConfigurations::testClient(prowlarr), uniformRandom);
    TestRun run;
    try {
        run.result = co_await client->test();
    } catch (const core::IndexerError& error) {
        run.indexerError = indexerFailure(error, key.value_or(std::string()));
    } catch (...) {
    }
    co_return run;
}

core::IndexerDefinition plainDefinition(std::string name, std::string implementation, const base::Url& address) {
    return core::IndexerDefinition(base::Uuid::random(), std::move(name), address, std::move(implementation), "/api",
                                   std::nullopt, true, 25, {}, 0, core::IndexerRateLimit::defaultLimit(), {});
}

}  // namespace

asio::awaitable<void> AppServices::onSecretsThread(std::function<void(core::SecretStore&)> work) {
    const asio::any_io_executor executor = m_pool->get_executor();
    auto run = [secrets = m_secrets, work = std::move(work)] { work(*secrets); };
    co_await base::runOffloaded(executor, std::move(run));
}

asio::awaitable<void> AppServices::saveMetadataKey(std::string key) {
    const auto self = shared_from_this();
    const std::string trimmed(base::trimWhitespaceAndNewlines(key));
    // The secrets file is rewritten and synced on every change: never on the main thread.
    auto store = [trimmed](core::SecretStore& secrets) {
        if (trimmed.empty()) {
            secrets.remove(core::kMetadataCredentialAccount);
        } else {
            secrets.set(trimmed, core::kMetadataCredentialAccount);
        }
    };
    co_await onSecretsThread(std::move(store));
    m_tmdbClient.reset();
    setHasMetadataKey(!trimmed.empty());
    catalogueCache.reset();
}

namespace {

// Puts an account back as it was before a refused write.
void restoreSecret(core::SecretStore& secrets, const std::string& account, const std::optional<std::string>& before) {
    try {
        if (before) {
            secrets.set(*before, account);
        } else {
            secrets.remove(account);
        }
    } catch (...) {
        // The store refuses: nothing more can be put back.
    }
}

}  // namespace

asio::awaitable<void> AppServices::addIndexer(core::Indexer row, base::Url baseURL, std::string apiKey) {
    const auto self = shared_from_this();
    if (base::trimWhitespaceAndNewlines(apiKey).empty()) {
        throw core::IndexerError::invalidConfiguration("Enter the service's API key.");
    }
    row.baseURL = baseURL.toString();
    row.enabled = true;
    co_await storeIndexerWithKey(std::move(row), std::move(apiKey), true);
}

asio::awaitable<void> AppServices::addNewIndexer(core::Indexer row, std::string apiKey) {
    const auto self = shared_from_this();
    co_await storeIndexerWithKey(std::move(row), std::move(apiKey), false);
}

asio::awaitable<void> AppServices::storeIndexerWithKey(core::Indexer row, std::string apiKey,
                                                       bool keepsRuntimeColumns) {
    const auto self = shared_from_this();
    if (!row.credentialRef || row.credentialRef->empty()) {
        throw core::IndexerError::invalidConfiguration("This source has no credential account.");
    }
    const std::string account = *row.credentialRef;
    auto before = std::make_shared<std::optional<std::string>>();
    auto store = [apiKey, account, before](core::SecretStore& secrets) {
        *before = secrets.get(account);
        secrets.set(apiKey, account);
    };
    co_await onSecretsThread(std::move(store));
    std::exception_ptr refused;
    try {
        // Only the columns this edit owns: the failure count, back-off and last success that
        // searches wrote since the row was read stay as stored.
        bool updated = false;
        if (keepsRuntimeColumns) updated = co_await m_indexerRecords->updateAddress(row.id, row.baseURL, true);
        if (!updated) co_await m_indexerRecords->upsert(std::move(row));
    } catch (...) {
        refused = std::current_exception();
    }
    if (refused) {
        auto putBack = [account, before](core::SecretStore& secrets) { restoreSecret(secrets, account, *before); };
        try {
            co_await onSecretsThread(std::move(putBack));
        } catch (...) {
        }
        std::rethrow_exception(refused);
    }
    co_await refreshIndexers();
    try {
        TargetsProvider targets = automationTargetsProvider();
        co_await startAutomationIfNeeded(std::move(targets));
    } catch (...) {
    }
}

asio::awaitable<void> AppServices::setIndexerEnabled(base::Uuid id, bool enabled) {
    const auto self = shared_from_this();
    try {
        co_await m_indexerRecords->setEnabled(id, enabled);
    } catch (...) {
    }
    co_await refreshIndexers();
    if (!enabled) co_return;
    try {
        TargetsProvider targets = automationTargetsProvider();
        co_await startAutomationIfNeeded(std::move(targets));
    } catch (...) {
    }
}

asio::awaitable<void> AppServices::setFlareSolverrURL(std::optional<base::Url> url, core::Indexer row) {
    const auto self = shared_from_this();
    std::optional<std::string> address;
    if (url) address = url->toString();
    try {
        co_await m_indexerRecords->setFlareSolverrURL(row.id, std::move(address));
    } catch (...) {
    }
    co_await refreshIndexers();
}

asio::awaitable<void> AppServices::deleteIndexer(core::Indexer row) {
    const auto self = shared_from_this();
    try {
        co_await m_indexerRecords->remove(row.id);
    } catch (...) {
    }
    std::vector<std::string> accounts = core::IndexerQuerySecrets::accounts(row.id);
    if (row.credentialRef && !row.credentialRef->empty()) accounts.push_back(*row.credentialRef);
    auto forget = [accounts = std::move(accounts)](core::SecretStore& secrets) {
        for (const std::string& account : accounts) {
            try {
                if (secrets.get(account)) secrets.remove(account);
            } catch (...) {
            }
        }
    };
    try {
        co_await onSecretsThread(std::move(forget));
    } catch (...) {
    }
    co_await refreshIndexers();
}

asio::awaitable<AppServices::ConnectionResult> AppServices::testMetadataKey(std::string key) {
    const std::string trimmed(base::trimWhitespaceAndNewlines(key));
    auto client = core::TMDBClient::create(
        connectionTestExecutor(), ServiceConfigurations::metadataClient(
                                      trimmed, std::make_shared<core::URLSessionMetadataTransport>(), std::nullopt));
    ConnectionResult result;
    try {
        co_await client->configuration();
        result = {true, "Connected to TMDB. Your key works."};
    } catch (const core::MetadataError& error) {
        const std::string& sentence = error.userMessage();
        result = {false, sentence.empty() ? std::string("TMDB couldn't be reached.")
                                          : base::SecretRedactor::redact(sentence, {trimmed})};
    } catch (...) {
        result = {false, "TMDB couldn't be reached. Check your connection and try again."};
    }
    co_return result;
}

asio::awaitable<AppServices::ConnectionResult> AppServices::testIndexer(base::Url baseURL, std::string apiKey,
                                                                        std::optional<base::Url> flareSolverrURL) {
    std::optional<core::IndexerDefinition> definition =
        core::Indexer::torznab("Test", baseURL, 25, 1, flareSolverrURL, base::Uuid::random()).definition();
    if (!definition) definition = plainDefinition("Test", "torznab", baseURL);
    definition->rateLimit = core::IndexerRateLimit::unlimited();

    const TestRun run = co_await runIndexerTest(std::move(*definition), apiKey, false);
    if (run.result) {
        std::vector<std::string> modes;
        if (run.result->capabilities.supports(core::TorznabSearchFunction::tvSearch)) modes.emplace_back("TV");
        if (run.result->capabilities.supports(core::TorznabSearchFunction::movieSearch)) modes.emplace_back("movie");
        std::string capability = "plain text search";
        if (!modes.empty()) capability = (modes.size() == 2 ? modes[0] + " and " + modes[1] : modes[0]) + " search";
        co_return ConnectionResult{
            true, "Connected in " + milliseconds(run.result->latency) + " ms. Supports " + capability + "."};
    }
    co_return ConnectionResult{false, run.indexerError.value_or("The indexer couldn't be reached.")};
}

asio::awaitable<AppServices::ConnectionResult> AppServices::testProwlarr(base::Url baseURL, std::string apiKey) {
    core::IndexerDefinition definition = plainDefinition("Prowlarr", "prowlarr", baseURL);
    const TestRun run = co_await runIndexerTest(std::move(definition), apiKey, true);
    if (run.result) {
        co_return ConnectionResult{true, "Connected to Prowlarr in " + milliseconds(run.result->latency) +
                                             " ms. Found " + std::to_string(run.result->sampleReleaseCount) +
                                             " sample releases."};
    }
    co_return ConnectionResult{
        false, run.indexerError.value_or("Prowlarr couldn't be reached. Check the address and API key.")};
}

asio::awaitable<AppServices::ConnectionResult> AppServices::testBuiltInProvider(core::Indexer row, std::string apiKey) {
    const std::optional<core::IndexerDefinition> definition = row.definition();
    if (!definition || !core::builtInProvider(definition->implementation)) {
        co_return ConnectionResult{false, "This isn't a built-in provider Pellora recognizes."};
    }
    std::optional<std::string> key;
    if (!apiKey.empty()) key = apiKey;
    const TestRun run = co_await runIndexerTest(*definition, key, false);
    if (run.result) {
        co_return ConnectionResult{true, "Connected in " + milliseconds(run.result->latency) + " ms. Found " +
                                             std::to_string(run.result->sampleReleaseCount) + " sample releases."};
    }
    co_return ConnectionResult{false, run.indexerError.value_or("Pellora couldn't reach this provider.")};
}

std::string AppServices::presetDescription(const core::QualityProfileConfig& profile) {
    return app::presetDescription(profile);
}

std::int64_t AppServices::latencyMilliseconds(double seconds) { return std::llround(seconds * 1000.0); }

std::optional<std::int64_t> AppServices::availableCapacity(const std::filesystem::path& folder) {
    const auto bytes = base::availableSpace(folder);
    if (!bytes) return std::nullopt;
    return static_cast<std::int64_t>(std::min<std::uint64_t>(*bytes, std::numeric_limits<std::int64_t>::max()));
}

}  // namespace pellora::app
