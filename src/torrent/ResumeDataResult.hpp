#pragma once
// What a request for many torrents' resume data gave for one of them. A plain value.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "torrent/TorrentID.hpp"

namespace pellora::torrent {

struct ResumeDataResult {
    TorrentID torrent;
    std::optional<std::vector<uint8_t>> data;  // bencoded, with the info dictionary
    std::string failure;                       // why there is none: the session's message

    bool operator==(const ResumeDataResult&) const = default;
};

}  // namespace pellora::torrent
