#pragma once
// A finished managed download as the importer receives it, and the interface it is handed over
// through. The sink is called on the download manager's strand and may suspend.

#include <optional>
#include <string>
#include <vector>

#include <asio/awaitable.hpp>

#include "base/InfoHash.hpp"
#include "base/Uuid.hpp"
#include "core/records/Torrent.hpp"

namespace pellora::engine {

struct DownloadCompletion {
    base::InfoHash infoHash;
    std::string savePath;  // the torrent's folder
    std::string releaseName;
    std::optional<base::Uuid> titleId;
    std::vector<base::Uuid> episodeIds;
    std::optional<base::Uuid> grabId;

    // From a stored row: its info hash, save path, name, title, episodes and grab.
    static DownloadCompletion from(const core::Torrent& torrent) {
        return {torrent.infoHash, torrent.savePath, torrent.name, torrent.titleId, torrent.episodeIds, torrent.grabId};
    }

    friend bool operator==(const DownloadCompletion&, const DownloadCompletion&) = default;
};

class DownloadCompletionSink {
public:
    virtual ~DownloadCompletionSink() = default;
    // True when the download was imported; false or a failure leaves it for a retry by the user.
    virtual asio::awaitable<bool> completed(DownloadCompletion completion) = 0;
};

// Imports nothing: every completion answers false.
class NoopDownloadCompletionSink final : public DownloadCompletionSink {
public:
    asio::awaitable<bool> completed(DownloadCompletion) override { co_return false; }
};

}  // namespace pellora::engine
