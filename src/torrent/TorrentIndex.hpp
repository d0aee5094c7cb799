#pragma once
// The session names pieces and files by the positions every module shares (base/TorrentIndex.hpp).

#include "base/TorrentIndex.hpp"

namespace pellora::torrent {

using base::FileIndex;
using base::PieceIndex;

}  // namespace pellora::torrent
