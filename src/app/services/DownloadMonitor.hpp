#pragma once
// Tracks the torrents that playback streams: each started stream is registered, and every sampling
// pass reads the torrents' live status from the shared torrent session (never creating one),
// mirrors their progress into the stored rows (at most one write per torrent per 5 s while it
// downloads, plus a final one when it finishes) and gives the library screens progress updates.
// It has no timer: it works only when called.
//
// A service on its own strand (owned by std::shared_ptr); callers on any executor await it and
// resume there. Each session or repository call is a suspension point at which other calls may run;
// a pass visits the entries as they stood when it began.

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <asio/any_io_executor.hpp>
#include <asio/awaitable.hpp>

#include "base/Date.hpp"
#include "base/InfoHash.hpp"
#include "base/Uuid.hpp"
#include "base/async/Service.hpp"
#include "engine/play/PlayStream.hpp"
#include "torrent/TorrentStatus.hpp"
#include "ui/models/TitleModels.hpp"

namespace pellora::core {
class TorrentRepository;
}
namespace pellora::torrent {
class TorrentSession;
}

namespace pellora::app {

class DownloadMonitor final : public base::Service<DownloadMonitor> {
public:
    // The shared session when it exists; must never create one.
    using SessionProvider = std::function<std::shared_ptr<torrent::TorrentSession>()>;
    using Now = std::function<base::Date()>;

    // One tracked download.
    struct Entry {
        // The info hash (40 hexadecimal digits): the session's torrent id and the row's key.
        base::InfoHash id;
        base::Uuid titleID;
        // The title's name, or for an episode the name, " · " and the episode's label.
        std::string label;
        std::string releaseName;
        engine::ChosenRelease release;
        // The episode progress ids the download covers; empty for a movie.
        std::vector<std::string> progressIDs;
        base::Date startedAt{};
        // The row's keepAfterStream is its negation.
        bool isStreamOnly = false;

        friend bool operator==(const Entry&, const Entry&) = default;
    };

    // An entry with the status read for it in one pass.
    struct Sample {
        Entry entry;
        torrent::TorrentStatus status;
    };

    // A row is written at most once per this interval while its torrent downloads.
    static constexpr double kWriteIntervalSeconds = 5;

    static std::shared_ptr<DownloadMonitor> create(const asio::any_io_executor& executor, SessionProvider session,
                                                   std::shared_ptr<core::TorrentRepository> torrents,
                                                   Now now = base::currentDate);

    // Tracks the entry (replacing one with the same info hash) and writes its torrent row as a
    // streaming download; a row the download manager already manages keeps everything it holds.
    // Never fails.
    asio::awaitable<void> registerEntry(Entry entry, std::string savePath);
    // The tracked entries, earliest `startedAt` first.
    asio::awaitable<std::vector<Entry>> activeEntries();
    // Forgets the entry; the stored row is left alone.
    asio::awaitable<void> remove(base::InfoHash infoHash);
    // One sampling pass.
    asio::awaitable<std::vector<Sample>> samples();
    // One sampling pass, then the stored unfinished downloads that are not tracked.
    asio::awaitable<std::vector<ui::ProgressUpdate>> progressUpdates();

    // The numbers of one live status: fraction, speed, and the time left when the speed is above
    // 1000 bytes per second.
    static ui::ProgressUpdate progressUpdate(const std::string& id, const torrent::TorrentStatus& status);

    DownloadMonitor(const asio::any_io_executor& executor, SessionProvider session,
                    std::shared_ptr<core::TorrentRepository> torrents, Now now);

private:
    asio::awaitable<void> registerOnStrand(Entry entry, std::string savePath);
    asio::awaitable<std::vector<Sample>> samplesOnStrand();
    asio::awaitable<std::vector<ui::ProgressUpdate>> progressUpdatesOnStrand();

    SessionProvider m_session;
    std::shared_ptr<core::TorrentRepository> m_torrents;
    Now m_now;
    std::map<std::string, Entry> m_entries;
    std::map<std::string, base::Date> m_lastWrite;
};

}  // namespace pellora::app
