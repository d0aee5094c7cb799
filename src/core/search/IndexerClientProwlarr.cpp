// The indexer client's Prowlarr search: Prowlarr's list of indexers, one search per enabled torrent
// indexer with a bounded number running at once, and the merge of their answers.

#include <algorithm>
#include <atomic>
#include <exception>
#include <optional>
#include <variant>
#include <vector>

#include <asio/this_coro.hpp>

#include "base/async/Cancellation.hpp"
#include "base/async/Offload.hpp"
#include "base/async/TaskGroup.hpp"
#include "core/indexers/IndexerError.hpp"
#include "core/indexers/ProwlarrResultParser.hpp"
#include "core/search/IndexerClient.hpp"
#include "core/search/ProwlarrIndexerList.hpp"

namespace pellora::core {

struct IndexerClient::ProwlarrAttempt {
    // The releases of a successful search, or its failure.
    std::variant<std::vector<IndexerRelease>, IndexerError> result;
    // An answer that arrived but could not be read; it fails the whole search.
    std::optional<IndexerError> unreadable;
};

namespace {

IndexerError failedAttempt(const std::exception_ptr& thrown) {
    if (base::isCancellation(thrown)) return IndexerError::cancelled();
    try {
        std::rethrow_exception(thrown);
    } catch (const IndexerError& error) {
        return error;
    } catch (const std::exception& error) {
        return IndexerError::network(error.what());
    } catch (...) {
        return IndexerError::network("An unknown error ended the request.");
    }
}

}  // namespace

asio::awaitable<IndexerClient::ProwlarrAttempt> IndexerClient::prowlarrAttempt(std::shared_ptr<IndexerClient> self,
                                                                               TorznabQuery query,
                                                                               std::int64_t prowlarrID,
                                                                               std::vector<std::int64_t> categories,
                                                                               std::optional<std::string> apiKey) {
    std::exception_ptr thrown;
    try {
        const base::Url url = prowlarrAPIURL(self->definition().baseURL, "search",
                                             prowlarrSearchQueryItems(query, prowlarrID, categories));
        Fetched fetched = co_await self->performIndexerRequest(url, apiKey);
        // Read off the strand as soon as it arrives, where the cancellation that reaches this
        // attempt (the search's time-out) can stop a long answer part-way.
        auto read = [body = std::move(fetched.body), id = self->definition().id](const std::atomic<bool>& stop) {
            return ProwlarrResultParser::parse(body, id, &stop);
        };
        auto reading = base::runOffloadedStoppable(self->strand().get_inner_executor(), std::move(read));
        std::optional<IndexerError> unreadable;
        try {
            std::vector<IndexerRelease> releases = co_await std::move(reading);
            co_return ProwlarrAttempt{std::move(releases), std::nullopt};
        } catch (const IndexerError& error) {
            unreadable = error;
        }
        co_return ProwlarrAttempt{std::vector<IndexerRelease>{}, std::move(unreadable)};
    } catch (...) {
        thrown = std::current_exception();
    }
    co_return ProwlarrAttempt{failedAttempt(thrown), std::nullopt};
}

asio::awaitable<IndexerSearchResponse> IndexerClient::prowlarrSearch(TorznabQuery query) {
    const std::optional<std::string> apiKey = readIndexerAPIKey();
    if (!apiKey || apiKey->empty()) throw IndexerError::invalidConfiguration("Enter the Prowlarr API key.");
    try {
        const double start = m_clock->now();
        const base::Url listURL = prowlarrAPIURL(definition().baseURL, "indexer", {});
        const Fetched list = co_await performIndexerRequest(listURL, apiKey);
        std::vector<std::int64_t> kept;
        for (const ProwlarrIndexer& indexer : parseProwlarrIndexerList(list.body)) {
            if (indexer.enabled && !indexer.isUsenet) kept.push_back(indexer.id);
        }
        const std::vector<std::int64_t> categories = prowlarrSearchCategories(query);

        // From here a cancellation reaches the children, whose requests end as cancelled
        // attempts; the answers that arrived still make a result.
        co_await asio::this_coro::throw_if_cancelled(false);
        const auto concurrency =
            static_cast<std::size_t>(std::max<std::int64_t>(1, m_configuration.prowlarrConcurrency));
        // The children start off the strand and hop onto it, so none runs inline in `spawn`.
        base::TaskGroup<ProwlarrAttempt> group(strand().get_inner_executor(), concurrency);
        for (const std::int64_t id : kept) {
            group.spawn(runOnStrand(prowlarrAttempt(shared_from_this(), query, id, categories, apiKey)));
        }
        std::vector<ProwlarrAttempt> attempts;
        while (std::optional<ProwlarrAttempt> attempt = co_await group.next()) attempts.push_back(std::move(*attempt));

        const IndexerDefinition current = definition();
        std::size_t failures = 0;
        std::optional<IndexerError> firstFailure;
        std::vector<IndexerRelease> releases;
        for (ProwlarrAttempt& attempt : attempts) {
            if (const auto* failure = std::get_if<IndexerError>(&attempt.result)) {
                ++failures;
                if (!firstFailure) firstFailure = *failure;
                continue;
            }
            if (attempt.unreadable) throw *attempt.unreadable;
            auto& found = std::get<std::vector<IndexerRelease>>(attempt.result);
            std::move(found.begin(), found.end(), std::back_inserter(releases));
        }
        if (failures < attempts.size()) {
            IndexerSearchResponse response;
            response.filteredBySeeders = applyMinimumSeeders(releases, current.minimumSeeders);
            response.releases = std::move(releases);
            response.isPartial = failures > 0;
            response.latency = std::max(0.0, m_clock->now() - start);
            co_return response;
        }
        if (firstFailure) throw *firstFailure;
        throw IndexerError::network("Prowlarr search failed.");
    } catch (const IndexerError& error) {
        throw error.redacted({*apiKey});
    }
}

}  // namespace pellora::core
