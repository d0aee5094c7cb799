#pragma once
// What happens to a stream's torrent that is not a status: a file complete on disk, the whole
// torrent finished, a piece that failed its hash check. Plain values.

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "core/packs/EpisodeRef.hpp"
#include "torrent/TorrentID.hpp"
#include "torrent/TorrentIndex.hpp"

namespace pellora::engine {

struct StreamControllerEvent {
    // `path` is the file's path inside the torrent; `episodes` those it is the preferred file for.
    struct FileCompleted {
        torrent::TorrentID torrent;
        torrent::FileIndex fileIndex;
        std::string path;
        std::vector<core::EpisodeRef> episodes;
        friend bool operator==(const FileCompleted&, const FileCompleted&) = default;
    };
    struct TorrentFinished {
        torrent::TorrentID torrent;
        friend bool operator==(const TorrentFinished&, const TorrentFinished&) = default;
    };
    struct PieceHashFailed {
        torrent::TorrentID torrent;
        torrent::PieceIndex piece;
        friend bool operator==(const PieceHashFailed&, const PieceHashFailed&) = default;
    };

    std::variant<FileCompleted, TorrentFinished, PieceHashFailed> value;

    static StreamControllerEvent fileCompleted(torrent::TorrentID torrent, torrent::FileIndex fileIndex,
                                               std::string path, std::vector<core::EpisodeRef> episodes) {
        return {FileCompleted{std::move(torrent), fileIndex, std::move(path), std::move(episodes)}};
    }
    static StreamControllerEvent torrentFinished(torrent::TorrentID torrent) {
        return {TorrentFinished{std::move(torrent)}};
    }
    static StreamControllerEvent pieceHashFailed(torrent::TorrentID torrent, torrent::PieceIndex piece) {
        return {PieceHashFailed{std::move(torrent), piece}};
    }

    bool isFileCompleted() const noexcept { return std::holds_alternative<FileCompleted>(value); }
    template <class Case>
    const Case* as() const noexcept {
        return std::get_if<Case>(&value);
    }

    friend bool operator==(const StreamControllerEvent&, const StreamControllerEvent&) = default;
};

}  // namespace pellora::engine
