/*
 * Answers which pieces of one torrent are held by asking the torrent session, and turns look-ahead
 * into playhead reports. A snapshot copies the session's bitfield into a set sized by the file's
 * piece map. Later pieces come from a spawned task that filters the session's events into a queue,
 * whose consumer ends the task by stopping. Look-ahead takes a separate path, straight to the
 * observer, and changes nothing held here.
 */
#include "engine/stream/TorrentPieceAvailability.hpp"

#include <algorithm>
#include <exception>
#include <utility>
#include <variant>

#include "base/async/Cancellation.hpp"
#include "base/async/Task.hpp"
#include "torrent/TorrentSession.hpp"

namespace pellora::engine {
namespace {

// Offers this torrent's finished pieces until it is removed or the session's events end.
asio::awaitable<void> forwardFinishedPieces(base::AsyncQueue<torrent::TorrentEvent> events,
                                            base::AsyncQueue<torrent::PieceIndex>::Producer pieces,
                                            torrent::TorrentID torrent) {
    while (std::optional<torrent::TorrentEvent> event = co_await events.next()) {
        if (const auto* finished = std::get_if<torrent::events::PieceFinished>(&*event)) {
            // The events cover the whole session, so pieces of other torrents are dropped here.
            if (finished->torrent == torrent) pieces.push(finished->piece);
        } else if (const auto* removed = std::get_if<torrent::events::Removed>(&*event)) {
            if (removed->torrent == torrent) break;
        }
    }
    // Reached by both ways out of the loop, so the consumer sees the end of the queue instead of
    // waiting for pieces that will not come.
    pieces.finish();
}

}  // namespace

TorrentPieceAvailability::TorrentPieceAvailability(asio::any_io_executor executor,
                                                   std::shared_ptr<torrent::TorrentSession> session,
                                                   torrent::TorrentID torrent, torrent::FileIndex fileIndex,
                                                   core::PieceMap pieceMap, std::shared_ptr<PlayheadObserver> observer)
    : m_executor(std::move(executor)),
      m_session(std::move(session)),
      m_torrent(std::move(torrent)),
      m_fileIndex(fileIndex),
      m_pieceMap(pieceMap),
      m_observer(std::move(observer)) {}

asio::awaitable<core::PieceAvailability> TorrentPieceAvailability::snapshot() {
    core::PieceAvailability availability(m_pieceMap.pieceCount());
    torrent::PieceBitfield held;
    try {
        asio::awaitable<torrent::PieceBitfield> asking = m_session->havePieces(m_torrent);
        held = co_await std::move(asking);
    } catch (...) {
        // A cancelled caller must not carry on with an empty answer as if the session had given
        // one; other failures do return the still empty set.
        if (base::isCancellation(std::current_exception())) throw;
        co_return availability;
    }
    // The two counts can differ: a map of 10 pieces with a bitfield of 8 gives 8, so neither is
    // indexed past its end.
    const std::int64_t shared = std::min<std::int64_t>(availability.pieceCount(), held.pieceCount());
    for (torrent::PieceIndex piece; piece.value < shared; ++piece.value) {
        if (held[piece]) availability.insert(piece);
    }
    co_return availability;
}

base::AsyncQueue<torrent::PieceIndex> TorrentPieceAvailability::completedPieces() {
    // Subscribed here and not inside the coroutine, whose body runs only once the task starts. A
    // caller that takes this queue before its snapshot therefore has no gap in which a finished
    // piece goes unseen.
    base::AsyncQueue<torrent::TorrentEvent> events = m_session->events();
    auto [pieces, producer] = base::AsyncQueue<torrent::PieceIndex>::create(base::Buffering::unbounded());
    asio::awaitable<void> forwarding = forwardFinishedPieces(std::move(events), producer, m_torrent);
    const base::Task<void> task = base::spawnTask(m_executor, std::move(forwarding));
    // A consumer that stops listening ends the task and, with it, the event subscription.
    producer.onTermination([task](base::Termination) { task.cancel(); });
    // The move is needed because a structured binding is not moved implicitly on return.
    return std::move(pieces);
}

asio::awaitable<void> TorrentPieceAvailability::prioritize(core::PieceRange pieces) {
    if (!m_observer || pieces.empty()) co_return;
    // Only the first piece counts. With 64-byte pieces and a file starting at torrent byte 100,
    // piece 2 starts at byte 128 and gives offset 28, while piece 1 starts before the file and
    // gives 0.
    const std::int64_t offset = m_pieceMap.fileByteRange(pieces.lowerBound).lowerBound;
    co_await m_observer->playheadMoved(m_fileIndex, offset);
}

}  // namespace pellora::engine
