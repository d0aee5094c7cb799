#pragma once
// How a torrent is added: `AddOptions{.holdDownload = true, .sequential = true}`.

#include <cstdint>

#include "torrent/TorrentID.hpp"

namespace pellora::torrent {

struct AddOptions {
    bool paused = false;
    // Added, but downloads no piece until `TorrentSession::startDownload`.
    bool holdDownload = false;
    bool sequential = false;

    // The C interface's add flags: paused 1, hold download 2, sequential 4.
    uint32_t rawValue() const { return (paused ? 1u : 0u) | (holdDownload ? 2u : 0u) | (sequential ? 4u : 0u); }
    static AddOptions fromRawValue(uint32_t raw) {
        return {.paused = (raw & 1u) != 0, .holdDownload = (raw & 2u) != 0, .sequential = (raw & 4u) != 0};
    }

    bool operator==(const AddOptions&) const = default;
};

// What an add-or-find met: the torrent, and whether the session held it before the call.
struct AddOutcome {
    TorrentID torrent;
    bool wasPresent = false;

    bool operator==(const AddOutcome&) const = default;
};

}  // namespace pellora::torrent
