/*
 * Carries a play from its request to a ready stream: it works through the stages of a plan,
 * searches, judges what was found and tries the candidates in turn until one is ready or the
 * attempt limit is reached. Both ways of starting a play go through launch, which puts the work on
 * the pipeline's strand and returns its task with a status queue. A run keeps its memory in one
 * state object shared by its stages, while each attempt gets its own controller. A failed attempt
 * is torn down first and recorded second, so a cancellation is not recorded as a bad release.
 */
#include "engine/play/PlayPipeline.hpp"

#include <exception>
#include <set>
#include <unordered_set>
#include <utility>

#include <fmt/format.h>
#include <asio/cancellation_state.hpp>
#include <asio/this_coro.hpp>

#include "base/InfoHash.hpp"
#include "base/async/Cancellation.hpp"
#include "engine/play/AttemptFailure.hpp"
#include "engine/play/FailureExplanation.hpp"
#include "engine/play/GrabDiagnostics.hpp"
#include "engine/play/PlayPipelineError.hpp"
#include "engine/play/StagePlan.hpp"

namespace pellora::engine {
namespace {

constexpr std::size_t kStatusBuffer = 16;
constexpr const char* kSkipSentence = "Skipped: the same download already failed on a higher-ranked release.";
constexpr const char* kRetrySentence = "That one isn't working. Trying the next best release\u2026";

std::string plural(std::int64_t count, std::string_view noun) {
    return fmt::format("{} {}{}", count, noun, count == 1 ? "" : "s");
}

PlayStatus status(PlayStatus::Phase phase, std::string message, std::int64_t attempt) {
    return PlayStatus{phase, std::move(message), attempt, std::nullopt};
}

// Wraps the work so that the status queue is finished on success and on failure alike, before the
// task's result is out. The pipeline pointer is held meanwhile, because run and attachRun are
// coroutines that use a raw this.
asio::awaitable<PlayStream> finishing(std::shared_ptr<PlayPipeline> keepAlive,
                                      base::AsyncQueue<PlayStatus>::Producer producer,
                                      asio::awaitable<PlayStream> work) {
    std::exception_ptr failure;
    try {
        PlayStream stream = co_await std::move(work);
        producer.finish();
        co_return stream;
    } catch (...) {
        failure = std::current_exception();
    }
    producer.finish();
    keepAlive.reset();
    std::rethrow_exception(failure);
}

}  // namespace

// Everything one run remembers; nothing of it outlives the run.
struct PlayPipeline::RunState {
    PlayPipelineConfiguration configuration;
    std::int64_t indexerCount = 0;
    std::int64_t attempts = 0;
    std::vector<std::string> failureReasons;
    // Ids already counted in rejectionTally, since a later stage may find the same release again.
    std::set<std::string> judgedReleases;
    // Includes skipped releases, so that a later stage takes up neither kind again.
    std::set<std::string> triedReleases;
    // Keys of failed downloads, by which the same torrent is recognised under another release id.
    std::unordered_set<base::InfoHash> failedHashes;
    std::map<std::string, std::int64_t> rejectionTally;
    // This and the next field hold the largest figure of any one stage, not a sum.
    std::int64_t indexersSearched = 0;
    std::int64_t indexersFailed = 0;
};

// The identity of the download behind a release, taken from the indexer's hash or else read out of
// its magnet link. With neither there is no key, and the release cannot be matched against earlier
// failures.
std::optional<base::InfoHash> infoHashKey(const core::IndexerRelease& release) {
    if (release.infoHash) return release.infoHash;
    if (const auto magnet = release.effectiveMagnetURI()) return base::InfoHash::fromMagnet(*magnet);
    return std::nullopt;
}

PlayPipeline::PlayPipeline(asio::any_io_executor executor, Services services)
    : Service(executor), m_services(std::move(services)) {}

// The object has to be owned by a shared pointer, because launch calls shared_from_this.
std::shared_ptr<PlayPipeline> PlayPipeline::create(asio::any_io_executor executor, Services services) {
    return std::shared_ptr<PlayPipeline>(new PlayPipeline(std::move(executor), std::move(services)));
}

PlayOperation PlayPipeline::launch(std::function<asio::awaitable<PlayStream>(Emit)> work) {
    // Named members, not a structured binding: clang 14 cannot capture bindings in lambdas.
    auto created = base::AsyncQueue<PlayStatus>::create(base::Buffering::newest(kStatusBuffer));
    auto queue = std::move(created.first);
    auto producer = std::move(created.second);
    Emit emit = [producer](PlayStatus value) { producer.push(std::move(value)); };
    // Calling work only creates the coroutine, whose by-value parameters hold the request; the
    // function object may therefore go away when launch returns.
    base::Task<PlayStream> task = base::spawnTask(strand(), finishing(shared_from_this(), producer, work(emit)));
    return PlayOperation{std::make_shared<base::AsyncQueue<PlayStatus>>(std::move(queue)), std::move(task)};
}

PlayOperation PlayPipeline::begin(PlayRequest request) {
    return launch([this, request = std::move(request)](Emit emit) { return run(request, std::move(emit)); });
}

PlayOperation PlayPipeline::attach(PlayRequest request, torrent::TorrentID torrent, ChosenRelease release) {
    return launch([this, request = std::move(request), torrent = std::move(torrent), release = std::move(release)](
                      Emit emit) { return attachRun(request, torrent, release, std::move(emit)); });
}

namespace {
asio::awaitable<void> stopAttemptController(std::shared_ptr<StreamControlling> controller, StopOptions options) {
    co_await controller->stop(options);
}
}  // namespace

// Stops the controller and tells whether the play was already cancelled. If so, cancellation is
// switched off for the rest of the coroutine chain and the stop is awaited in place; the reset
// also wipes the recorded state, so callers must act on the returned true. If not, the stop runs
// as a separate task that outlives a cancelled wait. Callers turn throw_if_cancelled off
// beforehand, or a pending cancellation would throw before this body runs.
asio::awaitable<bool> PlayPipeline::stopController(std::shared_ptr<StreamControlling> controller, StopOptions options) {
    const asio::cancellation_state state = co_await asio::this_coro::cancellation_state;
    if (state.cancelled() != asio::cancellation_type::none) {
        // The play is over; its cancellation must not reach the teardown's own waits.
        co_await asio::this_coro::reset_cancellation_state(asio::disable_cancellation());
        co_await controller->stop(options);
        co_return true;
    }
    // A cancellation arriving now ends only this wait; the teardown goes on by itself.
    const base::Task<void> stopping =
        base::spawnTask(co_await asio::this_coro::executor, stopAttemptController(std::move(controller), options));
    // Undoes the caller's setting, so that a cancellation during the join is thrown again.
    co_await asio::this_coro::throw_if_cancelled(true);
    co_await stopping.join();
    co_return false;
}

// For writes the play can do without: their errors are dropped, but a cancellation has to get
// through or the run would go on.
asio::awaitable<void> PlayPipeline::ignoringFailure(asio::awaitable<void> write) {
    try {
        co_await std::move(write);
    } catch (...) {
        if (base::isCancellation(std::current_exception())) throw;
    }
}

// When the blocklist cannot be read, the play goes on with an empty one instead of failing.
asio::awaitable<std::vector<core::BlocklistEntry>> PlayPipeline::blocklistEntries(const PlayRequest& request) {
    try {
        co_return co_await m_services.blocklist->entries(request.title.id);
    } catch (...) {
        if (base::isCancellation(std::current_exception())) throw;
    }
    co_return std::vector<core::BlocklistEntry>{};
}

// Turns an attempt's error into its lasting traces: the grab row, saved again under the id in the
// note, then a blocklist entry and a history event. All three carry the same sentence, which is
// returned so that run can keep it for the final error.
asio::awaitable<std::string> PlayPipeline::recordFailure(std::exception_ptr failure,
                                                         const core::StreamabilityScore& candidate,
                                                         const PlayRequest& request, const StageFacts& facts,
                                                         GrabNote note, std::optional<torrent::TorrentID> started) {
    // An AttemptFailure may wrap the real error; when it does, both the sentence and the technical
    // detail are drawn from the inner one.
    std::exception_ptr cause = failure;
    try {
        std::rethrow_exception(failure);
    } catch (const AttemptFailure& attemptFailure) {
        if (attemptFailure.underlying()) cause = attemptFailure.underlying();
    } catch (...) {
    }
    const core::IndexerRelease& release = candidate.decision.candidate.release;
    const std::string sentence = failureExplanation(cause);
    note.outcome = core::Grab::Outcome::failed;
    note.failure = sentence;
    note.failureDetail = failureTechnicalDetail(cause, release);
    co_await recordGrab(*m_services.grabs, candidate, request, facts, note);

    // Without a hash from the indexer, the torrent the attempt started names the download.
    std::optional<base::InfoHash> blockedHash = release.infoHash;
    if (!blockedHash && started) blockedHash = *started;
    const core::BlocklistEntry entry{
        .id = base::Uuid::random(),
        .titleId = request.title.id,
        .episodeId = request.episodeID,
        .indexerId = std::nullopt,
        .releaseTitle = release.title,
        .infoHash = blockedHash,
        .reason = sentence,
        .createdAt = base::currentDate(),
    };
    co_await ignoringFailure(m_services.blocklist->add(entry));
    const core::HistoryEvent blocklisted{
        .id = base::Uuid::random(),
        .type = core::HistoryEventType::blocklisted,
        .entityType = core::HistoryEntityType::release,
        .entityId = blockedHash ? std::optional(blockedHash->hex()) : std::nullopt,
        .titleId = request.title.id,
        .payload = base::JSONValue::object({{"release", release.title}, {"reason", sentence}}),
        .occurredAt = base::currentDate(),
    };
    co_await ignoringFailure(m_services.history->append(blocklisted));
    co_return sentence;
}

asio::awaitable<PlayStream> PlayPipeline::run(PlayRequest request, Emit emit) {
    using Phase = PlayStatus::Phase;
    // One snapshot serves the whole run, so a change of settings takes effect only with the next
    // play.
    RunState state{.configuration = m_services.configuration()};
    const PlayPipelineConfiguration& configuration = state.configuration;

    state.indexerCount = co_await m_services.search->enabledIndexerCount();
    if (state.indexerCount < 1) {
        const PlayPipelineError error = PlayPipelineError::noIndexers();
        emit(status(Phase::failed, error.plainLanguage(), 1));
        throw error;
    }

    const std::vector<Stage> stages = stagePlan(request);
    for (const Stage& stage : stages) {
        co_await base::checkCancellation();
        if (state.attempts >= configuration.maxAttempts) break;
        emit(status(Phase::searching, "Searching " + plural(state.indexerCount, "indexer") + "\u2026",
                    state.attempts + 1));

        const core::TorznabQuery query = stage.query;
        const core::CoordinatedSearchResult result = co_await m_services.search->search(query);
        co_await base::checkCancellation();
        // Stages may ask the same indexers again, so the maximum is kept: outcomes of 4 and then 3
        // leave 4, where a sum would give 7.
        state.indexersSearched = std::max(state.indexersSearched, static_cast<std::int64_t>(result.outcomes.size()));
        state.indexersFailed = std::max(state.indexersFailed, result.failedCount());
        if (result.releases.empty()) continue;

        const std::vector<core::BlocklistEntry> blocked = co_await blocklistEntries(request);
        const JudgingSettings settings{configuration.formats, configuration.minimumSeeders,
                                       configuration.measuredThroughputBytesPerSecond};
        const StageJudgement judged =
            judgeStage(stage, result.releases, request, blocked, settings, base::currentDate());
        for (const auto& decision : judged.decisions) {
            // insert reports false for an id seen in an earlier stage; its rejections were counted
            // then and must not be counted twice.
            if (!state.judgedReleases.insert(decision.id()).second) continue;
            for (const auto& rejection : decision.rejections) ++state.rejectionTally[std::string(rejection.code())];
        }

        const WarmMap warm =
            co_await warmSources(judged.candidates, state.triedReleases, configuration.linkFetchTimeout);
        co_await base::checkCancellation();

        // Holds references, so stage and judged must outlive it; both last for this whole pass
        // through the loop.
        const StageFacts facts{stage, result.releases.size(), judged.decisions};
        for (const core::StreamabilityScore& candidate : judged.candidates) {
            const core::IndexerRelease& release = candidate.decision.candidate.release;
            const std::string releaseID = release.id();
            if (state.triedReleases.contains(releaseID)) continue;
            if (state.attempts >= configuration.maxAttempts) break;
            co_await base::checkCancellation();

            const std::optional<base::InfoHash> hashKey = infoHashKey(release);
            // A skip gets a row but no controller and does not raise attempts: after one failed
            // attempt it is noted as 2, and the next real attempt is 2 as well.
            if (hashKey && state.failedHashes.contains(*hashKey)) {
                state.triedReleases.insert(releaseID);
                const GrabNote skip{.grabID = base::Uuid::random(),
                                    .attempt = state.attempts + 1,
                                    .outcome = core::Grab::Outcome::failed,
                                    .failure = kSkipSentence};
                co_await recordGrab(*m_services.grabs, candidate, request, facts, skip);
                continue;
            }

            state.triedReleases.insert(releaseID);
            emit(status(Phase::choosing,
                        "Found " + plural(static_cast<std::int64_t>(result.releases.size()), "release") +
                            " \u00b7 picked " + candidateSummary(candidate.decision),
                        state.attempts + 1));
            const std::int64_t number = ++state.attempts;

            const auto warmEntry = warm.find(releaseID);
            GrabNote note{.grabID = base::Uuid::random(), .attempt = number};
            // Written as grabbed before the attempt starts; recordFailure saves it again under the
            // same id if the attempt fails, so a success needs no second write.
            co_await recordGrab(*m_services.grabs, candidate, request, facts, note);

            std::shared_ptr<StreamControlling> controller = m_services.controllers->makeController();
            std::optional<torrent::TorrentID> started;
            std::exception_ptr failure;
            try {
                co_await controller->setMetadataTimeout(configuration.metadataTimeout(number));
                StreamHandle handle = co_await attempt(release, warmEntry == warm.end() ? nullptr : &warmEntry->second,
                                                       *controller, request, configuration, number, emit, started);
                co_await base::checkCancellation();

                emit(status(Phase::ready, "Ready to play", number));
                const core::HistoryEvent grabbed = core::HistoryEvent::about(
                    core::HistoryEventType::grabbed, core::HistoryEntityType::grab, note.grabID, request.title.id,
                    base::JSONValue::object(
                        {{"release", release.title}, {"origin", std::string(base::rawValue(request.origin))}}),
                    base::currentDate());
                co_await ignoringFailure(m_services.history->append(grabbed));

                ChosenRelease chosen{
                    .title = release.title,
                    .indexerName = release.indexerName,
                    .tier = candidate.decision.tier,
                    .seeders = release.seeders,
                    .size = release.size,
                    .infoHash = release.infoHash ? release.infoHash : std::optional(handle.torrent),
                    .isPack = candidate.decision.isPack,
                    .explanation = candidate.explanation.text(),
                    .grabID = note.grabID,
                };
                // Returning from inside the try bypasses the teardown, so the torrent and its
                // files stay for playback.
                co_return PlayStream{handle.url, handle.episodes, std::move(chosen),
                                     PlayStreamControl(controller, handle.torrent)};
            } catch (...) {
                failure = std::current_exception();
            }

            // Whatever happened, the torrent this attempt added goes, with its files.
            co_await asio::this_coro::throw_if_cancelled(false);
            const bool cancelled =
                co_await stopController(controller, StopOptions{.removeTorrent = true, .deleteFiles = true});
            // The in-place path of stopController leaves throwing switched off; the steps below
            // need it on.
            co_await asio::this_coro::throw_if_cancelled(true);
            // Checked before recordFailure, so that a release is not put on the blocklist because
            // the play was cancelled.
            if (cancelled || base::isCancellation(failure)) base::throwCancellation();

            const std::string sentence = co_await recordFailure(failure, candidate, request, facts, note, started);
            state.failureReasons.push_back(sentence);
            if (hashKey) state.failedHashes.insert(*hashKey);
            // With a limit of 3, a failure of attempt 2 announces 3, while a failure of attempt 3
            // announces no retry.
            if (number < configuration.maxAttempts) emit(status(Phase::retrying, kRetrySentence, number + 1));
        }
    }

    std::optional<PlayPipelineError> error;
    // Skips can occur only after a failed attempt, so zero attempts means that no candidate was
    // taken up. Releases that were judged then make the rejections the reason; if none were
    // judged, the search came back empty.
    if (state.attempts == 0 && !state.judgedReleases.empty()) {
        // A season scope counts as an episode here.
        const auto sought = std::holds_alternative<PlayScope::Movie>(request.scope.value)
                                ? PlayPipelineError::Sought::movie
                                : PlayPipelineError::Sought::episode;
        error = PlayPipelineError::nothingSuitable(static_cast<std::int64_t>(state.judgedReleases.size()),
                                                   rejectionSummary(state.rejectionTally), sought);
    } else if (state.attempts == 0) {
        error = PlayPipelineError::noResults(state.indexersSearched, state.indexersFailed);
    } else {
        error = PlayPipelineError::allAttemptsFailed(
            state.attempts, state.failureReasons.empty() ? std::string() : state.failureReasons.back());
    }
    // Raises 0 to 1, as statuses number attempts from 1.
    emit(status(Phase::failed, error->plainLanguage(), std::max<std::int64_t>(state.attempts, 1)));
    throw *error;
}

}  // namespace pellora::engine
