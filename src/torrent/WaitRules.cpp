/*
 * Sorts single events into an answer, a failure or no decision, and keeps no state between calls.
 * The checks tied to a torrent first drop foreign events through `about`, then test the event's
 * type; a failure event throws with its own message.
 */
#include "torrent/WaitRules.hpp"

#include "torrent/TorrentError.hpp"

namespace pellora::torrent::waits {

namespace {

// An event for which `torrentOf` gives no id matches no torrent.
bool about(const TorrentEvent& event, const TorrentID& torrent) {
    const TorrentID* subject = torrentOf(event);
    return subject != nullptr && subject->hex() == torrent.hex();
}

}  // namespace

std::optional<int> listenPort(const TorrentEvent& event) {
    if (const auto* listening = std::get_if<events::Listening>(&event)) {
        // Another kind falls through to the empty result.
        if (listening->kind == ListenKind::tcp) return listening->port;
    } else if (const auto* failed = std::get_if<events::ListenFailed>(&event)) {
        if (failed->kind == ListenKind::tcp) throw TorrentError::libtorrent(failed->message);
    }
    return std::nullopt;
}

std::optional<bool> metadata(const TorrentEvent& event, const TorrentID& torrent) {
    if (!about(event, torrent)) return std::nullopt;
    // Only a signal: the result is true or empty, never false.
    if (std::holds_alternative<events::MetadataReceived>(event)) return true;
    if (const auto* failed = std::get_if<events::MetadataFailed>(&event))
        throw TorrentError::libtorrent(failed->message);
    return std::nullopt;
}

std::optional<std::vector<uint8_t>> pieceRead(const TorrentEvent& event, const TorrentID& torrent, PieceIndex piece) {
    if (!about(event, torrent)) return std::nullopt;
    // The piece must match too: when piece 5 is asked for, a read or failure of piece 6 gives
    // none.
    if (const auto* read = std::get_if<events::PieceRead>(&event); read && read->piece == piece) return read->data;
    if (const auto* failed = std::get_if<events::PieceReadFailed>(&event); failed && failed->piece == piece) {
        throw TorrentError::libtorrent(failed->message);
    }
    return std::nullopt;
}

std::optional<std::vector<uint8_t>> resumeData(const TorrentEvent& event, const TorrentID& torrent) {
    if (!about(event, torrent)) return std::nullopt;
    // Only the torrent is compared, so an answer to another request for it counts as well.
    if (const auto* data = std::get_if<events::ResumeData>(&event)) return data->data;
    if (const auto* failed = std::get_if<events::ResumeDataFailed>(&event))
        throw TorrentError::libtorrent(failed->message);
    return std::nullopt;
}

}  // namespace pellora::torrent::waits
