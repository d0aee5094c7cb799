// Torrent creation through the C interface: hashes a file or folder into a bencoded torrent file.

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include <libtorrent/bencode.hpp>
#include <libtorrent/create_torrent.hpp>
#include <libtorrent/entry.hpp>
#include <libtorrent/error_code.hpp>
#include <libtorrent/file_storage.hpp>

#include "torrentshim/ShimSession.hpp"

using namespace pellora::shim;

namespace {

// Version-1 torrents: the independent clients of the platform (Debian's transmission 3 and aria2 1.36)
// cannot read version-2 or hybrid torrents, and version-1 torrents need no padding files.
constexpr lt::create_flags_t kCreateFlags = lt::create_torrent::v1_only;

// The folder the content's paths are relative to.
std::string parentFolder(const std::string& path) {
    const auto slash = path.rfind('/');
    if (slash == std::string::npos) {
        return ".";
    }
    if (slash == 0) {
        return "/";
    }
    return path.substr(0, slash);
}

}  // namespace

extern "C" int pl_create_torrent(const char* path, int piece_size, uint8_t** out, size_t* length, char** error) {
    if (path == nullptr || out == nullptr || length == nullptr) {
        return PL_INVALID_ARGUMENT;
    }
    try {
        std::string trimmed = path;
        while (trimmed.size() > 1 && trimmed.back() == '/') {
            trimmed.pop_back();
        }
        lt::file_storage storage;
        if (!trimmed.empty()) {
            lt::add_files(storage, trimmed, kCreateFlags);
        }
        if (storage.num_files() == 0) {
            storeError(error, "nothing to add to the torrent");
            return PL_INVALID_ARGUMENT;
        }
        lt::create_torrent creator(storage, piece_size, kCreateFlags);
        lt::error_code ec;
        lt::set_piece_hashes(
            creator, parentFolder(trimmed), [](lt::piece_index_t) {}, ec);
        if (ec.failed()) {
            storeError(error, ec.message());
            return PL_LIBRARY_FAILURE;
        }
        std::vector<char> bytes;
        lt::bencode(std::back_inserter(bytes), creator.generate());
        auto* buffer = static_cast<uint8_t*>(std::malloc(std::max<size_t>(1, bytes.size())));
        if (buffer == nullptr) {
            return PL_LIBRARY_FAILURE;
        }
        std::memcpy(buffer, bytes.data(), bytes.size());
        *out = buffer;
        *length = bytes.size();
        return PL_OK;
    } catch (...) {
        storeError(error, currentExceptionMessage());
        return PL_LIBRARY_FAILURE;
    }
}
