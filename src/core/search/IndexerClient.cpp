#include "core/search/IndexerClient.hpp"

#include <algorithm>
#include <atomic>
#include <exception>
#include <random>

#include <asio/this_coro.hpp>

#include "base/async/Cancellation.hpp"
#include "base/async/Offload.hpp"
#include "base/text/Text.hpp"
#include "core/indexers/BuiltInProviderResults.hpp"
#include "core/indexers/BuiltInProviderSearch.hpp"
#include "core/indexers/IndexerError.hpp"
#include "core/indexers/ProwlarrResultParser.hpp"
#include "core/indexers/TorznabEndpoint.hpp"
#include "core/indexers/TorznabResultParser.hpp"
#include "core/records/IndexerQuerySecrets.hpp"
#include "core/records/SecretStore.hpp"
#include "core/search/ProwlarrIndexerList.hpp"

namespace pellora::core {

namespace {

constexpr std::string_view kProwlarr = "prowlarr";
constexpr std::string_view kTorlock = "torlock";

std::vector<std::string> secretsOf(const std::optional<std::string>& apiKey) {
    if (apiKey && !apiKey->empty()) return {*apiKey};
    return {};
}

TorznabCapabilities fixedCapabilities(std::string title, std::initializer_list<std::string_view> modes) {
    TorznabCapabilities capabilities;
    capabilities.serverTitle = std::move(title);
    for (std::string_view mode : modes) {
        capabilities.searchModes.emplace(std::string(mode),
                                         TorznabSearchMode{.available = true, .supportedParams = {"q"}});
    }
    return capabilities;
}

double uniformRandom() {
    thread_local std::mt19937_64 engine{std::random_device{}()};
    return std::uniform_real_distribution<double>(0.0, 1.0)(engine);
}

}  // namespace

std::int64_t applyMinimumSeeders(std::vector<IndexerRelease>& releases, std::int64_t minimumSeeders) {
    if (minimumSeeders < 1) return 0;
    const auto removed = std::erase_if(releases, [minimumSeeders](const IndexerRelease& release) {
        return release.seeders && *release.seeders < minimumSeeders;
    });
    return static_cast<std::int64_t>(removed);
}

TorznabCapabilities torlockCapabilities() { return fixedCapabilities("TorLock", {"search"}); }

TorznabCapabilities prowlarrCapabilities() {
    return fixedCapabilities("Prowlarr", {"search", "tv-search", "movie-search"});
}

TorznabCapabilities builtInProviderCapabilities(BuiltInProvider provider) {
    return fixedCapabilities(std::string(name(provider)), {"search"});
}

std::shared_ptr<IndexerClient> IndexerClient::create(const asio::any_io_executor& executor,
                                                     IndexerDefinition definition, std::shared_ptr<SecretStore> secrets,
                                                     std::shared_ptr<IndexerTransport> transport,
                                                     std::shared_ptr<IndexerClock> clock,
                                                     IndexerClientConfiguration configuration, RandomSource random) {
    return std::shared_ptr<IndexerClient>(new IndexerClient(executor, std::move(definition), std::move(secrets),
                                                            std::move(transport), std::move(clock),
                                                            std::move(configuration), std::move(random)));
}

IndexerClient::IndexerClient(const asio::any_io_executor& executor, IndexerDefinition definition,
                             std::shared_ptr<SecretStore> secrets, std::shared_ptr<IndexerTransport> transport,
                             std::shared_ptr<IndexerClock> clock, IndexerClientConfiguration configuration,
                             RandomSource random)
    : Service(executor),
      m_definition(std::move(definition)),
      m_secrets(std::move(secrets)),
      m_transport(std::move(transport)),
      m_clock(std::move(clock)),
      m_configuration(std::move(configuration)),
      m_random(random ? std::move(random) : RandomSource(&uniformRandom)),
      m_bucket(TokenBucket::full(m_definition.rateLimit, m_clock->now())) {}

IndexerDefinition IndexerClient::definition() const {
    std::lock_guard lock(m_definitionMutex);
    return m_definition;
}

asio::awaitable<void> IndexerClient::update(IndexerDefinition definition) {
    auto work = [this, &definition] { applyUpdate(definition); };
    co_await callOnStrand(work);
}

asio::awaitable<TorznabCapabilities> IndexerClient::capabilities(bool forceRefresh) {
    return runOnStrand(capabilitiesOnStrand(forceRefresh));
}

asio::awaitable<IndexerSearchResponse> IndexerClient::search(TorznabQuery query) {
    return runOnStrand(searchOnStrand(std::move(query)));
}

asio::awaitable<IndexerTestResult> IndexerClient::test() { return runOnStrand(testOnStrand()); }

void IndexerClient::applyUpdate(const IndexerDefinition& next) {
    const IndexerDefinition current = definition();
    if (next.rateLimit != current.rateLimit) m_bucket = TokenBucket::full(next.rateLimit, m_clock->now());
    if (next.baseURL != current.baseURL || next.apiPath != current.apiPath || next.id != current.id ||
        next.implementation != current.implementation) {
        invalidateCapabilities();
    }
    std::lock_guard lock(m_definitionMutex);
    m_definition = next;
}

void IndexerClient::invalidateCapabilities() {
    m_cachedCaps.reset();
    if (m_capsTask.valid()) m_capsTask.cancel();
    m_capsTask = {};
    ++m_capsGeneration;
}

std::optional<std::string> IndexerClient::readIndexerAPIKey() const {
    const std::string account = indexerAPIKeyAccount(definition().id);
    try {
        return m_secrets->get(account);
    } catch (...) {
        throw IndexerError::invalidConfiguration("The API key couldn't be read.");
    }
}

asio::awaitable<IndexerClient::TorznabAddress> IndexerClient::torznabAddress(IndexerDefinition definition,
                                                                             std::string function,
                                                                             std::vector<TorznabParameter> parameters,
                                                                             std::optional<std::string> apiKey) const {
    const base::Url url = TorznabEndpoint::url(definition, function, parameters, apiKey);
    std::optional<IndexerQuerySecrets::Restored> restored;
    try {
        const IndexerQuerySecrets querySecrets(m_secrets);
        restored = co_await querySecrets.restore(definition.id, url);
    } catch (const IndexerError&) {
        throw;
    } catch (...) {
        restored.reset();
    }
    if (!restored) throw IndexerError::invalidConfiguration("The indexer's saved credentials couldn't be read.");
    TorznabAddress address{std::move(restored->url), secretsOf(apiKey)};
    for (std::string& secret : restored->secrets) address.secrets.push_back(std::move(secret));
    co_return address;
}

asio::awaitable<TorznabCapabilities> IndexerClient::capabilitiesOnStrand(bool forceRefresh) {
    if (!forceRefresh) {
        if (m_cachedCaps && m_clock->now() - m_cachedCaps->fetchedAt < m_configuration.capsTTL) {
            co_return m_cachedCaps->capabilities;
        }
        if (m_capsTask.valid()) {
            // Someone else started the fetch: leaving early must not cancel it for them.
            const auto waiter = m_capsTask.waiter();
            co_return co_await waiter.value();
        }
    }
    const std::uint64_t generation = ++m_capsGeneration;
    // Started off the strand and run on it, so the fetch never runs inline here; it keeps the
    // client alive until it ends.
    m_capsTask = base::SharedTask<TorznabCapabilities>(strand().get_inner_executor(), runOnStrand(fetchCapabilities()));
    auto wait = m_capsTask.value();
    std::exception_ptr failure;
    std::optional<TorznabCapabilities> value;
    try {
        value = co_await std::move(wait);
    } catch (...) {
        failure = std::current_exception();
    }
    if (m_capsGeneration == generation) m_capsTask = {};
    if (failure) std::rethrow_exception(failure);
    co_return std::move(*value);
}

asio::awaitable<TorznabCapabilities> IndexerClient::fetchCapabilities() {
    const std::optional<std::string> apiKey = readIndexerAPIKey();
    std::vector<std::string> secrets = secretsOf(apiKey);
    try {
        const IndexerDefinition current = definition();
        TorznabCapabilities capabilities;
        if (current.implementation == kTorlock) {
            capabilities = torlockCapabilities();
        } else if (current.implementation == kProwlarr) {
            if (!apiKey || apiKey->empty()) throw IndexerError::invalidConfiguration("Enter the Prowlarr API key.");
            const base::Url url = prowlarrAPIURL(current.baseURL, "indexer", {});
            const Fetched fetched = co_await performIndexerRequest(url, apiKey);
            parseProwlarrIndexerList(fetched.body);
            capabilities = prowlarrCapabilities();
        } else {
            const TorznabAddress address = co_await torznabAddress(current, "caps", {}, apiKey);
            secrets = address.secrets;
            const Fetched fetched = co_await performIndexerRequest(address.url, apiKey);
            capabilities = TorznabCapabilities::parse(fetched.body);
        }
        m_cachedCaps = CachedCapabilities{capabilities, m_clock->now()};
        co_return capabilities;
    } catch (const IndexerError& error) {
        throw error.redacted(secrets);
    }
}

asio::awaitable<IndexerSearchResponse> IndexerClient::searchOnStrand(TorznabQuery query) {
    const std::string implementation = definition().implementation;
    if (implementation == kProwlarr) co_return co_await prowlarrSearch(std::move(query));
    if (const auto provider = builtInProvider(implementation)) {
        co_return co_await builtInProviderSearch(*provider, std::move(query));
    }
    const TorznabCapabilities capabilities = co_await capabilitiesOnStrand(false);
    TorznabRequestPlan plan =
        TorznabQueryBuilder::plan(query, definition(), capabilities, m_configuration.defaultLimit);
    std::optional<std::string> apiKey = readIndexerAPIKey();
    co_return co_await torznabSearch(std::move(plan), std::move(apiKey));
}

asio::awaitable<IndexerSearchResponse> IndexerClient::torznabSearch(TorznabRequestPlan plan,
                                                                    std::optional<std::string> apiKey) {
    std::vector<std::string> secrets = secretsOf(apiKey);
    try {
        const TorznabAddress address =
            co_await torznabAddress(definition(), std::string(tParameter(plan.function)), plan.parameters, apiKey);
        secrets = address.secrets;
        Fetched fetched = co_await performIndexerRequest(address.url, apiKey);
        const IndexerDefinition current = definition();
        // Read off the strand, where the search's time-out (a cancellation) can stop a long answer
        // part-way instead of waiting for all of it.
        auto read = [body = std::move(fetched.body), id = current.id, name = current.name](
                        const std::atomic<bool>& stop) { return TorznabResultParser::parse(body, id, name, &stop); };
        TorznabParsedFeed feed = co_await base::runOffloadedStoppable(strand().get_inner_executor(), std::move(read));
        IndexerSearchResponse response;
        response.filteredBySeeders = applyMinimumSeeders(feed.releases, current.minimumSeeders);
        response.releases = std::move(feed.releases);
        response.totalAvailable = feed.total;
        response.offset = feed.offset;
        response.skippedItems = feed.skippedItems;
        response.isPartial = feed.isPartial;
        response.usedTextFallback = plan.usedTextFallback;
        response.latency = fetched.latency;
        co_return response;
    } catch (const IndexerError& error) {
        throw error.redacted(secrets);
    }
}

asio::awaitable<IndexerTestResult> IndexerClient::testOnStrand() {
    if (const auto provider = builtInProvider(definition().implementation)) {
        const IndexerSearchResponse response =
            co_await searchOnStrand(TorznabQuery::generic("ubuntu", std::nullopt, 1, std::nullopt));
        co_return IndexerTestResult{.latency = response.latency,
                                    .capabilities = builtInProviderCapabilities(*provider),
                                    .sampleReleaseCount = static_cast<std::int64_t>(response.releases.size())};
    }
    TorznabCapabilities capabilities = co_await capabilitiesOnStrand(true);
    const IndexerSearchResponse response =
        co_await searchOnStrand(TorznabQuery::generic(std::nullopt, std::nullopt, 1, std::nullopt));
    co_return IndexerTestResult{.latency = response.latency,
                                .capabilities = std::move(capabilities),
                                .sampleReleaseCount = static_cast<std::int64_t>(response.releases.size())};
}

asio::awaitable<IndexerSearchResponse> IndexerClient::builtInProviderSearch(BuiltInProvider provider,
                                                                            TorznabQuery query) {
    const double start = m_clock->now();
    const auto elapsed = [this, start] { return std::max(0.0, m_clock->now() - start); };
    const std::string_view text = query.text ? base::trimWhitespaceAndNewlines(*query.text) : std::string_view{};
    if (text.empty() && (provider != BuiltInProvider::eztv || !query.imdbID)) {
        IndexerSearchResponse empty;
        empty.latency = elapsed();
        co_return empty;
    }
    const base::Url url = builtInProviderSearchURL(provider, definition().baseURL, query);
    const std::optional<std::string> apiKey = readIndexerAPIKey();
    try {
        Fetched fetched = co_await performIndexerRequest(url, apiKey);
        const IndexerDefinition current = definition();
        // Read off the strand, where the search's time-out can stop a long answer part-way.
        auto read = [body = std::move(fetched.body), provider, id = current.id, name = current.name,
                     baseURL = current.baseURL, now = base::currentDate()](const std::atomic<bool>& stop) {
            return parseBuiltInProviderJSON(body, provider, id, name, baseURL, now, &stop);
        };
        auto reading = base::runOffloadedStoppable(strand().get_inner_executor(), std::move(read));
        IndexerSearchResponse response;
        response.releases = co_await std::move(reading);
        response.filteredBySeeders = applyMinimumSeeders(response.releases, current.minimumSeeders);
        response.latency = elapsed();
        co_return response;
    } catch (const IndexerError& error) {
        throw error.redacted(secretsOf(apiKey));
    }
}

}  // namespace pellora::core
