/*
 * Turns C event records into variant values that own their text and bytes, so they can be queued
 * after the callback has returned. Conversion has two stages: listening kinds come first because
 * they are about no torrent, and the other kinds need a readable id before the second switch picks
 * the alternative. A record that fits neither stage gives none, not an error.
 */
#include "torrent/TorrentEvent.hpp"

#include "torrentshim/TorrentShim.h"

namespace pellora::torrent {

std::optional<ListenKind> listenKindFrom(int32_t raw) {
    if (raw < 0 || raw > 3) return std::nullopt;
    return static_cast<ListenKind>(raw);
}

std::optional<TorrentEvent> torrentEventFrom(const pl_event& event) {
    const std::string message = event.message != nullptr ? event.message : "";
    const ListenKind kind = listenKindFrom(event.listen_kind).value_or(ListenKind::other);
    // Called only by the cases that carry data, so other events copy nothing. The size test keeps
    // a zero or negative size out of the pointer arithmetic and gives an empty vector instead.
    auto bytes = [&] {
        if (event.data == nullptr || event.size <= 0) return std::vector<uint8_t>();
        const auto* begin = static_cast<const uint8_t*>(event.data);
        return std::vector<uint8_t>(begin, begin + event.size);
    };

    // Has to stay ahead of the id check, which would drop a listening record that comes without an
    // id.
    switch (event.kind) {
        case PL_EVENT_LISTENING:
            return events::Listening{event.value, message, kind};
        case PL_EVENT_LISTEN_FAILED:
            return events::ListenFailed{event.value, message, kind};
        default:
            break;
    }
    if (event.torrent_id == nullptr) return std::nullopt;
    auto parsed = TorrentID::parse(event.torrent_id);
    if (!parsed) return std::nullopt;
    TorrentID id = std::move(*parsed);

    switch (event.kind) {
        case PL_EVENT_REMOVED:
            return events::Removed{std::move(id)};
        case PL_EVENT_METADATA_RECEIVED:
            return events::MetadataReceived{std::move(id)};
        case PL_EVENT_METADATA_FAILED:
            return events::MetadataFailed{std::move(id), message};
        case PL_EVENT_CHECKED:
            return events::Checked{std::move(id)};
        case PL_EVENT_STATE_CHANGED:
            // An unknown state drops the event, unlike statusFromRecord, which falls back to
            // downloading.
            if (auto state = torrentStateFrom(event.value)) return events::StateChanged{std::move(id), *state};
            return std::nullopt;
        case PL_EVENT_PIECE_FINISHED:
            return events::PieceFinished{std::move(id), PieceIndex{event.piece}};
        case PL_EVENT_HASH_FAILED:
            return events::HashFailed{std::move(id), PieceIndex{event.piece}};
        case PL_EVENT_FILE_COMPLETED:
            return events::FileCompleted{std::move(id), FileIndex{event.value}};
        case PL_EVENT_FINISHED:
            return events::Finished{std::move(id)};
        case PL_EVENT_PAUSED:
            return events::Paused{std::move(id)};
        case PL_EVENT_RESUMED:
            return events::Resumed{std::move(id)};
        case PL_EVENT_ERROR:
            return events::Error{std::move(id), message};
        case PL_EVENT_FILE_ERROR:
            return events::FileError{std::move(id), FileIndex{event.value}, message};
        case PL_EVENT_PIECE_READ:
            return events::PieceRead{std::move(id), PieceIndex{event.piece}, bytes()};
        case PL_EVENT_PIECE_READ_FAILED:
            return events::PieceReadFailed{std::move(id), PieceIndex{event.piece}, message};
        case PL_EVENT_RESUME_DATA:
            return events::ResumeData{std::move(id), bytes()};
        case PL_EVENT_RESUME_DATA_FAILED:
            return events::ResumeDataFailed{std::move(id), message};
        default:
            return std::nullopt;
    }
}

const TorrentID* torrentOf(const TorrentEvent& event) {
    return std::visit(
        [](const auto& e) -> const TorrentID* {
            // Decided at compile time for each alternative: a new event type with a `torrent`
            // member is covered without a change here. The pointer leads into the event itself, so
            // it is valid only while that event lives and stays unmoved.
            if constexpr (requires { e.torrent; }) {
                return &e.torrent;
            } else {
                return nullptr;
            }
        },
        event);
}

}  // namespace pellora::torrent
