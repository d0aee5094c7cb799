/*
 * Finds releases for wanted targets through indexer searches, grabs one acceptable release per
 * target and stores what became of the others. A timer loop or a public call hops onto the
 * service's strand, runs a search, records each indexer's outcome and hands the releases to the
 * run. The run filters and judges them per target, then tries accepted decisions in order until
 * one is grabbed. The add and the rows that follow it form one step that cancellation can't split.
 * Writes to the stores are best effort: their failures are dropped, while cancellation still
 * passes through.
 */
#include "engine/automation/ReleaseAutomation.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <random>
#include <set>
#include <stdexcept>
#include <string>
#include <unordered_set>
#include <utility>

#include "base/InfoHash.hpp"
#include "base/SecretRedactor.hpp"
#include "base/async/Cancellation.hpp"
#include "base/async/Race.hpp"
#include "base/async/Uninterrupted.hpp"
#include "base/http/HttpClient.hpp"
#include "base/text/Text.hpp"
#include "core/decisions/ReleaseBlocklist.hpp"
#include "core/decisions/ReleaseCandidate.hpp"
#include "core/decisions/ReleaseDecision.hpp"
#include "core/decisions/ReleaseDecisionEngine.hpp"
#include "core/records/BlocklistRepository.hpp"
#include "core/records/GrabRepository.hpp"
#include "core/records/HealthIssueRepository.hpp"
#include "core/records/HistoryRepository.hpp"
#include "core/records/IndexerRepository.hpp"
#include "core/release/QualityTier.hpp"
#include "engine/downloads/DownloadManagerError.hpp"
#include "engine/downloads/ReleaseGrabber.hpp"
#include "engine/play/ReleaseSearching.hpp"
#include "engine/play/TorrentFileDownload.hpp"
#include "engine/play/TorrentSourceError.hpp"

