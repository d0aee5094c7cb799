#pragma once
// The release automation: a scheduled sync of every wanted target against each indexer's recent
// feed, and a search now for chosen targets with targeted queries. It judges the releases of each
// target, hands the best acceptable one to the download manager, records every decision as a grab
// row with a history event, blocklists releases whose grab fails, and keeps indexer health.
//
// A service on its own strand: operations run there one at a time between suspension points (a
// sync and a search now can interleave; runs share no state). The scheduler is a timer coroutine
// on the injected clock that holds the service weakly. Entry points never fail: failures end in
// the result, a health issue or a stored row.

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <asio/any_io_executor.hpp>
#include <asio/awaitable.hpp>

#include "base/Date.hpp"
#include "base/JSONValue.hpp"
#include "base/async/Clock.hpp"
#include "base/async/Service.hpp"
#include "base/async/Task.hpp"
#include "core/records/Grab.hpp"
#include "core/records/IndexerRelease.hpp"
#include "core/search/IndexerSearchOutcome.hpp"
#include "engine/automation/AutomationTarget.hpp"
#include "engine/downloads/DownloadRequest.hpp"

namespace pellora::base {
class HttpClient;
}

namespace pellora::core {
class BlocklistRepository;
class GrabRepository;
class HealthIssueRepository;
class HistoryRepository;
class IndexerRepository;
struct HistoryEvent;
struct ReleaseDecision;
}  // namespace pellora::core

namespace pellora::engine {

class ReleaseGrabber;
class ReleaseSearching;

// Everything the automation is built from. `indexers` may be absent (no search counters are kept);
// without a `sourceResolver`, `ReleaseAutomation::resolveDownloadSource` over `httpClient` is used.
struct ReleaseAutomationConfiguration {
    std::shared_ptr<ReleaseSearching> search;
    // The targets of a scheduled sync.
    std::function<asio::awaitable<std::vector<AutomationTarget>>()> targets;
    std::shared_ptr<ReleaseGrabber> grabber;
    std::shared_ptr<core::GrabRepository> grabs;
    std::shared_ptr<core::BlocklistRepository> blocklist;
    std::shared_ptr<core::HistoryRepository> history;
    std::shared_ptr<core::HealthIssueRepository> health;
    std::shared_ptr<core::IndexerRepository> indexers;
    // Reloads the indexer configuration before every search.
    std::function<asio::awaitable<void>()> refreshIndexers;
    // Seconds between scheduled syncs; below 60 (or not a number) counts as 60.
    double interval = 900;
    std::function<asio::awaitable<DownloadSource>(core::IndexerRelease)> sourceResolver;
    std::shared_ptr<base::HttpClient> httpClient;
    // The scheduler's clock; the machine's steady clock when absent.
    std::shared_ptr<base::Clock> clock;
    // The time stamps of the rows and events written.
    std::function<base::Date()> now = base::currentDate;
    // A number in [0, 1) that places each firing within the tolerance; random when absent.
    std::function<double()> jitter;
};

class ReleaseAutomation : public base::Service<ReleaseAutomation> {
public:
    static std::shared_ptr<ReleaseAutomation> create(const asio::any_io_executor& executor,
                                                     ReleaseAutomationConfiguration configuration);

    // Seconds between scheduled syncs (at least 60) and how far a firing may stray from it.
    double interval() const noexcept { return m_interval; }
    double tolerance() const noexcept;

    // Starts the scheduled sync (a second start does nothing); the first sync comes one interval
    // later, never at once. `stop` ends it; a later `start` schedules anew. A sync that has handed a
    // release to the download manager is not cut: `stop` waits (two seconds at most on the clock)
    // until that grab and the target's other decisions are recorded.
    asio::awaitable<void> start();
    asio::awaitable<void> stop();
    // Whether the scheduled sync is on.
    asio::awaitable<bool> isScheduled();

    asio::awaitable<AutomationRunResult> syncRSS(base::Date now);
    asio::awaitable<AutomationRunResult> searchNow(AutomationTarget target, base::Date now);
    asio::awaitable<AutomationRunResult> searchNow(std::vector<AutomationTarget> targets, base::Date now);

