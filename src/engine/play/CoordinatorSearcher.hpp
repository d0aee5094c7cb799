#pragma once
// Searching through the indexer search coordinator: every enabled indexer, no id or tag filter.
// Calls hop onto the coordinator's strand; copies share the one coordinator.

#include <memory>

#include "engine/play/ReleaseSearching.hpp"

namespace pellora::core {
class IndexerSearchCoordinator;
}

namespace pellora::engine {

class CoordinatorSearcher final : public ReleaseSearching {
public:
    explicit CoordinatorSearcher(std::shared_ptr<core::IndexerSearchCoordinator> coordinator)
        : m_coordinator(std::move(coordinator)) {}

    const std::shared_ptr<core::IndexerSearchCoordinator>& coordinator() const noexcept { return m_coordinator; }

    asio::awaitable<core::CoordinatedSearchResult> search(core::TorznabQuery query) override;
    // How many registered indexers are switched on.
    asio::awaitable<std::int64_t> enabledIndexerCount() override;

private:
    std::shared_ptr<core::IndexerSearchCoordinator> m_coordinator;
};

}  // namespace pellora::engine
