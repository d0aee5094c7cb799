#pragma once
// Which pieces of a torrent in the torrent session are held, for the growing-file source over one
// of its files: the pieces on disk now, every piece finished from now on, and the server's
// look-ahead turned into a playhead report (the start of the file's part of the first piece asked
// for) to an optional observer. Immutable; any thread. A snapshot the session cannot give holds no
// piece; each stream of finished pieces has its own reading task on the given executor, which ends
// when its consumer stops, the torrent is removed or the session's events end.

#include <cstdint>
#include <memory>

#include <asio/any_io_executor.hpp>

#include "core/streaming/PieceAvailabilityProvider.hpp"
#include "core/streaming/PieceMap.hpp"
#include "engine/stream/PlayheadObserver.hpp"
#include "torrent/TorrentID.hpp"
#include "torrent/TorrentIndex.hpp"

namespace pellora::torrent {
class TorrentSession;
}

namespace pellora::engine {

class TorrentPieceAvailability final : public core::PieceAvailabilityProvider {
public:
    TorrentPieceAvailability(asio::any_io_executor executor, std::shared_ptr<torrent::TorrentSession> session,
                             torrent::TorrentID torrent, torrent::FileIndex fileIndex, core::PieceMap pieceMap,
                             std::shared_ptr<PlayheadObserver> observer);

    const torrent::TorrentID& torrent() const noexcept { return m_torrent; }
    torrent::FileIndex fileIndex() const noexcept { return m_fileIndex; }
    const core::PieceMap& pieceMap() const noexcept { return m_pieceMap; }

    asio::awaitable<core::PieceAvailability> snapshot() override;
    // Subscribes to the session's events at once; unbounded.
    base::AsyncQueue<torrent::PieceIndex> completedPieces() override;
    // Returns once the observer has taken the report; nothing without an observer or for no pieces.
    asio::awaitable<void> prioritize(core::PieceRange pieces) override;

private:
    asio::any_io_executor m_executor;
    std::shared_ptr<torrent::TorrentSession> m_session;
    torrent::TorrentID m_torrent;
    torrent::FileIndex m_fileIndex;
    core::PieceMap m_pieceMap;
    std::shared_ptr<PlayheadObserver> m_observer;
};

}  // namespace pellora::engine
