/*
 * Forwards the player's calls to the stream session through free coroutines that take the
 * controller by value. An asio awaitable does not start until it is awaited, so the copy in the
 * coroutine's frame keeps the session alive even if the control is gone by then.
 */
#include "engine/play/PlayStream.hpp"

#include <utility>

namespace pellora::engine {
namespace {

// Each call holds the session for as long as it runs.
asio::awaitable<StreamHandle> advanceOn(std::shared_ptr<StreamControlling> controller, core::EpisodeRef episode) {
    co_return co_await controller->advance(episode);
}
asio::awaitable<void> durationOn(std::shared_ptr<StreamControlling> controller, double seconds) {
    co_await controller->setMediaDuration(seconds);
}
asio::awaitable<void> playheadOn(std::shared_ptr<StreamControlling> controller, std::int64_t offset) {
    co_await controller->playheadMoved(offset);
}
asio::awaitable<void> stopOn(std::shared_ptr<StreamControlling> controller, StopOptions options) {
    co_await controller->stop(options);
}

}  // namespace

// Not a coroutine itself: as a member coroutine it would keep only `this`, which could dangle once
// a temporary control is destroyed.
asio::awaitable<StreamHandle> PlayStreamControl::advance(core::EpisodeRef episode) const {
    return advanceOn(m_controller, episode);
}
asio::awaitable<void> PlayStreamControl::setMediaDuration(double seconds) const {
    return durationOn(m_controller, seconds);
}
asio::awaitable<void> PlayStreamControl::playheadMoved(std::int64_t offset) const {
    return playheadOn(m_controller, offset);
}
asio::awaitable<void> PlayStreamControl::stop(StopOptions options) const { return stopOn(m_controller, options); }

}  // namespace pellora::engine
