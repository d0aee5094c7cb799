/*
 * Makes both kinds through one function, which lists the files, hashes their pieces from disk and
 * bencodes the result; the creation flags alone tell them apart.
 */
#include "support/TorrentKinds.hpp"

#include <iterator>
#include <stdexcept>

#include <libtorrent/bencode.hpp>
#include <libtorrent/create_torrent.hpp>

namespace pellora::test {

namespace {

std::vector<std::uint8_t> create(const std::filesystem::path& path, int pieceSize, lt::create_flags_t flags) {
    lt::file_storage storage;
    lt::add_files(storage, path.string());
    if (storage.num_files() == 0) throw std::runtime_error("nothing to add to the torrent");
    lt::create_torrent creator(storage, pieceSize, flags);
    // Stored paths begin with the name of the file or folder itself, so they resolve from its
    // parent: for /a/show, the entry show/1.mkv is read under /a.
    lt::set_piece_hashes(creator, path.parent_path().string());
    std::vector<char> bytes;
    lt::bencode(std::back_inserter(bytes), creator.generate());
    return {bytes.begin(), bytes.end()};
}

}  // namespace

std::vector<std::uint8_t> makeHybridTorrent(const std::filesystem::path& path, int pieceSize) {
    return create(path, pieceSize, {});
}

std::vector<std::uint8_t> makeVersion2Torrent(const std::filesystem::path& path, int pieceSize) {
    return create(path, pieceSize, lt::create_torrent::v2_only);
}

}  // namespace pellora::test
