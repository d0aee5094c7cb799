#include "engine/stream/StreamControlling.hpp"

#include <asio/this_coro.hpp>

#include "engine/stream/StreamControllerError.hpp"

namespace pellora::engine {

asio::awaitable<StreamHandle> StreamControlling::attach(torrent::TorrentID, StreamContent,
                                                        std::optional<core::EpisodeRef>, core::StreamMode,
                                                        std::vector<PeerEndpoint>, EpisodeCorrections,
                                                        std::optional<std::vector<core::EpisodeRef>>) {
    co_await asio::this_coro::executor;
    throw StreamControllerError::notStarted();
}

asio::awaitable<void> StreamControlling::setMetadataTimeout(Duration) { co_return; }

}  // namespace pellora::engine
