/*
 * Supplies a factory that keeps a copy of the executor and wraps a new libmpv engine in the
 * window's interface on each call.
 */
#include "app/player/PlayerEngine.hpp"

namespace pellora::app {

PlayerEngineFactory MPVPlayerEngine::factory(asio::any_io_executor executor) {
    return [executor](const player::MPVPlaybackEngine::Configuration& configuration) -> std::shared_ptr<PlayerEngine> {
        return std::make_shared<MPVPlayerEngine>(player::MPVPlaybackEngine::create(executor, configuration));
    };
}

}  // namespace pellora::app
