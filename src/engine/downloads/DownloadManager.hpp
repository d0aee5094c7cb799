#pragma once
// Runs every torrent that is downloaded and kept rather than only streamed: turns a grabbed release
// into a stored torrent row with its payload, brings stored torrents back into the torrent session
// at start, keeps active downloads and seeds within their limits, ends seeding at the seed goals,
// holds downloads back on battery, keeps the computer awake while something downloads, hands
// finished downloads to the importer, keeps resume data and reports problems as health issues.
//
// A service on its own strand (owned by std::shared_ptr): operations run one at a time and
// interleave only where they wait for the engine, the database or the power monitor. Its event
// loop and its power handler hold it weakly. Operations called by users or other services report
// failures to their caller; reactions to torrent events never fail.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>

#include <asio/any_io_executor.hpp>
#include <asio/awaitable.hpp>

#include "base/Date.hpp"
#include "base/InfoHash.hpp"
#include "base/async/Clock.hpp"
#include "base/async/Service.hpp"
#include "base/async/Task.hpp"
#include "core/records/BlocklistRepository.hpp"
#include "core/records/HealthIssueRepository.hpp"
#include "core/records/TorrentRepository.hpp"
#include "engine/downloads/DownloadCompletion.hpp"
#include "engine/downloads/DownloadManagerConfiguration.hpp"
#include "engine/downloads/DownloadManagerError.hpp"
#include "engine/downloads/DownloadRequest.hpp"
#include "engine/downloads/DownloadSleepAssertion.hpp"
#include "engine/downloads/ManagedTorrentEngine.hpp"
#include "engine/downloads/PowerSourceMonitoring.hpp"
#include "engine/downloads/ReleaseGrabber.hpp"

namespace pellora::engine {

// The codes of the health issues the download manager opens and resolves.
namespace downloadIssue {
inline constexpr std::string_view diskSpaceLow = "diskSpaceLow";
inline constexpr std::string_view downloadHashFailed = "downloadHashFailed";
inline constexpr std::string_view downloadFailed = "downloadFailed";
inline constexpr std::string_view importFailed = "importFailed";
inline constexpr std::string_view downloadRestoreFailed = "downloadRestoreFailed";
inline constexpr std::string_view resumeDataFailed = "resumeDataFailed";
inline constexpr std::string_view downloadStalled = "downloadStalled";
inline constexpr std::string_view missingRootFolder = "missingRootFolder";
}  // namespace downloadIssue

class DownloadManager final : public base::Service<DownloadManager>, public ReleaseGrabber {
public:
    // The free bytes of the volume holding a folder, or none when they can't be read.
    using FreeSpace = std::function<std::optional<std::int64_t>(const std::filesystem::path&)>;

    struct Services {
        std::shared_ptr<ManagedTorrentEngine> engine;
        std::shared_ptr<core::TorrentRepository> torrents;
        std::shared_ptr<core::HealthIssueRepository> health;
        std::shared_ptr<core::BlocklistRepository> blocklist;    // optional: nothing is blocklisted without it
        std::shared_ptr<DownloadCompletionSink> completionSink;  // absent: NoopDownloadCompletionSink
        std::shared_ptr<DownloadSleepAssertion> sleepAssertion;  // absent: NoopDownloadSleepAssertion
        std::shared_ptr<PowerSourceMonitoring> powerSource;      // optional: always on mains power
        DownloadManagerConfiguration configuration;
        FreeSpace freeSpace;                           // absent: volumeAvailableCapacity
        std::shared_ptr<base::Clock> clock;            // paces the periodic resume-data save; absent: the steady clock
        base::DateSource now;                          // the time stamps written; absent: base::currentDate
        std::chrono::seconds resumeDataInterval{300};  // 0 or less: no periodic save
        // Called on the manager's strand once the reaction to an event has finished (diagnostics
        // and tests); optional.
        std::function<void(const torrent::TorrentEvent&)> eventHandled;
    };

    static std::shared_ptr<DownloadManager> create(const asio::any_io_executor& executor, Services services);

    // Applies the global limits, starts the power monitor and the event loop, then restores the
    // stored torrents. Again while running: returns at once. Fails when the engine or the restore
    // fails (nothing is left running then); the power monitor never makes it fail.
    asio::awaitable<void> start();
    // Stores the configuration (even when a later step fails), applies the global limits, the
    // battery rule and the per-torrent limits of running torrents.
    asio::awaitable<void> configure(DownloadManagerConfiguration configuration);
    asio::awaitable<core::Torrent> add(DownloadRequest request) override;
    // An info hash without a row is ignored.
    asio::awaitable<void> pauseByUser(base::InfoHash infoHash);
    asio::awaitable<void> resumeByUser(base::InfoHash infoHash);
    asio::awaitable<void> setOnBattery(bool onBattery);
    // Ends seeding of torrents whose seed goal is met at `now`, then runs the queue.
    asio::awaitable<void> refreshPolicies(base::Date now);
    // Asks for resume data of every torrent loaded in this run, all at once, and stores each as its
    // payload in queue order; failures become "resumeDataFailed" warnings. Never fails.
    asio::awaitable<void> saveResumeData();
    // Stops the event loop's wait (never a reaction that runs), the periodic save and the power
    // monitor, saves resume data and releases the sleep assertion. Never fails.
    asio::awaitable<void> stop();
    asio::awaitable<void> reportStalled(base::InfoHash infoHash, std::string message);
    asio::awaitable<void> resolveStalled(base::InfoHash infoHash);
    // Whether the folder is an existing directory; opens or resolves "missingRootFolder".
    asio::awaitable<bool> validateRootFolder(std::filesystem::path folder, std::optional<std::string> entityId);

