#pragma once
// A torrent's identity in the session: its info hash as the session writes it, 40 hexadecimal digits
// (64 for a torrent with only a version-2 hash).

#include "base/InfoHash.hpp"

namespace pellora::torrent {

using TorrentID = base::InfoHash;

}  // namespace pellora::torrent
