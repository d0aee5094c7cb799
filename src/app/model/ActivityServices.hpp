#pragma once
// What the activity screen and its row menu ask of the service container: the stored torrent rows
// as they change, "Try Again" (a search now for one title), and the torrent actions by info hash on
// the shared session (never creating one), the download monitor and the torrent repository. Main
// thread only: every operation is called and resumes there.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <asio/awaitable.hpp>

#include "base/Uuid.hpp"
#include "base/async/AsyncQueue.hpp"
#include "core/records/Torrent.hpp"

namespace pellora::app {

class ActivityServices {
public:
    virtual ~ActivityServices() = default;

    // The stored torrent rows: the current list first, then the list after every change.
    virtual base::AsyncQueue<std::vector<core::Torrent>> observeTorrents() = 0;
    // Searches the title's wanted items now; the count of releases grabbed.
    virtual asio::awaitable<std::int64_t> searchNow(base::Uuid titleID) = 0;

    // Whether the torrent session exists yet.
    virtual bool hasSession() const = 0;
    // The session's own calls; they throw the session's errors (TorrentError).
    virtual asio::awaitable<bool> isPaused(std::string infoHash) = 0;
    virtual asio::awaitable<void> pause(std::string infoHash) = 0;
    virtual asio::awaitable<void> resume(std::string infoHash) = 0;
    enum class Removal { removed, notFound };
    // Removes the torrent and its files; a torrent the session does not know is `notFound`.
    virtual asio::awaitable<Removal> removeWithFiles(std::string infoHash) = 0;
    // Stops the download monitor sampling the torrent and writing its row.
    virtual asio::awaitable<void> forgetMonitored(std::string infoHash) = 0;
    // The stored row's deletion, and its save path (none without a row); both throw the
    // database's errors.
    virtual asio::awaitable<void> removeStoredRow(std::string infoHash) = 0;
    virtual asio::awaitable<std::optional<std::filesystem::path>> savePath(std::string infoHash) = 0;

    virtual void noteLibraryChanged() = 0;
};

}  // namespace pellora::app
