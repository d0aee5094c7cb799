#pragma once
// A torrent's identity in the session: its info hash, the 40 hexadecimal digits the session writes.

#include "base/InfoHash.hpp"

namespace pellora::torrent {

using TorrentID = base::InfoHash;

}  // namespace pellora::torrent
