/*
 * Forwards searches to the shared coordinator and counts its enabled indexers, holding no other
 * state.
 */
#include "engine/play/CoordinatorSearcher.hpp"

#include <algorithm>
#include <utility>
#include <vector>

#include "core/search/IndexerSearchCoordinator.hpp"

namespace pellora::engine {

asio::awaitable<core::CoordinatedSearchResult> CoordinatorSearcher::search(core::TorznabQuery query) {
    // The local copy keeps the coordinator alive across the await, even if this searcher is
    // destroyed before the search ends.
    const std::shared_ptr<core::IndexerSearchCoordinator> coordinator = m_coordinator;
    co_return co_await coordinator->search(std::move(query), std::nullopt, std::nullopt);
}

asio::awaitable<std::int64_t> CoordinatorSearcher::enabledIndexerCount() {
    const std::shared_ptr<core::IndexerSearchCoordinator> coordinator = m_coordinator;
    const std::vector<core::IndexerDefinition> definitions = co_await coordinator->indexers();
    co_return std::count_if(definitions.begin(), definitions.end(), [](const auto& d) { return d.enabled; });
}

}  // namespace pellora::engine
