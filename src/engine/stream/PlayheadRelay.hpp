#pragma once
// Carries the positions at which a torrent-backed stream is read into its stream session
// controller: each registered file's byte source reports through a relay, and the controller's
// playhead stream keeps only the newest update. Callable from any thread; never waits.

#include <cstdint>

#include <asio/awaitable.hpp>

#include "base/async/AsyncQueue.hpp"
#include "engine/stream/PlayheadObserver.hpp"
#include "torrent/TorrentIndex.hpp"

namespace pellora::engine {

struct PlayheadUpdate {
    torrent::FileIndex fileIndex;
    std::int64_t offset = 0;

    friend bool operator==(const PlayheadUpdate&, const PlayheadUpdate&) = default;
};

class PlayheadRelay final : public PlayheadObserver {
public:
    explicit PlayheadRelay(base::AsyncQueue<PlayheadUpdate>::Producer continuation)
        : m_continuation(std::move(continuation)) {}

    asio::awaitable<void> playheadMoved(torrent::FileIndex file, std::int64_t offset) override {
        m_continuation.push(PlayheadUpdate{file, offset});
        co_return;
    }

private:
    base::AsyncQueue<PlayheadUpdate>::Producer m_continuation;
};

}  // namespace pellora::engine
