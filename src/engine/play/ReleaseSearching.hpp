#pragma once
// How the play pipeline (and the release automation) searches: one query over every enabled
// indexer, and how many indexers a search would use. Neither fails: indexers that fail show as
// failed outcomes inside the result. Implementations say where their operations run.

#include <cstdint>

#include <asio/awaitable.hpp>

#include "core/indexers/TorznabQuery.hpp"
#include "core/search/CoordinatedSearchResult.hpp"

namespace pellora::engine {

class ReleaseSearching {
public:
    virtual ~ReleaseSearching() = default;

    virtual asio::awaitable<core::CoordinatedSearchResult> search(core::TorznabQuery query) = 0;
    virtual asio::awaitable<std::int64_t> enabledIndexerCount() = 0;
};

}  // namespace pellora::engine
