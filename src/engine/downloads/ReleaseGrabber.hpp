#pragma once
// How the release automation hands a grabbed release to the download manager.

#include <asio/awaitable.hpp>

#include "core/records/Torrent.hpp"
#include "engine/downloads/DownloadRequest.hpp"

namespace pellora::engine {

class ReleaseGrabber {
public:
    virtual ~ReleaseGrabber() = default;
    // Adds the request as a managed download and returns its stored row. Fails with
    // DownloadManagerError: `alreadyManaged` for a stored torrent not in error (one in error is
    // taken up again), `insufficientSpace`, `noDownloadLink`; other errors pass through.
    virtual asio::awaitable<core::Torrent> add(DownloadRequest request) = 0;
};

}  // namespace pellora::engine
