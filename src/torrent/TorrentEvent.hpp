#pragma once
// What the torrent session reports by itself, as typed values that own their texts and bytes. The
// alternatives are in the order of the C interface's event kinds (alternative n is kind n + 1).

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "torrent/TorrentID.hpp"
#include "torrent/TorrentIndex.hpp"
#include "torrent/TorrentStatus.hpp"

struct pl_event;

namespace pellora::torrent {

// The kind of a listening socket.
enum class ListenKind : int32_t { tcp = 0, udp = 1, tls = 2, other = 3 };

// The kind for a raw value, or none outside 0 to 3.
std::optional<ListenKind> listenKindFrom(int32_t raw);

namespace events {

struct Listening {
    int port = 0;
    std::string address;
    ListenKind kind = ListenKind::tcp;
    bool operator==(const Listening&) const = default;
};
struct ListenFailed {
    int port = 0;
    std::string message;
    ListenKind kind = ListenKind::tcp;
    bool operator==(const ListenFailed&) const = default;
};
struct Removed {
    TorrentID torrent;
    bool operator==(const Removed&) const = default;
};
struct MetadataReceived {
    TorrentID torrent;
    bool operator==(const MetadataReceived&) const = default;
};
struct MetadataFailed {
    TorrentID torrent;
    std::string message;
    bool operator==(const MetadataFailed&) const = default;
};
struct Checked {
    TorrentID torrent;
    bool operator==(const Checked&) const = default;
};
struct StateChanged {
    TorrentID torrent;
    TorrentState state = TorrentState::downloading;
    bool operator==(const StateChanged&) const = default;
};
struct PieceFinished {
    TorrentID torrent;
    PieceIndex piece;
    bool operator==(const PieceFinished&) const = default;
};
struct HashFailed {
    TorrentID torrent;
    PieceIndex piece;
    bool operator==(const HashFailed&) const = default;
};
struct FileCompleted {
    TorrentID torrent;
    FileIndex file;
    bool operator==(const FileCompleted&) const = default;
};
struct Finished {
    TorrentID torrent;
    bool operator==(const Finished&) const = default;
};
struct Paused {
    TorrentID torrent;
    bool operator==(const Paused&) const = default;
};
struct Resumed {
    TorrentID torrent;
    bool operator==(const Resumed&) const = default;
};
struct Error {
    TorrentID torrent;
    std::string message;
    bool operator==(const Error&) const = default;
};
struct FileError {
    TorrentID torrent;
    FileIndex file;
    std::string message;
    bool operator==(const FileError&) const = default;
};
struct PieceRead {
    TorrentID torrent;
    PieceIndex piece;
    std::vector<uint8_t> data;
    bool operator==(const PieceRead&) const = default;
};
struct PieceReadFailed {
    TorrentID torrent;
    PieceIndex piece;
    std::string message;
    bool operator==(const PieceReadFailed&) const = default;
};
struct ResumeData {
    TorrentID torrent;
    std::vector<uint8_t> data;  // bencoded
    bool operator==(const ResumeData&) const = default;
};
struct ResumeDataFailed {
    TorrentID torrent;
    std::string message;
    bool operator==(const ResumeDataFailed&) const = default;
};

}  // namespace events

using TorrentEvent = std::variant<events::Listening, events::ListenFailed, events::Removed, events::MetadataReceived,
                                  events::MetadataFailed, events::Checked, events::StateChanged, events::PieceFinished,
                                  events::HashFailed, events::FileCompleted, events::Finished, events::Paused,
                                  events::Resumed, events::Error, events::FileError, events::PieceRead,
                                  events::PieceReadFailed, events::ResumeData, events::ResumeDataFailed>;

// Converts one C event record (valid only during the callback); none for a record it cannot represent.
std::optional<TorrentEvent> torrentEventFrom(const pl_event& event);

// The torrent an event is about; none for the listening events.
const TorrentID* torrentOf(const TorrentEvent& event);

}  // namespace pellora::torrent
