/*
 * Calls the C torrent maker, then copies its message and bytes into owned values and releases the
 * C buffers.
 */
#include "torrent/TorrentCreator.hpp"

#include <optional>
#include <string>

#include "torrent/TorrentError.hpp"
#include "torrentshim/TorrentShim.h"

namespace pellora::torrent::TorrentCreator {

std::vector<uint8_t> createTorrent(const std::filesystem::path& path, int pieceLength) {
    uint8_t* buffer = nullptr;
    size_t length = 0;
    char* error = nullptr;
    const int code = pl_create_torrent(path.c_str(), pieceLength, &buffer, &length, &error);
    std::optional<std::string> message;
    if (error != nullptr) {
        // Copied before the release, because the exception below needs the text afterwards.
        message = error;
        pl_free(error);
    }
    // A success code without a buffer counts as a failure too.
    if (code != PL_OK || buffer == nullptr) {
        pl_free(buffer);
        throw TorrentError::libtorrent(message.value_or("could not create torrent"));
    }
    std::vector<uint8_t> torrent(buffer, buffer + length);
    pl_free(buffer);
    return torrent;
}

}  // namespace pellora::torrent::TorrentCreator
