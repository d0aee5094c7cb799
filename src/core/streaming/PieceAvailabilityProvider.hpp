#pragma once
// How a torrent tells a growing-file byte source which of its pieces are held: a snapshot now, a
// stream of the pieces finished from then on, and a hint that some pieces are wanted soon.
// Awaitables resume on the caller's executor.

#include <asio/awaitable.hpp>

#include "base/TorrentIndex.hpp"
#include "base/async/AsyncQueue.hpp"
#include "core/streaming/PieceAvailability.hpp"
#include "core/streaming/PieceRange.hpp"

namespace pellora::core {

class PieceAvailabilityProvider {
public:
    virtual ~PieceAvailabilityProvider() = default;

    // The pieces of the whole torrent held now.
    virtual asio::awaitable<PieceAvailability> snapshot() = 0;
    // One index each time a piece is finished; ends when nothing more will be reported.
    virtual base::AsyncQueue<base::PieceIndex> completedPieces() = 0;
    // The pieces will be read soon. Does nothing by default.
    virtual asio::awaitable<void> prioritize(PieceRange pieces);
};

}  // namespace pellora::core
