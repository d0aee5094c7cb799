#pragma once
// Where a reader of a torrent-backed stream now asks for data: the index of the file in the
// torrent's file list and a byte offset inside that file. Implementations are safe to call from
// any thread and never fail.

#include <cstdint>

#include <asio/awaitable.hpp>

#include "torrent/TorrentIndex.hpp"

namespace pellora::engine {

class PlayheadObserver {
public:
    virtual ~PlayheadObserver() = default;

    virtual asio::awaitable<void> playheadMoved(torrent::FileIndex file, std::int64_t offset) = 0;
};

}  // namespace pellora::engine