    // The info hash a request's torrent is kept under: from the magnet link (its first "xt" topic)
    // or the torrent file's info dictionary, else the release's; lower-case, or none.
    static std::optional<base::InfoHash> infoHash(const DownloadRequest& request);
    // Bytes available to the user on the volume of the folder (its nearest existing ancestor).
    static std::optional<std::int64_t> volumeAvailableCapacity(const std::filesystem::path& folder);

    explicit DownloadManager(const asio::any_io_executor& executor, Services services);

private:
    asio::awaitable<void> startOnStrand();
    asio::awaitable<void> configureOnStrand(DownloadManagerConfiguration configuration);
    asio::awaitable<core::Torrent> addOnStrand(DownloadRequest request);
    asio::awaitable<void> pauseByUserOnStrand(base::InfoHash infoHash);
    asio::awaitable<void> resumeByUserOnStrand(base::InfoHash infoHash);
    asio::awaitable<void> setOnBatteryOnStrand(bool onBattery);
    asio::awaitable<void> powerChangedOnStrand(bool onBattery);
    asio::awaitable<void> refreshPoliciesOnStrand(base::Date now);
    asio::awaitable<void> saveResumeDataOnStrand();
    asio::awaitable<void> stopOnStrand();
    asio::awaitable<void> requestResumeDataOnStrand();

    asio::awaitable<void> applyBatteryPolicy();
    asio::awaitable<void> applyQueueLimits();
    asio::awaitable<void> startQueuedRow(core::Torrent row, bool complete);
    asio::awaitable<void> applyRowLimits(const core::Torrent& row);
    asio::awaitable<void> updateSleepAssertion();
    asio::awaitable<void> restoreManagedDownloads();
    asio::awaitable<void> loadIntoEngine(const core::Torrent& row, bool paused);
    asio::awaitable<void> ensureFreeSpace(std::optional<std::int64_t> bytes, std::filesystem::path folder,
                                          base::Uuid titleId, std::string name);
    asio::awaitable<void> handleEvent(torrent::TorrentEvent event);
    asio::awaitable<void> syncStatus(torrent::TorrentID id);
    asio::awaitable<void> completeDownload(torrent::TorrentID id);
    asio::awaitable<void> blocklistRelease(base::InfoHash infoHash, std::string reason);
    asio::awaitable<void> handleError(torrent::TorrentID id, std::string message);
    asio::awaitable<void> handleHashFailure(torrent::TorrentID id);
    asio::awaitable<void> runQueueIgnoringFailure();
    // Best effort: a failing report is dropped.
    asio::awaitable<void> reportQuietly(std::string_view code, core::HealthIssue::Severity severity,
                                        std::string message, std::optional<std::string> fixAction,
                                        std::optional<std::string> entityId);

    static asio::awaitable<void> eventLoop(std::weak_ptr<DownloadManager> manager,
                                           base::AsyncQueue<torrent::TorrentEvent> events);
    static asio::awaitable<void> resumeDataLoop(std::weak_ptr<DownloadManager> manager,
                                                std::shared_ptr<base::Clock> clock, base::Clock::Duration interval);
    static asio::awaitable<void> onPowerChange(std::weak_ptr<DownloadManager> manager, bool onBattery);

    std::shared_ptr<ManagedTorrentEngine> m_engine;
    std::shared_ptr<core::TorrentRepository> m_torrents;
    std::shared_ptr<core::HealthIssueRepository> m_health;
    std::shared_ptr<core::BlocklistRepository> m_blocklist;
    std::shared_ptr<DownloadCompletionSink> m_completionSink;
    std::shared_ptr<DownloadSleepAssertion> m_sleepAssertion;
    std::shared_ptr<PowerSourceMonitoring> m_powerSource;
    FreeSpace m_freeSpace;
    DownloadManagerConfiguration m_configuration;
    std::shared_ptr<base::Clock> m_clock;
    base::DateSource m_now;
    std::chrono::seconds m_resumeDataInterval;
    std::function<void(const torrent::TorrentEvent&)> m_eventHandled;

    std::optional<base::Task<void>> m_eventsTask;
    std::optional<base::Task<void>> m_resumeDataTask;
    bool m_onBattery = false;
    std::uint64_t m_powerEventVersion = 0;
    bool m_stopped = false;
    std::unordered_set<base::InfoHash> m_loadedHashes;
};

}  // namespace pellora::engine
