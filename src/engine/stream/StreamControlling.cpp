/*
 * Supplies the defaults of the two optional operations: attach fails once awaited, its co_await
 * making it a coroutine, and the time-out is ignored.
 */
#include "engine/stream/StreamControlling.hpp"

#include <asio/this_coro.hpp>

#include "engine/stream/StreamControllerError.hpp"

namespace pellora::engine {

asio::awaitable<StreamHandle> StreamControlling::attach(torrent::TorrentID, StreamStart) {
    co_await asio::this_coro::executor;
    throw StreamControllerError::notStarted();
}

asio::awaitable<void> StreamControlling::setMetadataTimeout(Duration) { co_return; }

}  // namespace pellora::engine
