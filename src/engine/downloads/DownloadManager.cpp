/*
 * Runs torrent downloads from a request through seeding to removal, with the stored rows as the
 * record of what should happen and the engine as what carries it out. Adding or resuming only
 * marks a row queued; applyQueueLimits then reads the rows, loads torrents into the engine and
 * starts them as slots allow. Engine events come back through eventLoop and handleEvent, which
 * update the row and run the queue again, so a freed slot is filled. m_loadedHashes tracks which
 * rows the engine holds, and the battery and stop flags gate what the queue may start. Start
 * restores the stored rows after subscribing to events; stop ends the loops and saves resume data
 * last.
 */
#include "engine/downloads/DownloadManager.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <system_error>
#include <type_traits>
#include <utility>
#include <variant>

#include <fmt/format.h>
#include <asio/this_coro.hpp>

#include "base/Error.hpp"
#include "base/Files.hpp"
#include "base/InfoHash.hpp"
#include "base/SecretRedactor.hpp"
#include "base/async/Cancellation.hpp"
#include "base/text/Text.hpp"
#include "base/text/Utf8.hpp"

namespace pellora::engine {

namespace {

using core::Torrent;
using core::TorrentState;
using Severity = core::HealthIssue::Severity;

// Indexers send minimum ratios and seed times as they like; beyond these they are taken as these.
constexpr double kLargestSeedRatio = 1000.0;
// This is 316,224,000 seconds, or 5,270,400 minutes, so a capped value converts to a 64-bit
// integer without overflow.
constexpr double kLongestSeedSeconds = 10.0 * 366 * 24 * 3600;

// Shared by the health issue and the blocklist reason, so that both show the same text.
constexpr std::string_view kHashFailureMessage = "Torrent data failed its integrity check.";

// Applied to text from the engine or from failures before it is stored in a row, a blocklist entry
// or a health issue, since such text can quote a link with its query.
std::string redacted(std::string_view text) { return base::SecretRedactor::redactQueryValues(text); }

// The readable form of a failure for a health message: the manager's own errors by their case.
std::string describe(const std::exception_ptr& error) {
    // Rethrowing is the way to get at the type behind an exception_ptr. The pointer must not be
    // null, because rethrowing a null one is undefined.
    try {
        std::rethrow_exception(error);
    } catch (const DownloadManagerError& failure) {
        return failure.textualForm();
    } catch (...) {
        return base::describeFailure(std::current_exception());
    }
}

// Decides which limit a row counts against: complete rows take a seed slot, the others a download
// slot.
bool hasCompleteData(const Torrent& row) { return row.progress >= 1.0; }

// Says whether a row occupies a download slot. A queued row does not, as it has yet to be started;
// one that is checking its files does.
bool isActiveDownload(const Torrent& row) {
    return (row.state == TorrentState::checking || row.state == TorrentState::downloading) && !row.pausedByUser &&
           !row.pausedByQueue && !row.pausedForBattery;
}

// Says whether a row occupies a seed slot. pausedByQueue is not tested, because the queue also
// moves the state away from seeding when it sets that flag.
bool isActiveSeed(const Torrent& row) {
    return row.state == TorrentState::seeding && !row.pausedByUser && !row.pausedForBattery;
}

// Either goal is enough: the ratio is tried first, then the time since completion. A row with
// neither goal seeds without end. With a size of 1,000 bytes, 1,500 uploaded and a ratio goal of
// 1.5, the goal is met exactly.
bool seedGoalMet(const Torrent& row, base::Date now) {
    if (row.seedRatioGoal) {
        // The divisor is at least 1, so an unknown, zero or negative size cannot divide by zero.
        const double divisor = static_cast<double>(std::max<std::int64_t>(row.size.value_or(1), 1));
        const double ratio = static_cast<double>(std::max<std::int64_t>(row.uploadedBytes, 0)) / divisor;
        if (ratio >= *row.seedRatioGoal) return true;
    }
    // Without a completion date there is nothing to count from, so the time goal waits until
    // completeDownload has set one.
    if (row.seedTimeGoalMinutes && row.completedAt) {
        constexpr std::int64_t microsecondsPerMinute = 60'000'000;
        const std::int64_t minutes = *row.seedTimeGoalMinutes;
        // A goal too long to count in microseconds is never reached.
        if (minutes <= std::numeric_limits<std::int64_t>::max() / microsecondsPerMinute) {
            // Both sides are in microseconds: a goal of 60 minutes is met once 3,600,000,000 have
            // passed. The check above keeps the multiplication from overflowing, which would
            // happen beyond 153,722,867,280 minutes.
            const std::int64_t elapsed = (now - *row.completedAt).count();
            if (elapsed >= minutes * microsecondsPerMinute) return true;
        }
    }
    return false;
}

// Reduces the engine's status to the state kept in the row. The pause flag is tested first,
// because a paused torrent still reports the state it was paused in, and the row would otherwise
// count as active.
TorrentState storedState(const torrent::TorrentStatus& status) {
    if (status.isPaused) return TorrentState::paused;
    switch (status.state) {
        case torrent::TorrentState::checkingFiles:
        case torrent::TorrentState::checkingResumeData:
            return TorrentState::checking;
        case torrent::TorrentState::downloadingMetadata:
        case torrent::TorrentState::downloading:
            return TorrentState::downloading;
        case torrent::TorrentState::finished:
            return TorrentState::finished;
        case torrent::TorrentState::seeding:
            return TorrentState::seeding;
    }
    // Reached only by a value outside the enumerators above; it is then treated as a download.
    return TorrentState::downloading;
}

// NaN, infinite and negative values count as not given, so the configured default applies. Zero is
// a given value and takes precedence over the default. An indexer's 5,000 becomes 1,000.
std::optional<double> releaseRatio(const core::IndexerRelease& release) {
    if (!release.minimumRatio || !std::isfinite(*release.minimumRatio) || *release.minimumRatio < 0) {
        return std::nullopt;
    }
    return std::min(*release.minimumRatio, kLargestSeedRatio);
}

// Converts seconds to minutes with the same tests as the ratio. Capping before the conversion
// matters, as casting a double that does not fit the integer type is undefined.
std::optional<std::int64_t> releaseSeedMinutes(const core::IndexerRelease& release) {
    if (!release.minimumSeedTime || !std::isfinite(*release.minimumSeedTime) || *release.minimumSeedTime < 0) {
        return std::nullopt;
    }
    const double seconds = std::min(*release.minimumSeedTime, kLongestSeedSeconds);
    // Rounds up, so the goal is not shorter than what the indexer asked for: 90 seconds become 2
    // minutes, not 1.
    return static_cast<std::int64_t>(std::ceil(seconds / 60.0));
}

std::vector<std::uint8_t> toBytes(const std::vector<std::byte>& data) {
    std::vector<std::uint8_t> bytes(data.size());
    std::transform(data.begin(), data.end(), bytes.begin(), [](std::byte b) { return static_cast<std::uint8_t>(b); });
    return bytes;
}

std::vector<std::byte> fromBytes(const std::vector<std::uint8_t>& data) {
    std::vector<std::byte> bytes(data.size());
    std::transform(data.begin(), data.end(), bytes.begin(), [](std::uint8_t b) { return static_cast<std::byte>(b); });
    return bytes;
}

// Turns the request's source into the form that is stored with the row. loadIntoEngine later picks
// the engine call from the kind set here.
core::TorrentPayload payloadOf(const DownloadSource& source) {
    if (const auto* magnet = std::get_if<TorrentSource::Magnet>(&source.value)) {
        return core::TorrentPayload::magnet(magnet->link);
    }
    return core::TorrentPayload{core::TorrentPayload::Kind::file,
                                fromBytes(std::get<TorrentSource::TorrentFile>(source.value).data)};
}

}  // namespace

// Coroutine arguments are named values: g++ 12 may destroy a non-trivial temporary inside a
// co_await expression twice.

std::shared_ptr<DownloadManager> DownloadManager::create(const asio::any_io_executor& executor, Services services) {
    // The manager must be owned by a shared_ptr, since start takes weak_from_this for its loops
    // and the power handler. On an object owned in another way that pointer would be empty and the
    // loops could not reach the manager.
    return std::make_shared<DownloadManager>(executor, std::move(services));
}

DownloadManager::DownloadManager(const asio::any_io_executor& executor, Services services)
    : Service(executor),
      m_engine(std::move(services.engine)),
      m_torrents(std::move(services.torrents)),
      m_health(std::move(services.health)),
      m_blocklist(std::move(services.blocklist)),
      m_completionSink(services.completionSink ? std::move(services.completionSink)
                                               : std::make_shared<NoopDownloadCompletionSink>()),
      m_sleepAssertion(services.sleepAssertion ? std::move(services.sleepAssertion)
                                               : std::make_shared<NoopDownloadSleepAssertion>()),
      m_powerSource(std::move(services.powerSource)),
      m_freeSpace(services.freeSpace ? std::move(services.freeSpace) : FreeSpace(&volumeAvailableCapacity)),
      m_configuration(DownloadManagerConfiguration::make(services.configuration)),
      m_clock(services.clock ? std::move(services.clock) : std::make_shared<base::SteadyClock>()),
      m_now(services.now ? std::move(services.now) : base::DateSource(&base::currentDate)),
      m_resumeDataInterval(services.resumeDataInterval),
      m_eventHandled(std::move(services.eventHandled)) {}

// An unknown capacity gives no value, which ensureFreeSpace takes as no reason to refuse. A
// capacity above the signed range is cut to its maximum instead of turning negative in the cast.
std::optional<std::int64_t> DownloadManager::volumeAvailableCapacity(const std::filesystem::path& folder) {
    const auto bytes = base::availableSpace(folder);
    if (!bytes) return std::nullopt;
    return static_cast<std::int64_t>(std::min<std::uint64_t>(*bytes, std::numeric_limits<std::int64_t>::max()));
}

// Finds the hash that identifies the download everywhere else: as the key of its row, its engine
// torrent and its health issues. The hash in the magnet or torrent file wins over the one the
// indexer states, because the engine works from the source.
std::optional<base::InfoHash> DownloadManager::infoHash(const DownloadRequest& request) {
    std::optional<base::InfoHash> derived;
    if (const auto* magnet = std::get_if<TorrentSource::Magnet>(&request.source.value)) {
        derived = base::InfoHash::fromMagnetFirstTopic(magnet->link);
    } else {
        derived = base::InfoHash::fromTorrentFile(std::get<TorrentSource::TorrentFile>(request.source.value).data);
    }
    if (derived) return derived;
    // The indexer's hash is a fallback, accepted only at 40 hex digits, which is 20 bytes. Another
    // length leaves the request without a hash, and add refuses it.
    if (request.release.infoHash && request.release.infoHash->hex().size() == 40) return request.release.infoHash;
    return std::nullopt;
}

// --- Public operations --------------------------------------------------------------------------

asio::awaitable<void> DownloadManager::start() { co_await runOnStrand(startOnStrand()); }

// Like the other operations that touch the manager's state, this only passes its body to
// runOnStrand. Arguments are taken by value, so they live in the coroutine frame while the call
// waits and the caller's objects may be gone by then.
asio::awaitable<void> DownloadManager::configure(DownloadManagerConfiguration configuration) {
    co_await runOnStrand(configureOnStrand(std::move(configuration)));
}

asio::awaitable<core::Torrent> DownloadManager::add(DownloadRequest request) {
    co_return co_await runOnStrand(addOnStrand(std::move(request)));
}

asio::awaitable<void> DownloadManager::pauseByUser(base::InfoHash infoHash) {
    co_await runOnStrand(pauseByUserOnStrand(std::move(infoHash)));
}

asio::awaitable<void> DownloadManager::resumeByUser(base::InfoHash infoHash) {
    co_await runOnStrand(resumeByUserOnStrand(std::move(infoHash)));
}

asio::awaitable<void> DownloadManager::setOnBattery(bool onBattery) {
    co_await runOnStrand(setOnBatteryOnStrand(onBattery));
}

asio::awaitable<void> DownloadManager::refreshPolicies(base::Date now) {
    co_await runOnStrand(refreshPoliciesOnStrand(now));
}

asio::awaitable<void> DownloadManager::saveResumeData() { co_await runOnStrand(saveResumeDataOnStrand()); }

asio::awaitable<void> DownloadManager::stop() { co_await runOnStrand(stopOnStrand()); }

// Uses only the health store and none of the manager's changing state, so it does not go through
// the strand. A failure of the store reaches the caller here, unlike in reportQuietly.
asio::awaitable<void> DownloadManager::reportStalled(base::InfoHash infoHash, std::string message) {
    co_await m_health->report(std::string(downloadIssue::downloadStalled), Severity::warning, redacted(message),
                              std::string("retryDownload"), infoHash.hex());
}

// The code and the hash must match those given to reportStalled, since together they name the
// issue to clear.
asio::awaitable<void> DownloadManager::resolveStalled(base::InfoHash infoHash) {
    co_await m_health->resolve(std::string(downloadIssue::downloadStalled), infoHash.hex());
}

// Answers whether the folder exists and keeps the health issue in step with the answer: resolved
// when it is there, reported when it is not.
asio::awaitable<bool> DownloadManager::validateRootFolder(std::filesystem::path folder,
                                                          std::optional<std::string> entityId) {
    std::error_code error;
    // The overload with an error code does not throw on a file system failure; a folder that
    // cannot be examined counts as missing.
    if (std::filesystem::is_directory(folder, error)) {
        co_await m_health->resolve(std::string(downloadIssue::missingRootFolder), std::move(entityId));
        co_return true;
    }
    co_await m_health->report(std::string(downloadIssue::missingRootFolder), Severity::error,
                              "The download folder is missing: " + folder.string(), std::string("chooseDownloadFolder"),
                              std::move(entityId));
    co_return false;
}

// --- Lifecycle ----------------------------------------------------------------------------------

asio::awaitable<void> DownloadManager::startOnStrand() {
    // The events task doubles as the sign that the manager is running, so a second start does
    // nothing. A failed start resets the task below, which lets the caller try again.
    if (m_eventsTask) co_return;
    m_stopped = false;
    co_await m_engine->setGlobalDownloadLimit(m_configuration.globalDownloadLimit);
    co_await m_engine->setGlobalUploadLimit(m_configuration.globalUploadLimit);

    if (m_powerSource) {
        // The monitor may call the handler while its start is still being awaited. Each power
        // change raises the version, so if it differs afterwards, the handler's newer value is
        // kept and the result of start is dropped.
        const std::uint64_t version = m_powerEventVersion;
        std::weak_ptr<DownloadManager> weak = weak_from_this();
        PowerSourceMonitoring::ChangeHandler handler = [weak](bool onBattery) {
            return onPowerChange(weak, onBattery);
        };
        // A monitor that cannot start leaves the computer on mains power; it never stops the downloads.
        bool onBattery = false;
        try {
            onBattery = co_await m_powerSource->start(std::move(handler));
        } catch (...) {
            onBattery = false;
        }
        if (m_powerEventVersion == version) m_onBattery = onBattery;
    }

    // Subscribed before any torrent is restored, so no event of a restored torrent is missed.
    base::AsyncQueue<torrent::TorrentEvent> events = m_engine->events();
    // The loop holds a weak pointer, so that a running task does not keep the manager alive.
    m_eventsTask = base::spawnTask(strand(), eventLoop(weak_from_this(), std::move(events)));

    // A coroutine cannot co_await inside a catch handler, so the failure is kept here and the
    // clean-up that has to wait runs after the block. Other methods below hold on to failures for
    // the same reason.
    std::exception_ptr restoreFailure;
    try {
        // Must follow the power step, because it reads m_onBattery to decide which rows stay
        // paused.
        co_await restoreManagedDownloads();
    } catch (...) {
        restoreFailure = std::current_exception();
    }
    // Undoes what start has set up so far, then passes the failure on to the caller.
    if (restoreFailure) {
        m_eventsTask->cancel();
        m_eventsTask.reset();
        if (m_powerSource) co_await m_powerSource->stop();
        std::rethrow_exception(restoreFailure);
    }

    // An interval of zero or less turns periodic saving off; resume data is then requested only by
    // saveResumeData and stop.
    if (m_resumeDataInterval.count() > 0) {
        m_resumeDataTask = base::spawnTask(strand(), resumeDataLoop(weak_from_this(), m_clock, m_resumeDataInterval));
    }
}

asio::awaitable<void> DownloadManager::stopOnStrand() {
    // Set before the first wait, because events and power changes may still arrive during the
    // waits below. From here on applyQueueLimits returns at once, so nothing new is started while
    // stopping.
    m_stopped = true;
    // Ends the loop's wait; a reaction that is running goes on to its end.
    if (m_eventsTask) {
        m_eventsTask->cancel();
        m_eventsTask.reset();
    }
    if (m_resumeDataTask) {
        m_resumeDataTask->cancel();
        m_resumeDataTask.reset();
    }
    if (m_powerSource) co_await m_powerSource->stop();
    // Asks the engine directly and waits for the answers, because the event loop that would store
    // them has been cancelled above.
    co_await saveResumeDataOnStrand();
    m_sleepAssertion->setPreventSleep(false);
}

// Applies new settings to what is already running: the global limits first, then the battery rule,
// which also runs the queue with the new slot counts. The rows are read after that, so torrents
// just started or paused are seen in their new state.
asio::awaitable<void> DownloadManager::configureOnStrand(DownloadManagerConfiguration configuration) {
    m_configuration = DownloadManagerConfiguration::make(std::move(configuration));
    co_await m_engine->setGlobalDownloadLimit(m_configuration.globalDownloadLimit);
    co_await m_engine->setGlobalUploadLimit(m_configuration.globalUploadLimit);
    co_await applyBatteryPolicy();
    const std::vector<Torrent> rows = co_await m_torrents->managedDownloads();
    for (const auto& row : rows) {
        const bool running = row.state == TorrentState::checking || row.state == TorrentState::downloading ||
                             row.state == TorrentState::seeding;
        // Limits go only to rows that are running. A row that starts later from the queued state
        // gets its limits from applyQueueLimits.
        if (running && !row.pausedByUser && !row.pausedByQueue && !row.pausedForBattery) co_await applyRowLimits(row);
    }
}

// --- Adding, pausing and resuming ---------------------------------------------------------------

asio::awaitable<core::Torrent> DownloadManager::addOnStrand(DownloadRequest request) {
    const auto hash = infoHash(request);
    if (!hash) throw DownloadManagerError::noDownloadLink();
    core::TorrentPayload payload = payloadOf(request.source);
    const core::IndexerRelease& release = request.release;

    // The request's own goal wins, then the indexer's minimum, then the configured default; the
    // time goal follows the same order. With no goal in the request, a release asking for 2.0 and
    // a default of 1.0, the row gets 2.0.
    const std::optional<double> ratioGoal =
        request.seedRatioGoal ? request.seedRatioGoal
                              : (releaseRatio(release) ? releaseRatio(release) : m_configuration.defaultSeedRatioGoal);
    const std::optional<std::int64_t> timeGoal =
        request.seedTimeGoalMinutes
            ? request.seedTimeGoalMinutes
            : (releaseSeedMinutes(release) ? releaseSeedMinutes(release) : m_configuration.defaultSeedTimeGoalMinutes);
    const std::string titleText = request.titleId.upperText();

    std::optional<Torrent> existing = co_await m_torrents->torrent(*hash);
    if (!existing) {
        std::error_code error;
        // Created before the space check, so that the check asks about a folder that exists. An
        // existing folder is not an error for this call.
        std::filesystem::create_directories(request.savePath, error);
        if (error) {
            throw base::FileError("Couldn't create the download folder " + request.savePath.string() + ".",
                                  error.message());
        }
        // Throws when space is short. As it comes before the row is stored, a refused download
        // leaves no row behind.
        co_await ensureFreeSpace(release.size, request.savePath, request.titleId, release.title);

        const base::Date now = m_now();
        Torrent row{
            .infoHash = *hash,
            .name = release.title,
            .state = TorrentState::queued,
            .savePath = request.savePath.string(),
            .size = release.size,
            .progress = 0,
            .titleId = request.titleId,
            .isStreaming = false,
            .keepAfterStream = true,
            .lastError = std::nullopt,
            .addedAt = now,
            .completedAt = std::nullopt,
            .createdAt = now,
            .updatedAt = now,
            .grabId = request.grabId,
            .episodeIds = request.episodeIds,
            .uploadedBytes = 0,
            .pausedByUser = false,
            .pausedByQueue = false,
            .pausedForBattery = false,
            .seedRatioGoal = ratioGoal,
            .seedTimeGoalMinutes = timeGoal,
            .downloadLimit = request.downloadLimit,
            .uploadLimit = request.uploadLimit,
            .importedAt = std::nullopt,
        };
        // The row and its payload must be in the store before the queue runs, because
        // applyQueueLimits finds its work there and loadIntoEngine reads the payload from there.
        co_await m_torrents->upsertWithPayload(row, std::move(payload));
        co_await m_health->resolve(std::string(downloadIssue::diskSpaceLow), titleText);
        co_await applyQueueLimits();
        // The queue step works on its own copies of the rows, so the one here is out of date. It
        // is returned only if the stored row has gone.
        std::optional<Torrent> stored = co_await m_torrents->torrent(*hash);
        co_return stored ? std::move(*stored) : std::move(row);
    }

    // Only a download in the error state may be added again; for another state the caller learns
    // that the hash is taken. The rest of the method is the restart of a failed one.
    if (existing->state != TorrentState::error) throw DownloadManagerError::alreadyManaged(existing->infoHash);

    Torrent row = std::move(*existing);
    // The row keeps its old save path, so that path is checked and not the one in the request.
    // When the release gives no size, the size known from the first attempt is used.
    co_await ensureFreeSpace(release.size ? release.size : row.size, std::filesystem::path(row.savePath),
                             request.titleId, release.title);
    // loadIntoEngine skips hashes it believes are loaded. The old torrent must leave both the
    // engine and the set, or the restart would go on with the failed one.
    if (m_loadedHashes.contains(*hash)) {
        co_await m_engine->remove(*hash, false);
        m_loadedHashes.erase(*hash);
    }
    row.name = release.title;
    row.state = TorrentState::queued;
    row.progress = 0;
    row.titleId = request.titleId;
    row.grabId = request.grabId;
    row.episodeIds = request.episodeIds;
    if (release.size) row.size = release.size;
    row.lastError = std::nullopt;
    // completeDownload sets this date only when it is empty, so a date left from the earlier run
    // would make the seeding time count from then.
    row.completedAt = std::nullopt;
    row.importedAt = std::nullopt;
    row.uploadedBytes = 0;
    row.isStreaming = false;
    row.pausedByUser = false;
    row.pausedByQueue = false;
    row.pausedForBattery = false;
    row.seedRatioGoal = ratioGoal;
    row.seedTimeGoalMinutes = timeGoal;
    row.downloadLimit = request.downloadLimit;
    row.uploadLimit = request.uploadLimit;
    // A torrent that ran before keeps its resume data.
    std::optional<core::TorrentPayload> stored = co_await m_torrents->payload(*hash);
    // The payload from the new request is used only when the store has none for this hash.
    core::TorrentPayload kept = stored ? std::move(*stored) : std::move(payload);
    co_await m_torrents->upsertWithPayload(row, std::move(kept));
    co_await m_health->resolve(std::string(downloadIssue::diskSpaceLow), titleText);
    co_await m_health->resolve(std::string(downloadIssue::downloadFailed), hash->hex());
    co_await m_health->resolve(std::string(downloadIssue::downloadHashFailed), hash->hex());
    co_await applyQueueLimits();
    std::optional<Torrent> updated = co_await m_torrents->torrent(*hash);
    co_return updated ? std::move(*updated) : std::move(row);
}

// Pauses on the user's behalf, which outranks the other reasons: the battery and queue steps skip
// rows with pausedByUser, so only a resume by the user or a new add starts the row again. An
// unknown hash is ignored.
asio::awaitable<void> DownloadManager::pauseByUserOnStrand(base::InfoHash infoHash) {
    std::optional<Torrent> row = co_await m_torrents->torrent(std::move(infoHash));
    if (!row) co_return;
    // A queued row may not be in the engine yet; then only the row changes.
    if (m_loadedHashes.contains(row->infoHash)) co_await m_engine->pause(row->infoHash);
    row->state = TorrentState::paused;
    row->pausedByUser = true;
    // The other pause reasons are dropped, so that going back to mains power or a free slot does
    // not restart what the user has paused.
    row->pausedByQueue = false;
    row->pausedForBattery = false;
    co_await m_torrents->update(*row);
    co_await updateSleepAssertion();
}

// Does not start the torrent itself but puts the row back in the queue, so a resume respects the
// slot limits and may have to wait.
asio::awaitable<void> DownloadManager::resumeByUserOnStrand(base::InfoHash infoHash) {
    std::optional<Torrent> row = co_await m_torrents->torrent(std::move(infoHash));
    if (!row) co_return;
    row->pausedByUser = false;
    row->state = TorrentState::queued;
    co_await m_torrents->update(*row);
    // On battery the row is marked as paused for it and the queue is not run. applyBatteryPolicy
    // queues the row again once the computer is on mains power or the setting is off.
    if (m_configuration.pauseOnBattery && m_onBattery) {
        row->pausedForBattery = true;
        co_await m_torrents->update(*row);
        co_return;
    }
    co_await applyQueueLimits();
}

// --- Power --------------------------------------------------------------------------------------

asio::awaitable<void> DownloadManager::onPowerChange(std::weak_ptr<DownloadManager> manager, bool onBattery) {
    std::shared_ptr<DownloadManager> self = manager.lock();
    if (!self) co_return;
    asio::awaitable<void> change = self->powerChangedOnStrand(onBattery);
    co_await self->runOnStrand(std::move(change));
}

// The new value is recorded even after stop, while the rows are left alone. The raised version
// tells a start in progress that its own reading is out of date.
asio::awaitable<void> DownloadManager::powerChangedOnStrand(bool onBattery) {
    ++m_powerEventVersion;
    m_onBattery = onBattery;
    if (m_stopped) co_return;
    try {
        co_await applyBatteryPolicy();
    } catch (...) {
        // A power change has nobody to report to; the next one or the next queue step tries again.
    }
}

asio::awaitable<void> DownloadManager::setOnBatteryOnStrand(bool onBattery) {
    ++m_powerEventVersion;
    m_onBattery = onBattery;
    if (m_stopped) co_return;
    co_await applyBatteryPolicy();
}

// Brings the rows in line with the current power state. On battery, with the setting on, queued,
// checking, downloading and seeding rows are paused; otherwise rows paused for battery return to
// the queue. Rows paused by the user are left out in both directions.
asio::awaitable<void> DownloadManager::applyBatteryPolicy() {
    std::vector<Torrent> rows = co_await m_torrents->managedDownloads();
    for (auto& row : rows) {
        if (row.pausedByUser) continue;
        if (m_configuration.pauseOnBattery && m_onBattery) {
            const bool running = row.state == TorrentState::queued || row.state == TorrentState::checking ||
                                 row.state == TorrentState::downloading || row.state == TorrentState::seeding;
            // Finished, failed and already paused rows keep their state. Marking them would make
            // them look queued after the return to mains power.
            if (!running) continue;
            if (m_loadedHashes.contains(row.infoHash)) co_await m_engine->pause(row.infoHash);
            row.state = TorrentState::paused;
            row.pausedForBattery = true;
            co_await m_torrents->update(row);
        } else if (row.pausedForBattery) {
            row.pausedForBattery = false;
            row.state = TorrentState::queued;
            co_await m_torrents->update(row);
        }
    }
    co_await applyQueueLimits();
    co_await updateSleepAssertion();
}

// --- Policies -----------------------------------------------------------------------------------

asio::awaitable<void> DownloadManager::refreshPoliciesOnStrand(base::Date now) {
    std::vector<Torrent> rows = co_await m_torrents->managedDownloads();
    for (auto& row : rows) {
        // Rows without complete data are skipped unless they are seeding; a complete row that
        // waits in the queue or is paused by it is examined too, since it may have met its goal
        // earlier.
        if (row.state != TorrentState::seeding && !hasCompleteData(row)) continue;
        if (row.pausedByUser || row.pausedForBattery) continue;
        if (!seedGoalMet(row, now)) continue;
        const bool loaded = m_loadedHashes.contains(row.infoHash);
        if (loaded) co_await m_engine->pause(row.infoHash);
        // A finished row is neither queued nor an active seed, so the queue does not start it
        // again and its slot is free.
        row.state = TorrentState::finished;
        row.pausedByQueue = false;
        co_await m_torrents->update(row);
        // Removal waits for the import: a row that has met its goal but has no import date stays,
        // so the import can still be retried.
        if (m_configuration.removeAfterSeedGoal && row.importedAt) {
            if (m_loadedHashes.contains(row.infoHash)) {
                co_await m_engine->remove(row.infoHash, false);
                m_loadedHashes.erase(row.infoHash);
            }
            co_await m_torrents->remove(row.infoHash);
        }
    }
    co_await applyQueueLimits();
}

// A row without a limit of its own sends 0, which replaces a limit set on the torrent earlier.
asio::awaitable<void> DownloadManager::applyRowLimits(const Torrent& row) {
    co_await m_engine->setDownloadLimit(row.infoHash, row.downloadLimit.value_or(0));
    co_await m_engine->setUploadLimit(row.infoHash, row.uploadLimit.value_or(0));
}

// The central step that makes the engine match the rows and the limits. It first pauses seeds
// beyond the maximum, then walks the rows in stored order and starts those that fit. Downloads
// beyond the maximum are not paused; they only keep others from starting. A failure of the store
// or of a pause or resume ends the step and reaches the caller.
asio::awaitable<void> DownloadManager::applyQueueLimits() {
    if (m_stopped) co_return;
    std::vector<Torrent> rows = co_await m_torrents->managedDownloads();

    const auto maximumSeeds = static_cast<std::size_t>(m_configuration.maximumActiveSeeds);
    std::size_t seeds = 0;
    bool pausedSeeds = false;
    for (auto& row : rows) {
        if (!isActiveSeed(row)) continue;
        // Earlier rows keep their slots: with a maximum of 2 and three active seeds, the third is
        // paused. The flag set below marks it as waiting for a slot, apart from a pause by the
        // user.
        if (++seeds <= maximumSeeds) continue;
        co_await m_engine->pause(row.infoHash);
        row.state = TorrentState::paused;
        row.pausedByQueue = true;
        co_await m_torrents->update(row);
        pausedSeeds = true;
    }
    // Reads the rows afresh, so that the counts below and the restart loop see the paused seeds as
    // paused.
    if (pausedSeeds) rows = co_await m_torrents->managedDownloads();

    const auto maximumDownloads = static_cast<std::size_t>(m_configuration.maximumActiveDownloads);
    std::size_t activeDownloads = static_cast<std::size_t>(std::count_if(rows.begin(), rows.end(), isActiveDownload));
    std::size_t activeSeeds = static_cast<std::size_t>(std::count_if(rows.begin(), rows.end(), isActiveSeed));

    // The two counters are raised as rows start, so one pass does not exceed the limits even when
    // many rows wait.
    for (auto& row : rows) {
        if (row.pausedByUser || row.pausedForBattery) continue;
        const bool complete = hasCompleteData(row);
        // Catches rows queued while on battery, such as a download just added, before they can
        // take a slot.
        if (m_configuration.pauseOnBattery && m_onBattery && row.state == TorrentState::queued) {
            row.state = TorrentState::paused;
            row.pausedForBattery = true;
            co_await m_torrents->update(row);
            continue;
        }
        // These rows were loaded when they were started, so resuming them is enough. Completeness
        // picks the limit: a complete row needs a seed slot, another one a download slot.
        if (row.state == TorrentState::paused && row.pausedByQueue) {
            if (complete && activeSeeds < maximumSeeds) {
                co_await applyRowLimits(row);
                co_await m_engine->resume(row.infoHash);
                row.state = TorrentState::seeding;
                row.pausedByQueue = false;
                co_await m_torrents->update(row);
                ++activeSeeds;
            } else if (!complete && activeDownloads < maximumDownloads) {
                co_await m_engine->resume(row.infoHash);
                row.state = TorrentState::downloading;
                row.pausedByQueue = false;
                co_await m_torrents->update(row);
                ++activeDownloads;
            }
            continue;
        }
        if (row.state != TorrentState::queued) continue;
        // With both kinds in one queue, a full set of downloads does not hold back a seed, and the
        // other way round. The row stays queued for a later pass.
        if (complete ? activeSeeds >= maximumSeeds : activeDownloads >= maximumDownloads) continue;

        // A row whose torrent cannot be loaded must not hold the queue up: it fails on its own.
        std::exception_ptr loadFailure;
        try {
            // Does nothing for a torrent the engine already holds, such as one resumed by the
            // user; the resume below then starts it.
            co_await loadIntoEngine(row, false);
        } catch (...) {
            loadFailure = std::current_exception();
        }
        if (loadFailure) {
            const std::string message = "Couldn't start " + row.name + ": " + describe(loadFailure);
            try {
                // The error state takes the row out of the queue, so later passes do not try it
                // again, and add accepts the same hash once more. If even this write fails, the
                // remaining rows still get their turn.
                co_await m_torrents->updateProgress(row.infoHash, 0, TorrentState::error, message);
            } catch (...) {
            }
            co_await reportQuietly(downloadIssue::downloadFailed, Severity::error, message,
                                   std::string("retryDownload"), row.infoHash.hex());
            continue;
        }
        if (complete) {
            co_await applyRowLimits(row);
            co_await m_engine->resume(row.infoHash);
            row.state = TorrentState::seeding;
            row.pausedByQueue = false;
            co_await m_torrents->update(row);
            ++activeSeeds;
        } else {
            co_await m_engine->resume(row.infoHash);
            row.state = TorrentState::downloading;
            row.pausedByQueue = false;
            co_await applyRowLimits(row);
            co_await m_torrents->update(row);
            ++activeDownloads;
        }
    }
    co_await updateSleepAssertion();
}

// Keeps the computer awake only while a row is downloading; seeding, checking and queued rows do
// not count. If the rows cannot be read, sleep is allowed.
asio::awaitable<void> DownloadManager::updateSleepAssertion() {
    if (!m_configuration.preventSleepWhileDownloading) {
        m_sleepAssertion->setPreventSleep(false);
        co_return;
    }
    bool downloading = false;
    try {
        const std::vector<Torrent> rows = co_await m_torrents->managedDownloads();
        downloading = std::any_of(rows.begin(), rows.end(), [](const Torrent& row) {
            return row.state == TorrentState::downloading && !row.pausedByUser && !row.pausedForBattery;
        });
    } catch (...) {
        downloading = false;
    }
    m_sleepAssertion->setPreventSleep(downloading);
}

asio::awaitable<void> DownloadManager::runQueueIgnoringFailure() {
    try {
        co_await applyQueueLimits();
    } catch (...) {
        // Reactions to events never fail; the next queue step tries again.
    }
}

// --- Restore, loading and resume data -----------------------------------------------------------

asio::awaitable<void> DownloadManager::loadIntoEngine(const Torrent& row, bool paused) {
    if (m_loadedHashes.contains(row.infoHash)) co_return;
    std::optional<core::TorrentPayload> payload = co_await m_torrents->payload(row.infoHash);
    if (!payload) throw DownloadManagerError::unsupportedPayload();
    switch (payload->kind) {
        case core::TorrentPayload::Kind::magnet: {
            // A magnet payload is the text of the link as raw bytes, not terminated by a zero, so
            // the length must be passed along.
            std::string link(reinterpret_cast<const char*>(payload->data.data()), payload->data.size());
            if (!base::isValidUtf8(link)) throw DownloadManagerError::unsupportedPayload();
            co_await m_engine->addMagnet(std::move(link), row.savePath, paused);
            break;
        }
        case core::TorrentPayload::Kind::file: {
            std::vector<std::uint8_t> data = toBytes(payload->data);
            co_await m_engine->addTorrent(std::move(data), row.savePath, paused);
            break;
        }
        case core::TorrentPayload::Kind::resume: {
            std::vector<std::uint8_t> data = toBytes(payload->data);
            co_await m_engine->addResumeData(std::move(data), row.savePath, paused);
            break;
        }
    }
    // Recorded only after the engine has accepted the torrent. A failed attempt leaves the hash
    // out, so a later one is not skipped.
    m_loadedHashes.insert(row.infoHash);
}

// Brings the stored rows back after a start. Rows that may run are only queued, and the queue step
// at the end loads them as slots allow; rows that stay paused are loaded at once in the paused
// state. A failure is reported for its own row and the others go on.
asio::awaitable<void> DownloadManager::restoreManagedDownloads() {
    std::vector<Torrent> rows = co_await m_torrents->managedDownloads();
    for (auto& row : rows) {
        std::optional<core::TorrentPayload> payload = co_await m_torrents->payload(row.infoHash);
        if (!payload) continue;
        std::exception_ptr failure;
        try {
            // A battery pause holds only while the computer is still on battery: a row paused that
            // way and restored on mains power is queued again. A pause by the user holds in either
            // case.
            if (!row.pausedByUser && !(row.pausedForBattery && m_onBattery)) {
                row.state = TorrentState::queued;
                row.pausedByQueue = false;
                row.pausedForBattery = false;
                co_await m_torrents->update(row);
            } else {
                co_await loadIntoEngine(row, true);
            }
        } catch (...) {
            failure = std::current_exception();
        }
        if (failure) {
            co_await reportQuietly(downloadIssue::downloadRestoreFailed, Severity::error,
                                   "Couldn't restore " + row.name + ": " + describe(failure),
                                   std::string("retryDownload"), row.infoHash.hex());
        }
    }
    co_await applyQueueLimits();
}

// Saves resume data for the loaded torrents and waits for it. Failures become warnings and are not
// thrown, so that stop can go on to its last step.
asio::awaitable<void> DownloadManager::saveResumeDataOnStrand() {
    std::vector<Torrent> rows;
    try {
        rows = co_await m_torrents->managedDownloads();
    } catch (...) {
        co_return;
    }
    // The engine can answer only for torrents it holds. The rows are filtered in place so that
    // rows, ids and results share the same index.
    std::erase_if(rows, [this](const Torrent& row) { return !m_loadedHashes.contains(row.infoHash); });
    if (rows.empty()) co_return;

    std::vector<torrent::TorrentID> ids;
    ids.reserve(rows.size());
    for (const auto& row : rows) ids.push_back(row.infoHash);
    std::vector<torrent::ResumeDataResult> results;
    std::string sessionFailure;
    try {
        results = co_await m_engine->saveResumeData(std::move(ids));
    } catch (...) {
        sessionFailure = describe(std::current_exception());
    }

    for (std::size_t i = 0; i < rows.size(); ++i) {
        const Torrent& row = rows[i];
        // When the whole request failed, each row is reported with that reason. Otherwise the
        // row's own result decides, and a result list shorter than the rows counts as no answer
        // for those at the end.
        std::string failure = sessionFailure;
        if (sessionFailure.empty()) {
            if (i < results.size() && results[i].data) {
                try {
                    core::TorrentPayload resume{core::TorrentPayload::Kind::resume, fromBytes(*results[i].data)};
                    co_await m_torrents->savePayload(row.infoHash, std::move(resume));
                    // Skips the report below, which is reached only with a failure to tell.
                    continue;
                } catch (...) {
                    failure = describe(std::current_exception());
                }
            } else {
                failure = i < results.size() ? redacted(results[i].failure) : "no answer from the torrent session";
            }
        }
        co_await reportQuietly(downloadIssue::resumeDataFailed, Severity::warning,
                               "Couldn't save resume data for " + row.name + ": " + failure, std::nullopt,
                               row.infoHash.hex());
    }
}

// Unlike saveResumeDataOnStrand this only asks; the data comes later as ResumeData events, which
// handleEvent stores, so the periodic loop does not wait for it.
asio::awaitable<void> DownloadManager::requestResumeDataOnStrand() {
    try {
        const std::vector<Torrent> rows = co_await m_torrents->managedDownloads();
        std::vector<torrent::TorrentID> ids;
        for (const auto& row : rows) {
            if (m_loadedHashes.contains(row.infoHash)) ids.push_back(row.infoHash);
        }
        if (!ids.empty()) co_await m_engine->requestResumeData(std::move(ids));
    } catch (...) {
        // The next period, or the stop, asks again.
    }
}

asio::awaitable<void> DownloadManager::resumeDataLoop(std::weak_ptr<DownloadManager> manager,
                                                      std::shared_ptr<base::Clock> clock,
                                                      base::Clock::Duration interval) {
    while (true) {
        co_await clock->sleep(interval);
        // Locked after the sleep and released at the end of each round, so the waiting loop does
        // not keep the manager alive. It ends at the first wake-up after the manager has gone.
        std::shared_ptr<DownloadManager> self = manager.lock();
        if (!self) co_return;
        // The answers arrive as events, which the event loop stores.
        co_await self->requestResumeDataOnStrand();
    }
}

// --- Events -------------------------------------------------------------------------------------

asio::awaitable<void> DownloadManager::eventLoop(std::weak_ptr<DownloadManager> manager,
                                                 base::AsyncQueue<torrent::TorrentEvent> events) {
    while (true) {
        std::optional<torrent::TorrentEvent> event = co_await events.next();
        if (!event) co_return;
        // An event can be taken from the queue just as the loop is cancelled. It is dropped, so
        // that no new reaction begins after stop.
        const asio::cancellation_state state = co_await asio::this_coro::cancellation_state;
        if (state.cancelled() != asio::cancellation_type::none) co_return;
        std::shared_ptr<DownloadManager> self = manager.lock();
        // Without a manager the events have no use; the loop only empties the queue until it
        // closes or the task is cancelled.
        if (!self) continue;
        // The reaction runs as a task of its own: cancelling the loop ends only this wait, and the
        // reaction still goes through all of its steps.
        auto reaction = [](std::shared_ptr<DownloadManager> owner, torrent::TorrentEvent e) -> asio::awaitable<void> {
            co_await owner->handleEvent(e);
            // Called after the whole reaction, so a listener sees the rows as the event has left
            // them.
            if (owner->m_eventHandled) owner->m_eventHandled(e);
        };
        // The lambda captures nothing and takes its data as parameters. Parameters are copied into
        // the coroutine frame, while captures would stay in the lambda object, which is destroyed
        // at the end of this round even if the reaction still runs.
        asio::awaitable<void> body = reaction(self, std::move(*event));
        base::Task<void> handling = base::spawnTask(self->strand(), std::move(body));
        // The reaction owns the manager for as long as it needs it; the loop gives up its share
        // before waiting.
        self.reset();
        // Waiting here keeps the reactions in the order of the events: the next one begins only
        // after this one has ended.
        co_await handling.join();
    }
}

// Maps each event to its reaction, then runs the queue, since a change in one torrent may have
// freed a slot. Kinds not listed here are ignored. The event is taken by value, so the pointers
// from get_if stay valid across the waits.
asio::awaitable<void> DownloadManager::handleEvent(torrent::TorrentEvent event) {
    namespace ev = torrent::events;
    if (std::holds_alternative<ev::Removed>(event)) {
        co_await runQueueIgnoringFailure();
    } else if (auto* checked = std::get_if<ev::Checked>(&event)) {
        co_await syncStatus(checked->torrent);
        co_await runQueueIgnoringFailure();
    } else if (auto* changed = std::get_if<ev::StateChanged>(&event)) {
        co_await syncStatus(changed->torrent);
        co_await runQueueIgnoringFailure();
    } else if (auto* paused = std::get_if<ev::Paused>(&event)) {
        co_await syncStatus(paused->torrent);
        co_await runQueueIgnoringFailure();
    } else if (auto* resumed = std::get_if<ev::Resumed>(&event)) {
        co_await syncStatus(resumed->torrent);
        co_await runQueueIgnoringFailure();
    } else if (auto* hashFailed = std::get_if<ev::HashFailed>(&event)) {
        co_await handleHashFailure(hashFailed->torrent);
        co_await runQueueIgnoringFailure();
    } else if (auto* finished = std::get_if<ev::Finished>(&event)) {
        co_await completeDownload(finished->torrent);
        co_await runQueueIgnoringFailure();
    } else if (auto* error = std::get_if<ev::Error>(&event)) {
        co_await handleError(error->torrent, error->message);
        co_await runQueueIgnoringFailure();
    } else if (auto* resumeData = std::get_if<ev::ResumeData>(&event)) {
        try {
            core::TorrentPayload resume{core::TorrentPayload::Kind::resume, fromBytes(resumeData->data)};
            co_await m_torrents->savePayload(resumeData->torrent, std::move(resume));
        } catch (...) {
            // A torrent without a row (a stream's) has nowhere to keep it.
        }
        co_await runQueueIgnoringFailure();
    }
}

// Copies the engine's view of a torrent into its row. An unknown row or a failed status query
// leaves the row as it was, and the event is passed over.
asio::awaitable<void> DownloadManager::syncStatus(torrent::TorrentID id) {
    std::optional<Torrent> row;
    torrent::TorrentStatus status;
    try {
        row = co_await m_torrents->torrent(id);
        if (!row) co_return;
        status = co_await m_engine->status(id);
    } catch (...) {
        co_return;
    }
    row->progress = status.progress;
    // The stored amount does not go down: with 500 in the row and counters of 20 and 0 from the
    // engine, 500 is kept. Otherwise a counter that begins again at zero would push a ratio goal
    // out of reach.
    row->uploadedBytes = std::max({row->uploadedBytes, status.payloadUploaded, status.allTimeUploaded});
    row->state = storedState(status);
    try {
        co_await m_torrents->update(*row);
    } catch (...) {
    }
    // Looks at the engine's state and not the stored one, so a seeding torrent that is paused is
    // examined too. It comes after the row is updated, because the policies read the rows from the
    // store.
    if (status.state == torrent::TorrentState::finished || status.state == torrent::TorrentState::seeding) {
        try {
            co_await refreshPoliciesOnStrand(m_now());
        } catch (...) {
        }
    }
}

// Marks the row complete, offers it to the importer and then applies the seeding goals. If the
// importer declines or fails, the row keeps seeding and an issue offers a retry.
asio::awaitable<void> DownloadManager::completeDownload(torrent::TorrentID id) {
    std::optional<Torrent> row;
    try {
        row = co_await m_torrents->torrent(id);
    } catch (...) {
        co_return;
    }
    if (!row) co_return;
    row->progress = 1.0;
    // Only the first completion counts; a repeated event does not restart the seeding time.
    if (!row->completedAt) row->completedAt = m_now();
    row->state = TorrentState::seeding;
    // The import goes on even if the row could not be stored, as the importer gets its data from
    // the copy made below.
    try {
        co_await m_torrents->update(*row);
    } catch (...) {
    }

    const DownloadCompletion completion = DownloadCompletion::from(*row);
    std::exception_ptr failure;
    bool imported = false;
    try {
        imported = co_await m_completionSink->completed(completion);
        if (imported) {
            // This date is what allows refreshPoliciesOnStrand to remove the row after its seed
            // goal, so it is set only once the importer has answered true.
            row->importedAt = m_now();
            co_await m_torrents->update(*row);
            co_await m_health->resolve(std::string(downloadIssue::downloadFailed), completion.infoHash.hex());
            co_await m_health->resolve(std::string(downloadIssue::importFailed), completion.infoHash.hex());
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        co_await reportQuietly(downloadIssue::importFailed, Severity::error,
                               "Couldn't import " + completion.releaseName + ": " + describe(failure),
                               std::string("retryImport"), completion.infoHash.hex());
    } else if (!imported) {
        co_await reportQuietly(downloadIssue::importFailed, Severity::warning,
                               "Couldn't import the completed download " + completion.releaseName + ".",
                               std::string("retryImport"), completion.infoHash.hex());
    }
    try {
        // Runs after the import, so a row whose goal is already met can be removed in this same
        // step.
        co_await refreshPoliciesOnStrand(m_now());
    } catch (...) {
    }
}

// Reports the failure and lists the release, but leaves the torrent in the engine and its row
// unchanged.
asio::awaitable<void> DownloadManager::handleHashFailure(torrent::TorrentID id) {
    co_await reportQuietly(downloadIssue::downloadHashFailed, Severity::error, std::string(kHashFailureMessage),
                           std::string("retryDownload"), id.hex());
    co_await blocklistRelease(std::move(id), std::string(kHashFailureMessage));
}

// Takes the torrent out of the engine and puts its row into the error state, which is what lets
// add accept the hash again. The steps are independent: a failure in one does not keep the others
// from running.
asio::awaitable<void> DownloadManager::handleError(torrent::TorrentID id, std::string message) {
    message = redacted(message);
    try {
        co_await m_engine->remove(id, false);
    } catch (...) {
    }
    // Done even if the engine's removal failed, so that a retry loads the torrent anew instead of
    // being skipped as loaded.
    m_loadedHashes.erase(id);
    try {
        co_await m_torrents->updateProgress(id, 0, TorrentState::error, message);
    } catch (...) {
    }
    co_await reportQuietly(downloadIssue::downloadFailed, Severity::error, message, std::string("retryDownload"),
                           id.hex());
    // Comes after the row update and needs the row to be still there, since the title and the
    // release name are read from it.
    co_await blocklistRelease(std::move(id), message);
}

// Lists a failed release under its title, once per hash. Without a blocklist, a row or a title
// there is nothing to list it under, and the call ends quietly.
asio::awaitable<void> DownloadManager::blocklistRelease(base::InfoHash infoHash, std::string reason) {
    if (!m_blocklist) co_return;
    std::optional<Torrent> row;
    try {
        row = co_await m_torrents->torrent(infoHash);
    } catch (...) {
        co_return;
    }
    if (!row || !row->titleId) co_return;
    std::vector<core::BlocklistEntry> entries;
    try {
        entries = co_await m_blocklist->entries(*row->titleId);
    } catch (...) {
        // A list that cannot be read counts as empty, so the release is still entered.
        entries.clear();
    }
    const bool listed = std::any_of(entries.begin(), entries.end(),
                                    [&](const core::BlocklistEntry& entry) { return entry.infoHash == infoHash; });
    if (listed) co_return;
    // An entry holds one episode, so a release with several is entered under the first; one
    // without episodes has only its title.
    core::BlocklistEntry entry{
        .id = base::Uuid::random(),
        .titleId = *row->titleId,
        .episodeId = row->episodeIds.empty() ? std::nullopt : std::optional<base::Uuid>(row->episodeIds.front()),
        .indexerId = std::nullopt,
        .releaseTitle = row->name,
        .infoHash = infoHash,
        .reason = redacted(reason),
        .createdAt = m_now(),
    };
    try {
        co_await m_blocklist->add(std::move(entry));
    } catch (...) {
    }
}

// Returns when there is room and throws when there is not, after reporting the issue under the
// title. If the free space or the size is unknown, or the size is negative, the download goes
// ahead unchecked.
asio::awaitable<void> DownloadManager::ensureFreeSpace(std::optional<std::int64_t> bytes, std::filesystem::path folder,
                                                       base::Uuid titleId, std::string name) {
    const std::optional<std::int64_t> free = m_freeSpace(folder);
    if (!free || !bytes || *bytes < 0) co_return;
    std::int64_t required = 0;
    // The reserve is added to the size: 4,000 bytes with a reserve of 1,000 need 5,000, so 5,000
    // free pass and 4,999 do not. A sum beyond the 64-bit range is refused, with the largest value
    // standing for the need.
    const bool overflowed = __builtin_add_overflow(*bytes, m_configuration.reservedFreeSpaceBytes, &required);
    if (overflowed) {
        required = std::numeric_limits<std::int64_t>::max();
    } else if (*free >= required) {
        co_return;
    }
    co_await reportQuietly(downloadIssue::diskSpaceLow, Severity::error,
                           fmt::format("Not enough free space for {}. Need {} bytes, have {}.", name, required, *free),
                           std::string("chooseDownloadFolder"), titleId.upperText());
    throw DownloadManagerError::insufficientSpace(required, *free);
}

// For reports made while another failure or event is being handled. A health store that fails must
// not replace that failure or end the reaction, so its exception is dropped.
asio::awaitable<void> DownloadManager::reportQuietly(std::string_view code, Severity severity, std::string message,
                                                     std::optional<std::string> fixAction,
                                                     std::optional<std::string> entityId) {
    try {
        co_await m_health->report(std::string(code), severity, redacted(message), std::move(fixAction),
                                  std::move(entityId));
    } catch (...) {
        // Best effort: the catalogue stays as it was.
    }
}

}  // namespace pellora::engine
