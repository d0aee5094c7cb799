#pragma once
// The importer's input: a finished torrent download (`CompletedDownload`) with the files offered
// for import (`CompletedFile`), each naming the library item it is for (`ImportTarget`), and
// `DownloadImporting`, the hand-off through which a producer gives a download to an importer
// without waiting. Plain values, compared and hashed over every field.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "base/InfoHash.hpp"
#include "base/TorrentIndex.hpp"
#include "base/Uuid.hpp"
#include "core/packs/EpisodeRef.hpp"

namespace pellora::core {

// The library item a completed file is for. Case numbers (0 to 3) take part in hashing.
struct ImportTarget {
    struct Movie {
        base::Uuid titleID;
        friend bool operator==(const Movie&, const Movie&) = default;
    };
    struct Episodes {
        base::Uuid titleID;
        std::vector<EpisodeRef> refs;  // looked up by season and episode number
        friend bool operator==(const Episodes&, const Episodes&) = default;
    };
    struct EpisodeIDs {
        std::vector<base::Uuid> ids;  // library episodes of one title; empty names nothing
        friend bool operator==(const EpisodeIDs&, const EpisodeIDs&) = default;
    };
    struct Unmapped {
        friend bool operator==(const Unmapped&, const Unmapped&) = default;
    };

    std::variant<Movie, Episodes, EpisodeIDs, Unmapped> value = Unmapped{};

    static ImportTarget movie(base::Uuid titleID) { return {Movie{titleID}}; }
    static ImportTarget episodes(base::Uuid titleID, std::vector<EpisodeRef> refs) {
        return {Episodes{titleID, std::move(refs)}};
    }
    static ImportTarget episodeIDs(std::vector<base::Uuid> ids) { return {EpisodeIDs{std::move(ids)}}; }
    static ImportTarget unmapped() { return {Unmapped{}}; }

    friend bool operator==(const ImportTarget&, const ImportTarget&) = default;
};

struct CompletedFile {
    std::string path;  // inside the download, relative to its save path (an absolute path stands alone)
    std::optional<base::FileIndex> fileIndex;  // position in the torrent's file list, from 0
    std::optional<std::int64_t> size;          // bytes as the torrent lists them; absent when unknown
    ImportTarget target;

    friend bool operator==(const CompletedFile&, const CompletedFile&) = default;
};

struct CompletedDownload {
    base::InfoHash infoHash;
    std::string savePath;  // the folder every file path is resolved against
    std::string releaseName;
    std::optional<base::Uuid> grabID;
    std::vector<CompletedFile> files;  // in import order; may be empty

    CompletedDownload() = default;
    CompletedDownload(base::InfoHash infoHash, std::string savePath, std::string releaseName,
                      std::optional<base::Uuid> grabID, std::vector<CompletedFile> files);

    friend bool operator==(const CompletedDownload&, const CompletedDownload&) = default;
};

// Hands a completed download to an importer. `handle` returns at once and may be called from any
// thread; the outcome is reported only through the importer's events.
class DownloadImporting {
public:
    virtual ~DownloadImporting() = default;
    virtual void handle(CompletedDownload download) = 0;
};

}  // namespace pellora::core

template <>
struct std::hash<pellora::core::ImportTarget> {
    std::size_t operator()(const pellora::core::ImportTarget& target) const noexcept;
};
template <>
struct std::hash<pellora::core::CompletedFile> {
    std::size_t operator()(const pellora::core::CompletedFile& file) const noexcept;
};
template <>
struct std::hash<pellora::core::CompletedDownload> {
    std::size_t operator()(const pellora::core::CompletedDownload& download) const noexcept;
};