    // A release's magnet link, else the torrent file behind its download link (http and https only,
    // 8 MiB at most, accepted only as a bencoded dictionary holding "info"). Throws
    // DownloadManagerError `unsupportedPayload` for any other answer and `noDownloadLink` without a
    // link; transport failures pass through.
    static asio::awaitable<DownloadSource> resolveDownloadSource(base::HttpClient& client,
                                                                 core::IndexerRelease release);

    // Raises or resolves the "indexerFailure" issue of each indexer and keeps its row's counters.
    asio::awaitable<void> recordIndexerOutcomes(std::vector<core::IndexerSearchOutcome> outcomes, base::Date now);

    // Judges, grabs and records the releases of one search for each target in order.
    asio::awaitable<AutomationRunResult> run(std::vector<core::IndexerRelease> releases,
                                             std::vector<AutomationTarget> targets, AutomationSearchOrigin origin,
                                             bool ignoreDelay, base::Date now);

    ReleaseAutomation(const asio::any_io_executor& executor, ReleaseAutomationConfiguration configuration);

private:
    struct Attempt;
    struct TargetRun;

    asio::awaitable<AutomationRunResult> syncOnStrand(base::Date now);
    asio::awaitable<AutomationRunResult> searchTargetsOnStrand(std::vector<AutomationTarget> targets, base::Date now);
    asio::awaitable<AutomationRunResult> searchOneOnStrand(const AutomationTarget& target, base::Date now);
    asio::awaitable<void> recordOutcomesOnStrand(std::vector<core::IndexerSearchOutcome> outcomes, base::Date now);
    asio::awaitable<AutomationRunResult> runOnStrandImpl(std::vector<core::IndexerRelease> releases,
                                                         std::vector<AutomationTarget> targets,
                                                         AutomationSearchOrigin origin, bool ignoreDelay,
                                                         base::Date now);
    asio::awaitable<void> stopOnStrand();
    // Adds one resolved release (or records why it could not be resolved) and, once it is grabbed,
    // the target's rows; run whole, whatever cancels the run meanwhile.
    asio::awaitable<Attempt> grabAndRecord(const AutomationTarget& target, const core::ReleaseDecision& decision,
                                           AutomationSearchOrigin origin, std::optional<DownloadSource> source,
                                           std::exception_ptr unresolved, TargetRun& run,
                                           const std::set<std::string>& attemptedReleaseIDs,
                                           const std::vector<core::IndexerRelease>& releases);
    asio::awaitable<Attempt> attemptGrab(const AutomationTarget& target, const core::ReleaseDecision& decision,
                                         AutomationSearchOrigin origin, std::optional<DownloadSource> source,
                                         std::exception_ptr unresolved);
    // One row for every decision of the target not attempted, then the grabbed one.
    asio::awaitable<void> recordTarget(const AutomationTarget& target, const TargetRun& run,
                                       const std::set<std::string>& attemptedReleaseIDs,
                                       const std::vector<core::IndexerRelease>& releases,
                                       AutomationSearchOrigin origin);
    asio::awaitable<void> recordFailure(const AutomationTarget& target, const core::IndexerRelease& release,
                                        AutomationSearchOrigin origin, std::int64_t score, std::string failure);
    asio::awaitable<void> recordRejected(const AutomationTarget& target, const core::ReleaseDecision& decision,
                                         AutomationSearchOrigin origin);
    asio::awaitable<void> recordGrabbed(const AutomationTarget& target, const TargetRun& run,
                                        const std::vector<core::IndexerRelease>& releases,
                                        AutomationSearchOrigin origin);
    // Stores one grab row for the target's release, then its history event.
    asio::awaitable<void> writeRow(const AutomationTarget& target, const core::IndexerRelease& release,
                                   AutomationSearchOrigin origin, base::Uuid id, core::Grab::Outcome outcome,
                                   std::int64_t score, base::JSONValue reason);
    asio::awaitable<void> appendEvent(core::HistoryEvent event);

    static asio::awaitable<void> runSchedule(std::weak_ptr<ReleaseAutomation> weak, std::shared_ptr<base::Clock> clock,
                                             base::Clock::Duration interval, base::Clock::Duration tolerance,
                                             std::function<double()> jitter);

    ReleaseAutomationConfiguration m_config;
    double m_interval = 900;
    base::Task<void> m_scheduler;
};

}  // namespace pellora::engine