namespace pellora::engine {

namespace {

// Seconds. The constructor raises any shorter interval to this floor.
constexpr double kMinimumInterval = 60;
// Seconds. The cap takes effect from an interval of 900 upward, where a third of the interval
// reaches 300.
constexpr double kMaximumTolerance = 300;
// Passed to the indexer repository with each outcome, together with the disable time below;
// nothing in the automation itself counts failures.
constexpr std::int64_t kFailureThreshold = 5;
// Six hours, in seconds.
constexpr double kDisableSeconds = 21600;
// Raising and resolving an issue must use the same code and the same entity text, or a later
// success would not match the issue that a failure raised.
const std::string kIndexerFailureCode = "indexerFailure";
constexpr base::Clock::Duration kStopBound = std::chrono::seconds(2);

// Turns a task into an awaitable that completes normally however the task ended, so that in
// stopOnStrand an error reaching the caller comes from the timeout or from the caller's own
// cancellation. The handle is taken by value, which keeps it in this coroutine's frame while the
// join is pending.
asio::awaitable<void> endOf(base::Task<void> task) {
    try {
        co_await task.join();
    } catch (...) {
        // Its cancellation or failure ends it as well; only the end counts here.
    }
}

// Runs a write or read whose failure the automation drops; cancellation still ends the caller.
template <class F>
asio::awaitable<bool> bestEffort(F& work) {
    // The work comes in by reference because a lambda coroutine reads its captures through the
    // lambda object. Callers therefore keep the lambda in a named local and await this call before
    // that local goes out of scope; passing on a coroutine that outlives its lambda would leave it
    // reading dead captures.
    try {
        co_await work();
        co_return true;
    } catch (...) {
        // Swallowing a cancellation here would let a stopped run carry on with its next write.
        if (base::isCancellation(std::current_exception())) throw;
        co_return false;
    }
}

// The description stored for a failed grab: the download manager's own textual form, another
// error's sentence, always with any secret of an address masked.
std::string failureText(const std::exception_ptr& failure) {
    // Handlers are tried from top to bottom, so the more specific error types have to stay above
    // the general ones. Each branch only fills the text, which lets the single return below mask
    // them all.
    std::string text;
    try {
        std::rethrow_exception(failure);
    } catch (const DownloadManagerError& error) {
        text = error.textualForm();
    } catch (const base::Error& error) {
        text = error.userMessage();
    } catch (const std::exception& error) {
        text = error.what();
    } catch (...) {
        text = "An unknown error occurred.";
    }
    return base::SecretRedactor::redactQueryValues(text);
}

// Every origin other than rss is stored as a search, so a new enumerator would land there too
// unless it is handled here.
core::Grab::Origin grabOrigin(AutomationSearchOrigin origin) {
    return origin == AutomationSearchOrigin::rss ? core::Grab::Origin::rss : core::Grab::Origin::search;
}

// Empty for a target without an episode. Grab rows, blocklist entries and the decision context all
// take their episode from here, which keeps them in agreement.
std::optional<base::Uuid> episodeIdOf(const AutomationTarget& target) {
    if (!target.wanted.episode) return std::nullopt;
    return target.wanted.episode->id;
}

// One Delayed rejection is enough, even beside others, so a release turned down for quality and
// for delay still counts as delayed.
bool isDelayed(const core::ReleaseDecision& decision) {
    return std::any_of(decision.rejections.begin(), decision.rejections.end(),
                       [](const core::Rejection& r) { return r.is<core::Rejection::Delayed>(); });
}

// Keeps the order of the rejections and gives an empty array when there are none, which happens
// for an accepted release that was never attempted.
base::JSONValue rejectionsJson(const std::vector<core::Rejection>& rejections) {
    base::JSONArray list;
    for (const auto& rejection : rejections) {
        list.push_back(
            base::JSONValue::object({{"code", std::string(rejection.code())}, {"message", rejection.message()}}));
    }
    return base::JSONValue(std::move(list));
}

}  // namespace

// The outcome of one grab attempt.
struct ReleaseAutomation::Attempt {
    // The kind steers the loop over a target's decisions: grabbed and alreadyManaged end it,
    // noSpace and failed move on to the next accepted release. By the time noSpace or failed is
    // returned, the attempt has already written its own row.
    enum class Kind { grabbed, noSpace, failed, alreadyManaged };
    Kind kind = Kind::failed;
    // Only meaningful for the grabbed kind; the other outcomes leave it at its default.
    base::Uuid grabId;
};

// The grab of one target, when it has one.
struct ReleaseAutomation::TargetRun {
    // Set together with releaseId, and only after a successful add. recordTarget takes its
    // presence to mean that releaseId names the grabbed decision.
    std::optional<base::Uuid> grabId;
    std::string releaseId;
    // The loop over a target holds references into this list while it awaits, so it must not be
    // changed once the attempts begin.
    std::vector<core::ReleaseDecision> decisions;
};

// The service has to be owned by a shared_ptr, because start hands weak_from_this to the schedule.
std::shared_ptr<ReleaseAutomation> ReleaseAutomation::create(const asio::any_io_executor& executor,
                                                             ReleaseAutomationConfiguration configuration) {
    return std::make_shared<ReleaseAutomation>(executor, std::move(configuration));
}

ReleaseAutomation::ReleaseAutomation(const asio::any_io_executor& executor,
                                     ReleaseAutomationConfiguration configuration)
    : Service(executor), m_config(std::move(configuration)) {
    // NaN needs its own test because every comparison with it is false, so std::max would return
    // the NaN itself. Otherwise 30 becomes 60 and 900 stays 900.
    m_interval = std::isnan(m_config.interval) ? kMinimumInterval : std::max(m_config.interval, kMinimumInterval);
    // From here to the end of the constructor, absent collaborators get defaults, so the rest of
    // the class can call the clock, the time source, the jitter and the resolver without checking
    // them.
    if (!m_config.clock) m_config.clock = std::make_shared<base::SteadyClock>();
    // The configuration already has a default for this; the test covers a caller who set the
    // function to empty.
    if (!m_config.now) m_config.now = base::currentDate;
    if (!m_config.jitter) {
        m_config.jitter = [] {
            // One generator per thread, seeded on first use, so calls from different executor
            // threads share no state and need no lock.
            thread_local std::mt19937_64 generator{std::random_device{}()};
            return std::uniform_real_distribution<double>(0.0, 1.0)(generator);
        };
    }
    if (!m_config.sourceResolver) {
        // The closure captures the client's shared_ptr and not the service, so it forms no
        // ownership cycle and keeps the client alive for the reference passed to
        // resolveDownloadSource.
        m_config.sourceResolver =
            [client = m_config.httpClient](core::IndexerRelease release) -> asio::awaitable<DownloadSource> {
            // Without a client nothing can be fetched, so only a release that carries a magnet
            // link can be resolved; a download link alone counts as no link.
            if (!client) {
                if (release.magnetURL) co_return DownloadSource::magnet(release.magnetURL->toString());
                throw DownloadManagerError::noDownloadLink();
            }
            co_return co_await resolveDownloadSource(*client, std::move(release));
        };
    }
}

// An interval of 60 gives 20, 900 gives 300, and 3600 is capped at 300. Because the result never
// exceeds a third of the interval, the shortest sleep is two thirds of it, 40 seconds at the
// minimum interval.
double ReleaseAutomation::tolerance() const noexcept { return std::min(kMaximumTolerance, m_interval / 3); }

// MARK: - Scheduling

asio::awaitable<void> ReleaseAutomation::start() {
    auto work = [this] {
        // The handle itself is the on/off state. The test and the spawn run on the strand without
        // a suspension between them, so two concurrent starts can't both create a schedule.
        if (m_scheduler.valid()) return;
        using Seconds = std::chrono::duration<double>;
        const auto interval = std::chrono::duration_cast<base::Clock::Duration>(Seconds(m_interval));
        const auto tol = std::chrono::duration_cast<base::Clock::Duration>(Seconds(tolerance()));
        // The loop receives its own copies of the clock, durations and jitter plus a weak pointer,
        // so while it sleeps it touches nothing that belongs to the service.
        m_scheduler =
            base::spawnTask(strand(), runSchedule(weak_from_this(), m_config.clock, interval, tol, m_config.jitter));
    };
    co_await callOnStrand(work);
}

asio::awaitable<void> ReleaseAutomation::stop() { return runOnStrand(stopOnStrand()); }

asio::awaitable<void> ReleaseAutomation::stopOnStrand() {
    if (!m_scheduler.valid()) co_return;
    // The handle is taken out before the first suspension. A second stop then returns at once, and
    // a start issued while this one is still waiting can create a fresh schedule without having
    // its handle overwritten.
    const base::Task<void> scheduler = std::exchange(m_scheduler, {});
    // A schedule that is asleep ends promptly; one in the middle of a sync ends at its next
    // cancellable point, which is why the wait below is needed.
    scheduler.cancel();
    // A sync that has handed a release to the download manager finishes recording it first; a
    // recording that hangs is left behind after the bound.
    try {
        auto ended = endOf(scheduler);
        co_await base::withTimeout(*m_config.clock, kStopBound, std::move(ended),
                                   std::make_exception_ptr(std::runtime_error("stop bound")));
    } catch (...) {
        // The timeout's own error is dropped, since giving up after the bound is a normal end.
        // Only cancellation of the stop call itself goes on to the caller.
        if (base::isCancellation(std::current_exception())) throw;
    }
}

// Turns false as soon as stop takes the handle, even while stop is still waiting for a running
// sync to finish.
asio::awaitable<bool> ReleaseAutomation::isScheduled() {
    auto work = [this] { return m_scheduler.valid(); };
    co_return co_await callOnStrand(work);
}

asio::awaitable<void> ReleaseAutomation::runSchedule(std::weak_ptr<ReleaseAutomation> weak,
                                                     std::shared_ptr<base::Clock> clock, base::Clock::Duration interval,
                                                     base::Clock::Duration tolerance, std::function<double()> jitter) {
    // The sleep comes first in each round, and the next one begins only after the sync has
    // finished. The interval thus runs from the end of one sync to the start of the next, and
    // scheduled syncs of one loop never overlap.
    for (;;) {
        // Each firing lands anywhere within the tolerance either side of the interval.
        const double place = std::clamp(jitter(), 0.0, 1.0) * 2.0 - 1.0;
        // With an interval of 900 and a tolerance of 300, a jitter of 0 gives place -1 and a sleep
        // of 600 seconds, 0.5 gives 900 and 1 gives 1200. The clamp keeps an injected jitter
        // outside 0 to 1 from leaving that range.
        const auto offset = std::chrono::duration_cast<base::Clock::Duration>(tolerance * place);
        // Asleep, the schedule does not keep the service alive.
        co_await clock->sleep(interval + offset);
        // The strong reference lasts for one sync and is released at the end of the round, before
        // the next sleep. If the service is already gone, the loop ends here.
        auto self = weak.lock();
        if (!self) co_return;
        (void)co_await self->syncOnStrand(self->m_config.now());
    }
}

// MARK: - Entry points

asio::awaitable<AutomationRunResult> ReleaseAutomation::syncRSS(base::Date now) {
    return runOnStrand(syncOnStrand(now));
}

// Puts the single target into a list so that both overloads take the same path.
asio::awaitable<AutomationRunResult> ReleaseAutomation::searchNow(AutomationTarget target, base::Date now) {
    std::vector<AutomationTarget> targets;
    targets.push_back(std::move(target));
    // This function is no coroutine, so its locals are gone before the awaitable runs. The list
    // must be moved into the inner coroutine's by-value parameter; a reference would dangle.
    return runOnStrand(searchTargetsOnStrand(std::move(targets), now));
}

asio::awaitable<AutomationRunResult> ReleaseAutomation::searchNow(std::vector<AutomationTarget> targets,
                                                                  base::Date now) {
    return runOnStrand(searchTargetsOnStrand(std::move(targets), now));
}

asio::awaitable<void> ReleaseAutomation::recordIndexerOutcomes(std::vector<core::IndexerSearchOutcome> outcomes,
                                                               base::Date now) {
    return runOnStrand(recordOutcomesOnStrand(std::move(outcomes), now));
}

asio::awaitable<AutomationRunResult> ReleaseAutomation::run(std::vector<core::IndexerRelease> releases,
                                                            std::vector<AutomationTarget> targets,
                                                            AutomationSearchOrigin origin, bool ignoreDelay,
                                                            base::Date now) {
    return runOnStrand(runOnStrandImpl(std::move(releases), std::move(targets), origin, ignoreDelay, now));
}

// The cheap checks come first: without targets neither the indexer reload nor the query happens.
// The schedule calls this directly because its task already runs on the strand.
asio::awaitable<AutomationRunResult> ReleaseAutomation::syncOnStrand(base::Date now) {
    std::vector<AutomationTarget> targets;
    try {
        targets = co_await m_config.targets();
    } catch (...) {
        // A target list that can't be read gives an empty result, so the schedule survives and
        // tries again at its next firing.
        if (base::isCancellation(std::current_exception())) throw;
        co_return AutomationRunResult{};
    }
    if (targets.empty()) co_return AutomationRunResult{};
    // The reload has to precede the count, so that an indexer just enabled or disabled is taken
    // into account.
    if (m_config.refreshIndexers) co_await m_config.refreshIndexers();
    if (co_await m_config.search->enabledIndexerCount() <= 0) co_return AutomationRunResult{};
    // One feed query serves every target.
    const auto query = core::TorznabQuery::generic(std::nullopt, std::nullopt, std::nullopt, std::nullopt);
    auto result = co_await m_config.search->search(query);
    // Health is recorded before any judging, so the outcomes are kept even when the run is
    // cancelled later.
    co_await recordOutcomesOnStrand(result.outcomes, now);
    auto totals = co_await runOnStrandImpl(std::move(result.releases), std::move(targets), AutomationSearchOrigin::rss,
                                           false, now);
    // The run only sees releases and knows nothing of failed indexers, so the count is filled in
    // from the search result.
    totals.indexerFailures = result.failedCount();
    co_return totals;
}

// The reload and the enabled check happen once for the whole list. The targets are then searched
// one after another, each with its own query, and their results are summed.
asio::awaitable<AutomationRunResult> ReleaseAutomation::searchTargetsOnStrand(std::vector<AutomationTarget> targets,
                                                                              base::Date now) {
    if (targets.empty()) co_return AutomationRunResult{};
    if (m_config.refreshIndexers) co_await m_config.refreshIndexers();
    if (co_await m_config.search->enabledIndexerCount() <= 0) co_return AutomationRunResult{};
    AutomationRunResult totals;
    for (const auto& target : targets) totals += co_await searchOneOnStrand(target, now);
    co_return totals;
}

asio::awaitable<AutomationRunResult> ReleaseAutomation::searchOneOnStrand(const AutomationTarget& target,
                                                                          base::Date now) {
    const auto query = target.searchQuery();
    auto result = co_await m_config.search->search(query);
    co_await recordOutcomesOnStrand(result.outcomes, now);
    // The run takes its targets by value, so the target is copied into a list of one and the
    // caller's stays intact.
    std::vector<AutomationTarget> one{target};
    // A search the user asked for is never held back by a delay profile.
    auto totals = co_await runOnStrandImpl(std::move(result.releases), std::move(one),
                                           AutomationSearchOrigin::searchNow, true, now);
    totals.indexerFailures = result.failedCount();
    co_return totals;
}

// MARK: - Indexer health

asio::awaitable<void> ReleaseAutomation::recordOutcomesOnStrand(std::vector<core::IndexerSearchOutcome> outcomes,
                                                                base::Date now) {
    // Each outcome leads to separate best-effort writes, so a failure in the health store keeps
    // neither the counters nor the next indexer from being updated.
    for (const auto& outcome : outcomes) {
        // The same text is the key for both report and resolve; changing its form in one place
        // would leave issues open after a recovery.
        const std::string entity = outcome.indexerID.upperText();
        const bool succeeded = outcome.status.isSuccess();
        if (succeeded) {
            auto resolve = [&]() -> asio::awaitable<void> {
                co_await m_config.health->resolve(kIndexerFailureCode, entity);
            };
            (void)co_await bestEffort(resolve);
        } else {
            const core::IndexerError* error = outcome.status.error();
            // An error that doesn't count against health skips the counters below as well as the
            // issue, so it brings the indexer no closer to being disabled.
            if (!error || !error->countsAgainstHealth()) continue;
            auto report = [&]() -> asio::awaitable<void> {
                const std::string message =
                    base::SecretRedactor::redactQueryValues(outcome.indexerName + " failed: " + error->userMessage());
                (void)co_await m_config.health->report(kIndexerFailureCode, core::HealthIssue::Severity::warning,
                                                       message, std::string("testIndexer"), entity);
            };
            (void)co_await bestEffort(report);
        }
        if (m_config.indexers) {
            auto record = [&]() -> asio::awaitable<void> {
                co_await m_config.indexers->recordSearchOutcome(outcome.indexerID, succeeded, kFailureThreshold,
                                                                kDisableSeconds, now);
            };
            (void)co_await bestEffort(record);
        }
    }
}

// MARK: - The run

asio::awaitable<AutomationRunResult> ReleaseAutomation::runOnStrandImpl(std::vector<core::IndexerRelease> releases,
                                                                        std::vector<AutomationTarget> targets,
                                                                        AutomationSearchOrigin origin, bool ignoreDelay,
                                                                        base::Date now) {
    AutomationRunResult result;
    // Counts the releases of the search once, however many targets they are judged for.
    result.searched = static_cast<std::int64_t>(releases.size());
    // Spans the targets, so one release that suits several of them is grabbed once.
    std::unordered_set<base::InfoHash> grabbedInfoHashes;

    for (const auto& target : targets) {
        // Declared outside the lambda so that a failed read still leaves a usable, empty list and
        // the target is judged all the same.
        std::vector<core::BlocklistEntry> blocked;
        auto readBlocklist = [&]() -> asio::awaitable<void> {
            blocked = co_await m_config.blocklist->entries(target.wanted.title.id);
        };
        if (!co_await bestEffort(readBlocklist)) blocked.clear();

        std::vector<core::ReleaseCandidate> kept;
        // The same releases are offered to each target, and most belong to other titles. Those are
        // dropped before judging, so they leave no rows; only kept candidates become decisions.
        for (const auto& release : releases) {
            core::ReleaseCandidate candidate(release);
            // The title test comes first and the full match, which can still report a mismatch,
            // second; a candidate must pass both.
            if (!target.wanted.item.matchesTitle(candidate.parsed)) continue;
            if (std::holds_alternative<core::WantedItem::Mismatch>(target.wanted.item.match(candidate.parsed)))
                continue;
            kept.push_back(std::move(candidate));
        }
        // Nothing matched, so the target ends without a row or an event.
        if (kept.empty()) continue;

        // Free space is left empty here, so a shortage shows up only when the grabber refuses the
        // add with insufficientSpace. The time is the caller's, while stored rows are stamped from
        // the configured time source.
        core::DecisionContext context{.wanted = target.wanted.item,
                                      .profile = target.profile,
                                      .formats = target.formats,
                                      .current = target.wanted.currentFile,
                                      .blocklist = core::ReleaseBlocklist(blocked),
                                      .minimumSeeders = target.minimumSeeders,
                                      .freeSpaceBytes = std::nullopt,
                                      .reservedFreeSpaceBytes = 0,
                                      .delayProfile = target.delayProfile,
                                      .now = now,
                                      .ignoreDelay = ignoreDelay,
                                      .indexerPriorities = {},
                                      .allowPacksForEpisodes = true,
                                      .episodeID = episodeIdOf(target)};
        const core::ReleaseDecisionEngine engine(std::move(context));
        TargetRun run;
        run.decisions = engine.decide(std::move(kept));

        // Counts decisions, not grabs: three accepted releases for one target add 3 to accepted,
        // although at most one of them is grabbed.
        for (const auto& decision : run.decisions) {
            if (decision.isAccepted()) ++result.accepted;
            if (isDelayed(decision)) ++result.delayed;
        }

        // Holds the releases whose attempt has already written a row, so recordTarget doesn't
        // write a second one for them.
        std::set<std::string> attemptedReleaseIDs;
        bool recorded = false;
        for (const auto& decision : run.decisions) {
            if (!decision.isAccepted()) continue;
            const auto& release = decision.candidate.release;
            const std::optional<base::InfoHash> hash = release.infoHash;
            // Another target of this run already grabbed the same torrent. The decision isn't
            // marked as attempted, so recordTarget still gives it a row. Releases without a hash
            // can't be compared and go on.
            if (hash && grabbedInfoHashes.contains(*hash)) continue;
            std::optional<DownloadSource> source;
            std::exception_ptr unresolved;
            try {
                // Resolving may need the network and has handed nothing over yet, so it stays
                // outside the uninterrupted step and a stop can cut it short. Any other failure is
                // kept and passed on, to be recorded like a failed add.
                source = co_await m_config.sourceResolver(release);
            } catch (...) {
                unresolved = std::current_exception();
                if (base::isCancellation(unresolved)) throw;
            }
            // From the add on, a stop waits: what reached the download manager is always recorded.
            auto step = grabAndRecord(target, decision, origin, std::move(source), unresolved, run, attemptedReleaseIDs,
                                      releases);
            // The step refers to locals of this loop by reference; awaiting it here keeps them
            // alive until it ends.
            const Attempt attempt = co_await base::runUninterrupted(std::move(step));
            if (attempt.kind == Attempt::Kind::grabbed) {
                if (hash) grabbedInfoHashes.insert(*hash);
                ++result.grabbed;
                recorded = true;
                break;
            }
            // The download manager already has this torrent, so no further release is tried for
            // the target. The release isn't added to the attempted ones, and recordTarget writes
            // its row.
            if (attempt.kind == Attempt::Kind::alreadyManaged) break;
            // A lack of space counts as delayed, not failed, and the loop goes on, since a later
            // release may be smaller.
            if (attempt.kind == Attempt::Kind::noSpace) ++result.delayed;
            attemptedReleaseIDs.insert(release.id());
        }
        // After a grab the rows were already written inside the uninterrupted step. This call
        // covers targets that ended without one, and a cancellation may still interrupt it.
        if (!recorded) co_await recordTarget(target, run, attemptedReleaseIDs, releases, origin);
    }
    co_return result;
}

asio::awaitable<ReleaseAutomation::Attempt> ReleaseAutomation::grabAndRecord(
    const AutomationTarget& target, const core::ReleaseDecision& decision, AutomationSearchOrigin origin,
    std::optional<DownloadSource> source, std::exception_ptr unresolved, TargetRun& run,
    const std::set<std::string>& attemptedReleaseIDs, const std::vector<core::IndexerRelease>& releases) {
    Attempt attempt = co_await attemptGrab(target, decision, origin, std::move(source), std::move(unresolved));
    if (attempt.kind == Attempt::Kind::grabbed) {
        // Both fields must be set before recordTarget, which uses them to leave the grabbed
        // release out of the rejected rows and to write its row at the end.
        run.grabId = attempt.grabId;
        run.releaseId = decision.candidate.release.id();
        co_await recordTarget(target, run, attemptedReleaseIDs, releases, origin);
    }
    co_return attempt;
}

asio::awaitable<void> ReleaseAutomation::recordTarget(const AutomationTarget& target, const TargetRun& run,
                                                      const std::set<std::string>& attemptedReleaseIDs,
                                                      const std::vector<core::IndexerRelease>& releases,
                                                      AutomationSearchOrigin origin) {
    // Every decision ends with one row; the grabbed one comes last.
    for (const auto& decision : run.decisions) {
        const std::string id = decision.id();
        // With decisions A, B and C, where A failed and B was grabbed, A is skipped because its
        // attempt wrote a row, B is held back for the end, and C gets a rejected row here.
        if ((run.grabId && id == run.releaseId) || attemptedReleaseIDs.contains(id)) continue;
        co_await recordRejected(target, decision, origin);
        // A delayed release gets this event in addition to the rejection event that its row
        // already produced.
        if (isDelayed(decision)) {
            const auto& release = decision.candidate.release;
            core::HistoryEvent event{
                .id = base::Uuid::random(),
                .type = core::HistoryEventType("releaseDelayed"),
                .entityType = core::HistoryEntityType::release,
                .entityId = release.infoHash ? std::optional(release.infoHash->hex()) : std::nullopt,
                .titleId = target.wanted.title.id,
                .payload = base::JSONValue::object({{"release", release.title}}),
                .occurredAt = m_config.now()};
            co_await appendEvent(std::move(event));
        }
    }
    if (run.grabId) co_await recordGrabbed(target, run, releases, origin);
}

// Works in two stages: try the add, then sort whatever failure came out of it into an outcome with
// its own row. A source that couldn't be resolved skips the first stage and is sorted the same
// way.
asio::awaitable<ReleaseAutomation::Attempt> ReleaseAutomation::attemptGrab(const AutomationTarget& target,
                                                                           const core::ReleaseDecision& decision,
                                                                           AutomationSearchOrigin origin,
                                                                           std::optional<DownloadSource> source,
                                                                           std::exception_ptr unresolved) {
    const auto& release = decision.candidate.release;
    std::exception_ptr failure = std::move(unresolved);
    if (!failure) {
        try {
            // Created before the add, because the request and the later grab row must carry the
            // same id for the download to be traced to its row.
            const base::Uuid grabId = base::Uuid::random();
            std::vector<base::Uuid> episodeIds;
            if (const auto episode = episodeIdOf(target)) episodeIds.push_back(*episode);
            // Dereferencing the source relies on the caller: with no resolver failure, a source is
            // present.
            DownloadRequest request{.source = std::move(*source),
                                    .release = release,
                                    .titleId = target.wanted.title.id,
                                    .episodeIds = std::move(episodeIds),
                                    .grabId = grabId,
                                    .savePath = target.savePath,
                                    .seedRatioGoal = target.seedRatioGoal,
                                    .seedTimeGoalMinutes = target.seedTimeGoalMinutes,
                                    .downloadLimit = std::nullopt,
                                    .uploadLimit = std::nullopt};
            const core::Torrent torrent = co_await m_config.grabber->add(std::move(request));
            // An add can return normally with a torrent in the error state. Throwing here sends
            // that case through the same sorting as a real exception.
            if (torrent.state == core::TorrentState::error) {
                throw DownloadManagerError::torrentStillInError(torrent.infoHash);
            }
            co_return Attempt{.kind = Attempt::Kind::grabbed, .grabId = grabId};
        } catch (...) {
            // Saved for later because C++ forbids co_await inside a handler, and the recording
            // below has to await. For the same reason the handlers further down only set locals.
            failure = std::current_exception();
            if (base::isCancellation(failure)) throw;
        }
    }

    std::string text;
    bool blocklist = true;
    std::optional<std::pair<std::int64_t, std::int64_t>> noSpace;
    bool alreadyManaged = false;
    try {
        std::rethrow_exception(failure);
    } catch (const DownloadManagerError& error) {
        switch (error.kind()) {
            case DownloadManagerError::Kind::insufficientSpace:
                // Keeps required and available bytes, in that order, for the message below.
                noSpace = std::pair(error.required(), error.available());
                break;
            case DownloadManagerError::Kind::alreadyManaged:
                alreadyManaged = true;
                break;
            case DownloadManagerError::Kind::torrentStillInError:
                // The torrent stays with the download manager; nothing is blocklisted for it.
                text = "Torrent " + error.infoHash().hex() + " remains in an error state after retry";
                // The failure still gets a row with this text; only the blocklist entry is left
                // out.
                blocklist = false;
                break;
            default:
                text = failureText(failure);
                break;
        }
    } catch (...) {
        text = failureText(failure);
    }
    // Writes nothing itself; the caller's recordTarget stores the row for this release.
    if (alreadyManaged) co_return Attempt{.kind = Attempt::Kind::alreadyManaged};
    if (noSpace) {
        // With 5000 bytes required and 3000 available this reads: Needs 5000 bytes but only 3000
        // is free.
        const std::string message = "Needs " + std::to_string(noSpace->first) + " bytes but only " +
                                    std::to_string(noSpace->second) + " is free";
        base::JSONValue reason = base::JSONValue::object(
            {{"rejections", base::JSONValue::array(
                                {base::JSONValue::object({{"code", "notEnoughFreeSpace"}, {"message", message}})})}});
        // Stored as rejected and kept off the blocklist, since the shortage lies with the disk and
        // not with the release. The list holds a single rejection in the same shape as
        // rejectionsJson produces.
        co_await writeRow(target, release, origin, base::Uuid::random(), core::Grab::Outcome::rejected,
                          decision.formatScore, std::move(reason));
        co_return Attempt{.kind = Attempt::Kind::noSpace};
    }
    // The entry is written only for a release with a known hash. It copies the text, which is why
    // the move into recordFailure has to come afterwards.
    if (blocklist && release.infoHash) {
        core::BlocklistEntry entry{.id = base::Uuid::random(),
                                   .titleId = target.wanted.title.id,
                                   .episodeId = episodeIdOf(target),
                                   .indexerId = release.indexerID,
                                   .releaseTitle = release.title,
                                   .infoHash = release.infoHash,
                                   .reason = text,
                                   .createdAt = m_config.now()};
        auto add = [&]() -> asio::awaitable<void> { co_await m_config.blocklist->add(entry); };
        (void)co_await bestEffort(add);
    }
    co_await recordFailure(target, release, origin, decision.formatScore, std::move(text));
    co_return Attempt{.kind = Attempt::Kind::failed};
}

asio::awaitable<void> ReleaseAutomation::recordFailure(const AutomationTarget& target,
                                                       const core::IndexerRelease& release,
                                                       AutomationSearchOrigin origin, std::int64_t score,
                                                       std::string failure) {
    // A failed row holds one failure text, where a rejected row holds a list of rejections.
    base::JSONValue reason = base::JSONValue::object({{"failure", std::move(failure)}});
    co_await writeRow(target, release, origin, base::Uuid::random(), core::Grab::Outcome::failed, score,
                      std::move(reason));
}

// Also used for accepted decisions that were passed over, for instance because a better one was
// grabbed first. Their row has the rejected outcome with an empty rejection list.
asio::awaitable<void> ReleaseAutomation::recordRejected(const AutomationTarget& target,
                                                        const core::ReleaseDecision& decision,
                                                        AutomationSearchOrigin origin) {
    const auto& release = decision.candidate.release;
    base::JSONValue reason = base::JSONValue::object({{"profile", target.profile.name},
                                                      {"quality", std::string(core::displayName(decision.tier))},
                                                      {"formatScore", decision.formatScore},
                                                      {"explanation", decision.explanation().text()},
                                                      {"rejections", rejectionsJson(decision.rejections)}});
    co_await writeRow(target, release, origin, base::Uuid::random(), core::Grab::Outcome::rejected,
                      decision.formatScore, std::move(reason));
}

asio::awaitable<void> ReleaseAutomation::recordGrabbed(const AutomationTarget& target, const TargetRun& run,
                                                       const std::vector<core::IndexerRelease>& releases,
                                                       AutomationSearchOrigin origin) {
    // The run keeps only the id of the grabbed release, so the release and its decision are looked
    // up again by that id. If either is missing, no row is written.
    const auto release = std::find_if(releases.begin(), releases.end(),
                                      [&](const core::IndexerRelease& r) { return r.id() == run.releaseId; });
    const auto decision = std::find_if(run.decisions.begin(), run.decisions.end(),
                                       [&](const core::ReleaseDecision& d) { return d.id() == run.releaseId; });
    if (release == releases.end() || decision == run.decisions.end()) co_return;
    base::JSONValue reason =
        base::JSONValue::object({{"profile", target.profile.name}, {"explanation", decision->explanation().text()}});
    // Uses the id that went out with the download request, whereas the other rows get a fresh one.
    // Dereferencing it relies on the check in recordTarget.
    co_await writeRow(target, *release, origin, *run.grabId, core::Grab::Outcome::grabbed, decision->formatScore,
                      std::move(reason));
}

asio::awaitable<void> ReleaseAutomation::writeRow(const AutomationTarget& target, const core::IndexerRelease& release,
                                                  AutomationSearchOrigin origin, base::Uuid id,
                                                  core::Grab::Outcome outcome, std::int64_t score,
                                                  base::JSONValue reason) {
    // Read once, so a new row has equal creation and update times. The event below reads the time
    // again and may differ slightly.
    const base::Date at = m_config.now();
    core::Grab grab{.id = id,
                    .titleId = target.wanted.title.id,
                    .episodeId = episodeIdOf(target),
                    .releaseId = std::nullopt,
                    .releaseTitle = release.title,
                    .infoHash = release.infoHash,
                    .origin = grabOrigin(origin),
                    .outcome = outcome,
                    .score = score,
                    .reason = std::move(reason),
                    .createdAt = at,
                    .updatedAt = at};
    // The row is moved out, so this lambda can run only once; a retry would save an empty shell.
    auto save = [&]() -> asio::awaitable<void> { co_await m_config.grabs->save(std::move(grab)); };
    // A row that cannot be stored still gets its event.
    (void)co_await bestEffort(save);
    // Any outcome other than grabbed or rejected is reported as torrentFailed, including one added
    // later.
    const core::HistoryEventType type = outcome == core::Grab::Outcome::grabbed ? core::HistoryEventType::grabbed
                                        : outcome == core::Grab::Outcome::rejected
                                            ? core::HistoryEventType::grabRejected
                                            : core::HistoryEventType::torrentFailed;
    base::JSONValue payload =
        base::JSONValue::object({{"release", release.title}, {"outcome", std::string(base::rawValue(outcome))}});
    // The event names the row by its id, so a reader of the history can get from the event to the
    // grab.
    auto event = core::HistoryEvent::about(type, core::HistoryEntityType::grab, id, target.wanted.title.id,
                                           std::move(payload), m_config.now());
    co_await appendEvent(std::move(event));
}

asio::awaitable<void> ReleaseAutomation::appendEvent(core::HistoryEvent event) {
    auto append = [&]() -> asio::awaitable<void> { co_await m_config.history->append(std::move(event)); };
    (void)co_await bestEffort(append);
}

// MARK: - Download sources

asio::awaitable<DownloadSource> ReleaseAutomation::resolveDownloadSource(base::HttpClient& client,
                                                                         core::IndexerRelease release) {
    // A magnet link wins over a download link and needs no request at all.
    if (release.magnetURL) co_return DownloadSource::magnet(release.magnetURL->toString());
    if (!release.downloadURL) throw DownloadManagerError::noDownloadLink();
    TorrentFileDownload::Bytes body;
    try {
        body = co_await TorrentFileDownload::fetchTorrentData(client, *release.downloadURL,
                                                              TorrentFileDownload::defaultMaxRedirects);
    } catch (const TorrentSourceError& error) {
        switch (error.kind()) {
            // A download link may redirect to a magnet link, which the HTTP fetch can't follow and
            // reports as an error. Here that error is turned back into a usable source.
            case TorrentSourceError::Kind::redirectToMagnet:
                if (auto magnet = error.redirectedMagnet()) co_return DownloadSource::magnet(std::move(*magnet));
                throw DownloadManagerError::unsupportedPayload();
            case TorrentSourceError::Kind::network:
            case TorrentSourceError::Kind::unsupportedScheme:
                // Rethrown unchanged, so the stored failure text describes the transport problem
                // and not the payload.
                throw;
            default:
                throw DownloadManagerError::unsupportedPayload();
        }
    }
    // Only a well-formed torrent file is handed on.
    if (!base::InfoHash::fromTorrentFile(body)) throw DownloadManagerError::unsupportedPayload();
    // The bytes are moved only after the check above has read them.
    co_return DownloadSource::torrentFile(std::move(body));
}

}  // namespace pellora::engine
