/*
 * Takes one stream from a torrent to a playable URL and keeps its status current. Starting or
 * attaching leads through metadata, file mapping, a plan, file priorities and deadlines to a file
 * registered with the stream server; then one loop feeds torrent events and another feeds read
 * positions into the same readiness check. The changing state is worked on in the controller's
 * strand, but other operations can run there whenever a coroutine suspends, so steps recheck
 * m_stopped after waiting. A stop raises that flag first, tears down what exists, and leaves an
 * interrupted step to undo what it created since.
 */
#include "engine/stream/StreamSessionController.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <utility>

#include <asio/post.hpp>
#include <asio/this_coro.hpp>

#include "base/SecretRedactor.hpp"
#include "base/async/Cancellation.hpp"
#include "base/async/Race.hpp"
#include "base/text/Text.hpp"
#include "core/packs/PackFile.hpp"
#include "core/packs/PackFileMapper.hpp"
#include "core/streaming/StreamServer.hpp"
#include "engine/stream/FixedBufferReadinessPolicy.hpp"
#include "engine/stream/StreamControllerError.hpp"
#include "engine/stream/StreamReadinessPolicy.hpp"
#include "engine/stream/TorrentDeadlineScheduler.hpp"
#include "engine/stream/TorrentFileByteSource.hpp"
#include "engine/stream/TorrentPieceAvailability.hpp"
#include "torrent/TorrentError.hpp"
#include "torrent/TorrentSession.hpp"

namespace pellora::engine {

namespace {

using std::chrono::seconds;

constexpr auto kRateReadInterval = seconds(1);
constexpr auto kWatchdogTick = seconds(2);
constexpr std::int64_t kDefaultBytesAfterHead = 4194304;

const std::string kTickInterval = "tick_interval";
const std::string kInitialPickerThreshold = "initial_picker_threshold";

const std::string kRemovedSentence = "This download was removed.";
const std::string kMetadataFailedSentence = "Couldn't find anyone sharing this release. Try another version.";
const std::string kErrorSentence = "The download ran into a problem. Try another version.";
const std::string kFileErrorSentence =
    "Couldn't save the download to disk. Check that there is free space and try again.";
const std::string kFileMissingSentence =
    "The downloaded file can no longer be read. It may have been moved or deleted; try playing it again.";

// Takes the text after the last dot of the file name, so "Film.MKV" gives "mkv" and dots in folder
// names do not count. A name without a dot, or whose only dot comes first, as in ".mkv", gives an
// empty string, which matches no video extension.
std::string lowercaseExtension(const std::string& path) {
    const std::string name = std::filesystem::path(path).filename().string();
    const auto dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0) return {};
    std::string extension = name.substr(dot + 1);
    for (char& c : extension) c = base::toAsciiLower(c);
    return extension;
}

std::string lowercase(std::string text) {
    for (char& c : text) c = base::toAsciiLower(c);
    return text;
}

// The torrent file a movie plays: the largest video file, leaving out samples unless only samples
// are there; ties go to the earliest file.
std::optional<torrent::FileIndex> movieMainFileIndex(const std::vector<core::PackFile>& files) {
    std::vector<const core::PackFile*> videos;
    for (const auto& file : files) {
        const std::string extension = lowercaseExtension(file.path);
        if (std::find(StreamSessionController::movieVideoExtensions.begin(),
                      StreamSessionController::movieVideoExtensions.end(),
                      extension) != StreamSessionController::movieVideoExtensions.end()) {
            videos.push_back(&file);
        }
    }
    std::vector<const core::PackFile*> kept;
    for (const auto* file : videos) {
        if (lowercase(file->path).find("sample") == std::string::npos) kept.push_back(file);
    }
    if (kept.empty()) kept = videos;
    const core::PackFile* best = nullptr;
    for (const auto* file : kept) {
        if (!best || file->size > best->size) best = file;
    }
    if (!best) return std::nullopt;
    return best->index;
}

// The error as a stream session reports it.
StreamControllerError mapToControllerError(const std::exception_ptr& error) {
    // Rethrowing recovers the type. The handler for StreamControllerError has to precede the one
    // for base::Error, its base class, or an episodeNotInPack would come out as a plain engine
    // failure. A time-out of the torrent session becomes metadataTimeout; other library errors
    // keep their technical detail, or the user message where the detail is empty.
    try {
        std::rethrow_exception(error);
    } catch (const StreamControllerError& e) {
        return e;
    } catch (const torrent::TorrentError& e) {
        if (e.code() == torrent::TorrentError::Code::timedOut) return StreamControllerError::metadataTimeout();
        return StreamControllerError::engine(e.technicalDetail().empty() ? e.userMessage() : e.technicalDetail());
    } catch (const base::Error& e) {
        return StreamControllerError::engine(e.technicalDetail().empty() ? e.userMessage() : e.technicalDetail());
    } catch (const std::exception& e) {
        return StreamControllerError::engine(e.what());
    } catch (...) {
        return StreamControllerError::engine("unknown error");
    }
}

// How much of `map` the range [from, to) of the file covers in held pieces: complete when every
// piece is held (an empty range is complete), incomplete when the range does not fit `have`.
bool piecesComplete(const core::PieceAvailability& have, const core::PieceMap& map, std::int64_t from,
                    std::int64_t to) {
    const core::PieceRange pieces = map.pieces(core::ByteRange{from, to});
    if (pieces.empty()) return true;
    if (pieces.lowerBound < 0 || pieces.upperBound > have.pieceCount()) return false;
    return !have.firstMissing(pieces).has_value();
}

// The slot must hold a value. Moving out of an optional leaves it engaged with a moved-from value,
// so the reset is what lets a second caller see that the value has been taken.
template <class T>
T takeValue(std::optional<T>& slot) {
    T value = std::move(*slot);
    slot.reset();
    return value;
}

}  // namespace

const std::vector<std::string_view> StreamSessionController::movieVideoExtensions = {
    "mkv", "mp4", "m4v", "avi", "mov", "wmv", "mpg", "mpeg", "webm", "m2ts", "ts", "ogm", "divx"};

std::shared_ptr<StreamSessionController> StreamSessionController::create(
    asio::any_io_executor executor, std::shared_ptr<torrent::TorrentSession> session,
    std::shared_ptr<core::StreamServer> server, StreamControllerConfiguration configuration,
    std::shared_ptr<base::Clock> clock) {
    // Shared ownership is needed: the loops and the file failure observer rely on weak_from_this,
    // which yields an empty pointer for an object no shared_ptr owns, and they would then end at
    // once or do nothing.
    return std::shared_ptr<StreamSessionController>(new StreamSessionController(
        std::move(executor), std::move(session), std::move(server), std::move(configuration), std::move(clock)));
}

namespace {
// One slot is enough, since only the latest position matters: if a reader reports offsets 0, 65536
// and 131072 before the playhead loop runs, the loop sees 131072 alone.
std::pair<base::AsyncQueue<PlayheadUpdate>, base::AsyncQueue<PlayheadUpdate>::Producer> makePlayheadStream() {
    return base::AsyncQueue<PlayheadUpdate>::create(base::Buffering::newest(1));
}
}  // namespace

StreamSessionController::StreamSessionController(asio::any_io_executor executor,
                                                 std::shared_ptr<torrent::TorrentSession> session,
                                                 std::shared_ptr<core::StreamServer> server,
                                                 StreamControllerConfiguration configuration,
                                                 std::shared_ptr<base::Clock> clock)
    : Service(executor),
      m_session(std::move(session)),
      m_server(std::move(server)),
      m_config(std::move(configuration)),
      m_clock(clock ? std::move(clock) : std::make_shared<base::SteadyClock>()),
      m_statusHub(base::Buffering::newest(32), base::FanOut<StreamStatus>::Replay::latest()),
      m_eventHub(base::Buffering::unbounded(),
                 base::FanOut<StreamControllerEvent>::Replay::history(
                     100000, [](const StreamControllerEvent& e) { return e.isFileCompleted(); })),
      m_stopSignal(base::Buffering::newest(1), base::FanOut<bool>::Replay::latest()),
      m_playheadContinuation([&] {
          // Creating the stream yields both ends at once: the reading end is stored in
          // m_playheadUpdates as a side effect, until startLoops takes it, and the pushing end
          // becomes this member. m_playheadUpdates must therefore be constructed before
          // m_playheadContinuation, or the emplace would touch a member that does not exist yet.
          auto [updates, continuation] = makePlayheadStream();
          m_playheadUpdates.emplace(std::move(updates));
          return continuation;
      }()),
      m_lastProgress(m_clock->now()) {}

// The loops hold only weak pointers while they wait, so the controller can be destroyed under
// them; cancelling ends those waits. The tasks are checked first because a controller that never
// finished preparing has none.
StreamSessionController::~StreamSessionController() {
    if (m_eventLoop.valid()) m_eventLoop.cancel();
    if (m_playheadLoop.valid()) m_playheadLoop.cancel();
    if (m_watchdog.valid()) m_watchdog.cancel();
    m_playheadContinuation.finish();
}

// MARK: - StreamControlling

asio::awaitable<StreamHandle> StreamSessionController::start(TorrentSource source, StreamStart start) {
    return runOnStrand(startOnStrand(std::move(source), std::move(start)));
}

asio::awaitable<StreamHandle> StreamSessionController::attach(torrent::TorrentID torrent, StreamStart start) {
    return runOnStrand(attachOnStrand(std::move(torrent), std::move(start)));
}

asio::awaitable<StreamHandle> StreamSessionController::advance(core::EpisodeRef episode) {
    return runOnStrand(advanceOnStrand(episode));
}

asio::awaitable<void> StreamSessionController::setMediaDuration(double seconds) {
    return runOnStrand(setMediaDurationOnStrand(seconds));
}

asio::awaitable<void> StreamSessionController::playheadMoved(std::int64_t offset) {
    return runOnStrand(playheadMovedOnStrand(offset));
}

asio::awaitable<void> StreamSessionController::stop(StopOptions options) {
    return runOnStrand(stopOnStrand(options.removeTorrent, options.deleteFiles));
}

asio::awaitable<void> StreamSessionController::setMetadataTimeout(Duration timeout) {
    auto work = [this, timeout] { m_metadataTimeoutOverride = timeout; };
    co_await callOnStrand(work);
}

base::AsyncQueue<StreamStatus> StreamSessionController::statusUpdates() { return m_statusHub.subscribe(); }

base::AsyncQueue<StreamControllerEvent> StreamSessionController::events() { return m_eventHub.subscribe(); }

// MARK: - Snapshots

asio::awaitable<std::vector<std::string>> StreamSessionController::diagnostics() {
    auto work = [this] { return m_diagnostics; };
    co_return co_await callOnStrand(work);
}

asio::awaitable<std::optional<StreamStatus>> StreamSessionController::currentStatus() {
    auto work = [this] { return m_lastStatus; };
    co_return co_await callOnStrand(work);
}

asio::awaitable<bool> StreamSessionController::isReadyToPlay() {
    auto work = [this] { return m_lastStatus && m_lastStatus->isReady(); };
    co_return co_await callOnStrand(work);
}

asio::awaitable<std::optional<torrent::TorrentID>> StreamSessionController::torrentID() {
    auto work = [this] { return m_torrent; };
    co_return co_await callOnStrand(work);
}

asio::awaitable<core::PieceAvailability> StreamSessionController::pieceAvailability() {
    auto work = [this] { return m_have; };
    co_return co_await callOnStrand(work);
}

asio::awaitable<std::vector<core::EpisodeRef>> StreamSessionController::currentEpisodes() {
    auto work = [this] { return m_current ? m_current->episodes : std::vector<core::EpisodeRef>{}; };
    co_return co_await callOnStrand(work);
}

asio::awaitable<double> StreamSessionController::measuredThroughput() {
    auto work = [this] { return m_throughput.estimate.value_or(0.0); };
    co_return co_await callOnStrand(work);
}

asio::awaitable<std::optional<StreamSessionController::DeadlineState>> StreamSessionController::deadlineState() {
    return runOnStrand(deadlineStateOnStrand());
}

asio::awaitable<std::optional<StreamSessionController::DeadlineState>>
StreamSessionController::deadlineStateOnStrand() {
    if (!m_scheduler) co_return std::nullopt;
    const auto state = co_await m_scheduler->state();
    co_return DeadlineState{state.playhead, state.appliedDeadlines, state.deadlineSetCount, state.deadlineClearCount,
                            state.replanCount};
}

asio::awaitable<void> StreamSessionController::waitUntilReady() {
    // The subscription begins with the latest status, so for a stream already ready this returns
    // at once. A stalled status does not end the wait, because pieces may still arrive. When the
    // stream is stopped the queue ends without a value and the wait turns into a cancellation.
    auto statuses = statusUpdates();
    while (auto status = co_await statuses.next()) {
        if (status->isReady()) co_return;
        if (const auto* failed = status->as<StreamStatus::Failed>())
            throw StreamControllerError::engine(failed->message);
    }
    base::throwCancellation();
}

// MARK: - Start, attach, prepare

asio::awaitable<StreamHandle> StreamSessionController::startOnStrand(TorrentSource source, StreamStart arguments) {
    if (m_started || m_stopped) throw StreamControllerError::alreadyStarted();
    // The flag goes up before the first suspension, so a second start or attach arriving meanwhile
    // is refused. It stays up after a failure too: a controller serves one attempt.
    m_started = true;
    std::exception_ptr failure;
    try {
        co_await applyStreamingTuning();
        co_await unwindIfStopped();
        publishStatus(source.isMagnet() ? StreamStatus::fetchingMetadata() : StreamStatus::findingPeers());

        // A torrent the session holds already (a managed download of the same release) is attached
        // to, and this controller must never remove or delete what it did not add. Whether it was
        // there is what the session says about the add itself: no reading of the source can tell
        // every form of magnet or torrent the library accepts.
        const torrent::AddOptions options{.holdDownload = true, .sequential = true};
        const std::string savePath = m_config.savePath.string();
        torrent::AddOutcome outcome;
        if (const auto* magnet = std::get_if<TorrentSource::Magnet>(&source.value)) {
            outcome = co_await m_session->addOrFindMagnet(magnet->link, savePath, options);
        } else {
            outcome = co_await m_session->addOrFindTorrent(std::get<TorrentSource::TorrentFile>(source.value).data,
                                                           savePath, options);
        }
        // Both are recorded before the stop check. A stop that ran during the add found no torrent
        // to remove; the unwinding then removes it, if the stop asked for that and this controller
        // added it.
        m_torrent = outcome.torrent;
        m_ownsTorrent = !outcome.wasPresent;
        co_await unwindIfStopped();
        if (outcome.wasPresent) {
            try {
                const torrent::TorrentStatus status = co_await m_session->status(outcome.torrent);
                if (status.hasMetadata) publishStatus(StreamStatus::findingPeers());
            } catch (const torrent::TorrentError&) {
                // The metadata wait reports what is wrong.
            }
            co_await unwindIfStopped();
        }
        co_return co_await prepareStream(std::move(arguments));
    } catch (...) {
        // The error is carried out of the handler because C++ allows no co_await inside one, and
        // failStart has to await the clean-up.
        failure = std::current_exception();
    }
    co_await failStart(failure);
    throw std::logic_error("unreachable");
}

asio::awaitable<StreamHandle> StreamSessionController::attachOnStrand(torrent::TorrentID torrent,
                                                                      StreamStart arguments) {
    if (m_started || m_stopped) throw StreamControllerError::alreadyStarted();
    m_started = true;
    std::exception_ptr failure;
    try {
        co_await applyStreamingTuning();
        co_await unwindIfStopped();
        const torrent::TorrentStatus status = co_await m_session->status(torrent);
        co_await unwindIfStopped();
        // Set only once the session has answered for this torrent, so a failed status call leaves
        // no m_torrent for a later stop to act on. Ownership is not claimed here, unlike in a
        // start, where it decides about removal.
        m_torrent = torrent;
        publishStatus(status.hasMetadata ? StreamStatus::findingPeers() : StreamStatus::fetchingMetadata());
        co_return co_await prepareStream(std::move(arguments));
    } catch (...) {
        failure = std::current_exception();
    }
    co_await failStart(failure);
    throw std::logic_error("unreachable");
}

// Turns whatever ended a start into what the caller and the subscribers see, and throws on each
// path. After a stop the outcome is a cancellation whatever the error was, since the error may
// merely result from the teardown. A caller's own cancellation passes through without a status.
// Other errors are mapped, published as a failed status and thrown in the mapped form.
asio::awaitable<void> StreamSessionController::failStart(std::exception_ptr error) {
    if (m_stopped) {
        co_await unwindAfterStop();
        base::throwCancellation();
    }
    if (base::isCancellation(error)) std::rethrow_exception(error);
    StreamControllerError mapped = mapToControllerError(error);
    if (mapped.kind() == StreamControllerError::Kind::engine) addDiagnostic(mapped.text());
    publishStatus(StreamStatus::failed(mapped.plainLanguage()));
    throw mapped;
}

asio::awaitable<StreamHandle> StreamSessionController::prepareStream(StreamStart arguments) {
    const torrent::TorrentID torrent = *m_torrent;
    // Subscribed before anything else, so nothing that happens from here on is missed.
    base::AsyncQueue<torrent::TorrentEvent> subscription = m_session->events();

    for (const auto& peer : arguments.peers) {
        try {
            co_await m_session->connectPeer(torrent, peer.host, peer.port);
        } catch (const base::Error&) {
            // A peer that cannot be reached is no reason to give up.
        }
        co_await unwindIfStopped();
    }

    const Duration timeout = m_metadataTimeoutOverride.value_or(m_config.metadataTimeout);
    // A stop ends this wait early; otherwise an abandoned start would hold on until the time-out,
    // 60 s in the standard configuration.
    asio::awaitable<torrent::TorrentMetadata> waiting = m_session->waitForMetadata(torrent, timeout);
    torrent::TorrentMetadata metadata = co_await unlessStopped(std::move(waiting));
    co_await unwindIfStopped();
    m_metadata = metadata;
    publishStatus(StreamStatus::findingPeers());

    std::vector<core::PackFile> files;
    files.reserve(metadata.files.size());
    for (const auto& file : metadata.files) {
        if (!file.pad) files.push_back({file.index, file.path, file.size, file.offset});
    }

    EpisodeCorrections corrections = std::move(arguments.corrections);
    std::optional<core::PackSeriesContext> movieContext;
    // A movie goes through the same mapper and planner as a series. A correction pins its main
    // file to the single episode, so the file name needs no episode number. Without a video file
    // nothing is pinned, and the check of the planned episodes further down decides whether there
    // is anything to play.
    if (const auto* movie = std::get_if<StreamContent::Movie>(&arguments.content.value)) {
        m_isMovie = true;
        movieContext.emplace(movie->title, std::vector<std::string>{},
                             std::vector<core::PackEpisode>{core::PackEpisode{StreamContent::movieEpisode, std::nullopt,
                                                                              std::nullopt, std::nullopt, true}},
                             std::set<std::int64_t>{1});
        if (const auto main = movieMainFileIndex(files)) corrections[*main] = {StreamContent::movieEpisode};
    }
    const core::PackSeriesContext& series =
        movieContext ? *movieContext : std::get<StreamContent::Series>(arguments.content.value).context;

    m_mapping = core::PackFileMapper::map(files, series, corrections);
    m_planner.emplace(*m_mapping, metadata.pieceLength, arguments.episodeOrder, m_config.planOptions);
    m_mode = arguments.mode;

    core::EpisodeRef start = StreamContent::movieEpisode;
    // Only a series is checked against the playable episodes. Without a wish the first playable
    // one starts; a wished episode must be in the list, so asking for S01E05 of a pack holding
    // four episodes fails as episodeNotInPack rather than playing something else.
    if (!m_isMovie) {
        const auto playable = m_planner->playableEpisodes();
        if (!arguments.startEpisode) {
            if (playable.empty()) throw StreamControllerError::noPlayableFile();
            start = playable.front();
        } else {
            if (std::find(playable.begin(), playable.end(), *arguments.startEpisode) == playable.end()) {
                throw StreamControllerError::episodeNotInPack(*arguments.startEpisode);
            }
            start = *arguments.startEpisode;
        }
    }
    core::StreamPlan plan = m_planner->makePlan(start, m_mode);
    const auto planned = plan.currentEpisodes();
    if (std::find(planned.begin(), planned.end(), start) == planned.end())
        throw StreamControllerError::noPlayableFile();
    m_plan = plan;

    std::vector<std::uint8_t> priorities = torrentFilePriorities(plan);
    // Saved once and before the change, so a stop arriving during the next call already has
    // something to restore. For a torrent this controller added there is no earlier choice to
    // keep.
    if (!m_ownsTorrent && !m_prioritiesToRestore) {
        // The download this stream borrows gets its own choice of files back when the stream stops.
        std::vector<std::uint8_t> own;
        own.reserve(metadata.files.size());
        for (const auto& file : metadata.files)
            own.push_back(static_cast<std::uint8_t>(std::clamp(file.priority, 0, 7)));
        m_prioritiesToRestore = std::move(own);
    }
    co_await m_session->setFilePriorities(torrent, std::move(priorities));
    co_await unwindIfStopped();

    const torrent::PieceBitfield bits = co_await m_session->havePieces(torrent);
    co_await unwindIfStopped();
    core::PieceAvailability have(metadata.pieceCount);
    // The bitfield and the metadata may disagree on the number of pieces; the smaller count keeps
    // both the read and the insert in range, and pieces beyond it count as not held.
    const std::int64_t common = std::min<std::int64_t>(metadata.pieceCount, bits.pieceCount());
    for (torrent::PieceIndex piece; piece.value < common; ++piece.value) {
        if (bits[piece]) have.insert(piece);
    }
    m_have = have;

    m_firstBudget = firstDeadlineBudget();
    // A torrent this controller added downloads in order and fetches the head by itself; one it
    // found in the session may not.
    const auto order =
        m_ownsTorrent ? TorrentDeadlineScheduler::StartOrder::tailFirst : TorrentDeadlineScheduler::StartOrder::plan;
    m_scheduler = TorrentDeadlineScheduler::create(strand(), m_session, torrent, plan, m_have, m_firstBudget, order);
    // Stays set until evaluateReadiness first finds the stream ready and then tells the scheduler
    // that the start is over.
    m_schedulerStarting = true;
    // The deadlines go on while the torrent is still held, so the first requests after the hold
    // already ask for the tail (or the head and tail) instead of whatever the picker would choose first.
    co_await m_scheduler->start(0);
    co_await unwindIfStopped();
    co_await m_session->startDownload(torrent);
    co_await unwindIfStopped();

    StreamHandle handle = co_await registerCurrentFile();
    co_await unwindIfStopped();

    // The stall clock starts here. Without this, a wait of 45 s for metadata would already exceed
    // the standard 20 s stall time-out, and the first watchdog pass would report a stall.
    m_lastProgress = m_clock->now();
    startLoops(std::move(subscription));
    co_await evaluateReadiness();
    co_return handle;
}

asio::awaitable<StreamHandle> StreamSessionController::registerCurrentFile() {
    const core::StreamPlan& plan = *m_plan;
    const auto currentFiles = plan.currentFiles();
    if (currentFiles.empty()) throw StreamControllerError::noPlayableFile();
    if (currentFiles.size() > 1) throw StreamControllerError::archiveStreamingUnsupported();
    const torrent::FileIndex fileIndex = currentFiles.front();

    const torrent::TorrentMetadata& metadata = *m_metadata;
    const auto file = std::find_if(metadata.files.begin(), metadata.files.end(),
                                   [&](const torrent::TorrentFile& f) { return f.index == fileIndex; });
    if (file == metadata.files.end()) throw StreamControllerError::noPlayableFile();
    const auto map = TorrentFileByteSource::pieceMapFor(*file, metadata);
    if (!map) throw StreamControllerError::noPlayableFile();

    // The byte source and the availability get the executor beneath the strand, so work they run
    // there does not queue behind the controller's own. Read positions come back through the
    // relay, which pushes into the shared playhead stream and never calls the controller directly.
    const asio::any_io_executor executor = strand().get_inner_executor();
    auto relay = std::make_shared<PlayheadRelay>(m_playheadContinuation);
    auto availability =
        std::make_shared<TorrentPieceAvailability>(executor, m_session, *m_torrent, fileIndex, *map, relay);
    // A file deleted or moved under the stream would otherwise serve nothing while the status
    // still says ready: the player is told with a sentence.
    TorrentFileByteSource::FileFailureObserver onFileFailure =
        [weak = weak_from_this(), strand = strand()](const core::StreamSourceError& error) {
            // The observer may be called outside the strand and after the controller is gone: the
            // post brings the failure to where the status may be changed, and the weak pointer
            // keeps the byte source from holding the controller alive.
            asio::post(strand, [weak, detail = error.technicalDetail()] {
                if (const auto self = weak.lock()) self->failWith(kFileMissingSentence, detail);
            });
        };
    std::shared_ptr<core::StreamByteSource> source = std::make_shared<TorrentFileByteSource>(
        executor, m_config.savePath, *file, *map, availability, std::move(onFileFailure));

    const std::string filename = std::filesystem::path(file->path).filename().string();
    const core::StreamEndpoint endpoint = co_await m_server->registerStream(source, filename);
    // Noted directly after registering, with no suspension between, so a stop found at the
    // caller's next check can revoke it. Tokens of files registered before an advance stay in this
    // list too, and are revoked when the stream stops.
    m_registeredTokens.push_back(endpoint.token);
    m_current = Item{plan.currentEpisodes(), fileIndex, *map, endpoint.url};
    co_return StreamHandle{*m_torrent,   plan.currentEpisodes(),  fileIndex,
                           endpoint.url, m_statusHub.subscribe(), m_isMovie ? std::nullopt : m_mapping};
}

// MARK: - Advance

asio::awaitable<StreamHandle> StreamSessionController::advanceOnStrand(core::EpisodeRef episode) {
    // An advance needs everything prepareStream builds, so one that arrives while the start is
    // still waiting for metadata is refused as notStarted.
    if (!m_started || m_stopped || !m_torrent || !m_metadata || !m_planner || !m_scheduler) {
        throw StreamControllerError::notStarted();
    }
    // These checks come before the first change, so an episode they refuse leaves the running
    // stream, its plan and its priorities as they were.
    const auto playable = m_planner->playableEpisodes();
    if (std::find(playable.begin(), playable.end(), episode) == playable.end()) {
        throw StreamControllerError::episodeNotInPack(episode);
    }
    core::StreamPlan candidate = m_planner->makePlan(episode, m_mode);
    const auto planned = candidate.currentEpisodes();
    if (std::find(planned.begin(), planned.end(), episode) == planned.end())
        throw StreamControllerError::noPlayableFile();

    std::exception_ptr failure;
    try {
        std::vector<std::uint8_t> priorities = torrentFilePriorities(candidate);
        co_await m_session->setFilePriorities(*m_torrent, std::move(priorities));
        co_await unwindIfStopped();
        // The plan changes only after the session has taken the priorities. The new file begins at
        // offset 0 and with a fresh stall clock, since the time spent on the previous episode says
        // nothing about this one.
        m_plan = candidate;
        m_playhead = 0;
        m_lastProgress = m_clock->now();
        m_schedulerStarting = true;
        co_await m_scheduler->setPlan(candidate, 0);
        co_await unwindIfStopped();
        StreamHandle handle = co_await registerCurrentFile();
        co_await unwindIfStopped();
        co_await evaluateReadiness();
        co_return handle;
    } catch (...) {
        failure = std::current_exception();
    }
    // A stop during the switch wins over the error. Any other failure goes to the caller as it is
    // and, unlike in failStart, without a failed status, which would be final for the whole
    // stream.
    if (m_stopped) {
        co_await unwindAfterStop();
        base::throwCancellation();
    }
    std::rethrow_exception(failure);
}

// MARK: - Stop

asio::awaitable<void> StreamSessionController::stopOnStrand(bool removeTorrent, bool deleteFiles) {
    // A second stop returns at once, even while the first is still working. The flag is raised
    // before the first suspension, so suspended operations see it when they resume and
    // publishStatus falls silent; the two options are kept for an operation that has to finish the
    // removal in unwindAfterStop.
    if (m_stopped) co_return;
    m_stopped = true;
    m_stopRemovesTorrent = removeTorrent;
    m_stopDeletesFiles = deleteFiles;
    // Teardown completes even when the caller gives up waiting.
    co_await asio::this_coro::throw_if_cancelled(false);

    for (base::Task<void>* loop : {&m_eventLoop, &m_playheadLoop, &m_watchdog}) {
        if (loop->valid()) loop->cancel();
        *loop = {};
    }
    m_playheadContinuation.finish();
    co_await restoreStreamingTuning();

    // The list is emptied before the first revoke, so an operation unwinding at the same time
    // finds nothing left to revoke twice.
    const std::vector<std::string> tokens = std::exchange(m_registeredTokens, {});
    for (const auto& token : tokens) co_await m_server->revoke(token);
    if (m_scheduler) co_await m_scheduler->clearAll();
    co_await restoreFilePriorities();
    if (removeTorrent && m_torrent && m_ownsTorrent) {
        m_torrentRemoved = true;
        try {
            co_await m_session->remove(*m_torrent, deleteFiles);
        } catch (const base::Error&) {
            // Already gone, or the session is closed: nothing left to remove.
        }
    }
    // Subscribers see their streams end only after the teardown. Finishing the stop signal
    // releases a metadata wait still racing against it in unlessStopped.
    m_statusHub.finish();
    m_eventHub.finish();
    m_stopSignal.finish();
}

// Called after a suspension to learn whether a stop ran meanwhile. If so, what the operation
// created since is undone and a cancellation unwinds it. The code after the handlers in start,
// attach and advance then calls unwindAfterStop again, which finds nothing left to do apart from
// clearing the deadlines once more.
asio::awaitable<void> StreamSessionController::unwindIfStopped() {
    if (!m_stopped) co_return;
    co_await unwindAfterStop();
    base::throwCancellation();
}

// Repeats the teardown for what came into being after stop had passed it: a token registered, a
// torrent added or priorities saved while stop was running. Tokens and saved priorities are taken
// out when used and the removal is flagged, so none of these is done twice.
asio::awaitable<void> StreamSessionController::unwindAfterStop() {
    co_await asio::this_coro::throw_if_cancelled(false);
    const std::vector<std::string> tokens = std::exchange(m_registeredTokens, {});
    for (const auto& token : tokens) co_await m_server->revoke(token);
    if (m_scheduler) co_await m_scheduler->clearAll();
    co_await restoreFilePriorities();
    if (m_stopRemovesTorrent && !m_torrentRemoved && m_torrent && m_ownsTorrent) {
        m_torrentRemoved = true;
        try {
            co_await m_session->remove(*m_torrent, m_stopDeletesFiles);
        } catch (const base::Error&) {
        }
    }
}

asio::awaitable<void> StreamSessionController::restoreFilePriorities() {
    if (!m_prioritiesToRestore || !m_torrent) co_return;
    std::vector<std::uint8_t> priorities = takeValue(m_prioritiesToRestore);
    try {
        co_await m_session->setFilePriorities(*m_torrent, std::move(priorities));
    } catch (const base::Error&) {
        // The torrent is gone or the session closed: nothing is left to restore.
    }
}

namespace {
template <class T>
asio::awaitable<T> failWhenSignalled(base::AsyncQueue<bool> signal) {
    co_await signal.next();
    base::throwCancellation();
}
}  // namespace

// The side waiting for the stop can only throw, and is given the type T just so that both fit one
// race. A stop that has already happened is caught before the operation begins.
template <class T>
asio::awaitable<T> StreamSessionController::unlessStopped(asio::awaitable<T> operation) {
    if (m_stopped) base::throwCancellation();
    asio::awaitable<T> stopped = failWhenSignalled<T>(m_stopSignal.subscribe());
    co_return co_await base::race(std::move(operation), std::move(stopped));
}

// MARK: - Loops

void StreamSessionController::startLoops(base::AsyncQueue<torrent::TorrentEvent> subscription) {
    // The reading end of the playhead stream can be taken once, so the loops start once; after an
    // advance the same ones go on.
    if (m_stopped || !m_playheadUpdates) return;
    const std::weak_ptr<StreamSessionController> weak = weak_from_this();
    m_eventLoop = base::spawnTask(strand(), eventLoop(weak, std::move(subscription)));
    m_playheadLoop = base::spawnTask(strand(), playheadLoop(weak, takeValue(m_playheadUpdates)));
}

asio::awaitable<void> StreamSessionController::eventLoop(std::weak_ptr<StreamSessionController> weak,
                                                         base::AsyncQueue<torrent::TorrentEvent> events) {
    while (std::optional<torrent::TorrentEvent> event = co_await events.next()) {
        auto self = weak.lock();
        if (!self) co_return;
        // Pieces that arrived together are handled as one arrival: on a busy processor each hop
        // between threads per piece would leave the stream far behind its download.
        std::vector<torrent::PieceIndex> pieces;
        // Collects pieces already queued until something else, or nothing, comes out; those of
        // other torrents are skipped. With pieces 4 and 5 and then a completed file in the queue,
        // the pieces are handled as {4, 5} first and the file event after them, so the order is
        // kept.
        while (event && std::holds_alternative<torrent::events::PieceFinished>(*event)) {
            const auto& finished = std::get<torrent::events::PieceFinished>(*event);
            if (self->m_torrent && finished.torrent == *self->m_torrent) pieces.push_back(finished.piece);
            event = events.tryNext();
        }
        if (!pieces.empty()) co_await self->handlePieceArrivals(std::move(pieces));
        if (event) co_await self->handleTorrentEvent(*event);
    }
}

asio::awaitable<void> StreamSessionController::playheadLoop(std::weak_ptr<StreamSessionController> weak,
                                                            base::AsyncQueue<PlayheadUpdate> updates) {
    while (auto update = co_await updates.next()) {
        auto self = weak.lock();
        if (!self) co_return;
        co_await self->handlePlayhead(update->fileIndex, update->offset);
    }
}

// Looks for a stream that makes no progress. A pass ends the task when the stream is ready, failed
// or stopped, reports a stall when the time-out has run out, and otherwise sleeps and evaluates
// again. On ready, failure and stall it empties m_watchdog, which lets startWatchdogIfNeeded start
// a new one when the stream buffers again.
asio::awaitable<void> StreamSessionController::runWatchdog(std::weak_ptr<StreamSessionController> weak) {
    for (;;) {
        std::shared_ptr<base::Clock> clock;
        Duration pause{};
        {
            auto self = weak.lock();
            if (!self) co_return;
            if (self->m_stopped || (self->m_lastStatus && (self->m_lastStatus->isReady() || self->isFailed()))) {
                self->m_watchdog = {};
                co_return;
            }
            const auto deadline = self->m_lastProgress + self->m_config.stallTimeout;
            const auto now = self->m_clock->now();
            if (now >= deadline) {
                // No progress for the stall time-out.
                StallReason reason = StallReason::noPeers;
                if (self->m_torrent) {
                    try {
                        const auto status = co_await self->m_session->status(*self->m_torrent);
                        if (status.peerCount > 0) reason = StallReason::slowDownload;
                    } catch (const base::Error&) {
                    }
                }
                if (self->m_stopped) co_return;
                self->publishStatus(StreamStatus::stalled(reason));
                self->m_watchdog = {};
                co_return;
            }
            clock = self->m_clock;
            // Sleeps at most 2 s and never past the deadline: with a 20 s time-out and the last
            // piece 19 s ago, it wakes after 1 s.
            pause = std::min<Duration>(kWatchdogTick, deadline - now);
        }
        // Asleep, the watchdog does not keep the controller alive.
        co_await clock->sleep(pause);
        auto self = weak.lock();
        if (!self || self->m_stopped) co_return;
        co_await self->refreshRateAndBudget();
        co_await self->evaluateReadiness();
    }
}

void StreamSessionController::startWatchdogIfNeeded() {
    if (m_watchdog.valid() || m_stopped) return;
    m_watchdog = base::spawnTask(strand(), runWatchdog(weak_from_this()));
}

// MARK: - Torrent events

asio::awaitable<void> StreamSessionController::handleTorrentEvent(const torrent::TorrentEvent& event) {
    const torrent::TorrentID* about = torrent::torrentOf(event);
    if (!about || !m_torrent || about->hex() != m_torrent->hex()) co_return;
    namespace ev = torrent::events;
    if (std::holds_alternative<ev::Removed>(event)) {
        failWith(kRemovedSentence, std::nullopt);
    } else if (const auto* metadataFailed = std::get_if<ev::MetadataFailed>(&event)) {
        failWith(kMetadataFailedSentence, metadataFailed->message);
    } else if (const auto* piece = std::get_if<ev::PieceFinished>(&event)) {
        std::vector<torrent::PieceIndex> arrived{piece->piece};
        co_await handlePieceArrivals(std::move(arrived));
    } else if (const auto* hash = std::get_if<ev::HashFailed>(&event)) {
        m_eventHub.publish(StreamControllerEvent::pieceHashFailed(*about, hash->piece));
    } else if (const auto* file = std::get_if<ev::FileCompleted>(&event)) {
        m_eventHub.publish(fileCompletedEvent(*about, file->file));
    } else if (std::holds_alternative<ev::Finished>(event)) {
        m_eventHub.publish(StreamControllerEvent::torrentFinished(*about));
        co_await restoreStreamingTuning();
    } else if (const auto* error = std::get_if<ev::Error>(&event)) {
        failWith(kErrorSentence, error->message);
    } else if (const auto* fileError = std::get_if<ev::FileError>(&event)) {
        failWith(kFileErrorSentence, fileError->message);
    }
}

// Describes a completed file from two sources. The path comes from the metadata, using the file
// index as the position in its list, or from the mapping when that position does not exist.
// Episodes are given only when this file is the preferred one for them; another copy completes
// with an empty list.
StreamControllerEvent StreamSessionController::fileCompletedEvent(const torrent::TorrentID& torrent,
                                                                  torrent::FileIndex file) const {
    const core::PackFileAssignment* assignment = nullptr;
    if (m_mapping) {
        for (const auto& a : m_mapping->assignments) {
            if (a.fileIndex == file) {
                assignment = &a;
                break;
            }
        }
    }
    std::string path;
    if (m_metadata && file.value >= 0 && file.value < static_cast<std::int64_t>(m_metadata->files.size())) {
        path = m_metadata->files[static_cast<std::size_t>(file.value)].path;
    } else if (assignment) {
        path = assignment->path;
    }
    std::vector<core::EpisodeRef> episodes;
    if (assignment && assignment->isPreferred) episodes = assignment->episodes;
    return StreamControllerEvent::fileCompleted(torrent, file, std::move(path), std::move(episodes));
}

void StreamSessionController::failWith(std::string sentence, std::optional<std::string> diagnostic) {
    if (diagnostic) addDiagnostic(*diagnostic);
    publishStatus(StreamStatus::failed(std::move(sentence)));
}

void StreamSessionController::addDiagnostic(const std::string& message) {
    m_diagnostics.push_back(base::SecretRedactor::redact(message, {}));
}

// MARK: - Tuning

asio::awaitable<void> StreamSessionController::setSessionInt(const std::string& name, std::int64_t value) {
    try {
        std::string setting = name;
        co_await m_session->setInt(std::move(setting), value);
    } catch (const base::Error&) {
        // The stream works without the tuning.
    }
}

asio::awaitable<void> StreamSessionController::applyStreamingTuning() {
    // The flag changes before the calls suspend, so the tuning is applied once, and
    // restoreStreamingTuning, reached from both the finished event and stop, undoes it once.
    if (m_tuningApplied) co_return;
    m_tuningApplied = true;
    const StreamingTuning& tuning = m_config.tuning;
    if (tuning.activeTickInterval) co_await setSessionInt(kTickInterval, *tuning.activeTickInterval);
    if (tuning.priorityFirstPicking) co_await setSessionInt(kInitialPickerThreshold, 0);
}

asio::awaitable<void> StreamSessionController::restoreStreamingTuning() {
    if (!m_tuningApplied) co_return;
    m_tuningApplied = false;
    const StreamingTuning& tuning = m_config.tuning;
    if (tuning.activeTickInterval) co_await setSessionInt(kTickInterval, tuning.idleTickInterval);
    if (tuning.priorityFirstPicking) co_await setSessionInt(kInitialPickerThreshold, 4);
}

// MARK: - Readiness, status, playhead

asio::awaitable<void> StreamSessionController::setMediaDurationOnStrand(double seconds) {
    // Zero, a negative number and NaN all fail this test and mean unknown, which brings back the
    // assumed runtime. Readiness is checked again afterwards because the duration changes the
    // estimated bytes per second, and with it the cushion.
    if (seconds > 0) {
        m_mediaDuration = seconds;
    } else {
        m_mediaDuration.reset();
    }
    co_await evaluateReadiness();
}

asio::awaitable<void> StreamSessionController::playheadMovedOnStrand(std::int64_t offset) {
    if (!m_current) co_return;
    co_await handlePlayhead(m_current->fileIndex, offset);
}

asio::awaitable<void> StreamSessionController::handlePlayhead(torrent::FileIndex file, std::int64_t offset) {
    // After an advance the previous file's reader may still report; its offsets belong to another
    // file and are dropped.
    if (!m_current || file != m_current->fileIndex || !m_scheduler) co_return;
    m_playhead = std::clamp<std::int64_t>(offset, 0, m_current->map.fileLength());
    // Reading counts as progress only while the stream is ready. When it runs dry, the stall clock
    // then starts from the last read rather than from a piece that came long ago. While it is
    // buffering, a player that keeps asking must not hide a missing download.
    if (m_lastStatus && m_lastStatus->isReady()) m_lastProgress = m_clock->now();
    co_await m_scheduler->movePlayhead(m_playhead);
    co_await evaluateReadiness();
}

asio::awaitable<void> StreamSessionController::handlePieceArrivals(std::vector<torrent::PieceIndex> pieces) {
    const auto now = m_clock->now();
    m_lastProgress = now;
    for (const torrent::PieceIndex piece : pieces) {
        m_have.insert(piece);
        std::int64_t bytes = 0;
        if (m_metadata && piece.value >= 0 && piece.value < m_metadata->pieceCount) {
            const std::int64_t pieceLength = m_metadata->pieceLength;
            // The last piece of a torrent is usually shorter. With 10,000,000 bytes in pieces of
            // 4,194,304, piece 2 starts at 8,388,608 and holds 1,611,392 bytes, while pieces 0 and
            // 1 count in full. An index outside the torrent counts as 0 bytes.
            bytes =
                std::max<std::int64_t>(0, std::min(pieceLength, m_metadata->dataSize() - piece.value * pieceLength));
        }
        m_throughput.record(bytes, now);
    }
    if (m_scheduler) co_await m_scheduler->markHave(std::move(pieces));
    co_await refreshRateAndBudget();
    co_await evaluateReadiness();
}

asio::awaitable<void> StreamSessionController::refreshRateAndBudget() {
    const auto now = m_clock->now();
    // At most one reading per second, however many pieces arrive. The time is noted before the
    // status call suspends, so another caller in the meantime does not read again.
    if (m_rateSampledAt && now - *m_rateSampledAt < kRateReadInterval) co_return;
    m_rateSampledAt = now;
    if (m_torrent) {
        try {
            const torrent::TorrentStatus status = co_await m_session->status(*m_torrent);
            m_downloadRate = status.downloadRate;
        } catch (const base::Error&) {
            // The previous rate stands.
        }
    }
    if (!m_config.deadlineBudgetBytes) co_return;
    double rate = static_cast<double>(m_downloadRate);
    if (m_throughput.estimate && isHeadComplete()) rate = std::max(*m_throughput.estimate, rate);
    // The library's own rate starts near nothing however fast the peers are, so only a rate this
    // stream measured may take the budget below the first one.
    std::int64_t floor = *m_config.deadlineBudgetBytes;
    if (m_throughput.estimate) {
        if (m_config.rateMemory) m_config.rateMemory->remember(rate);
    } else if (m_firstBudget) {
        floor = std::max(floor, *m_firstBudget);
    }
    // Turns the rate into bytes. In the standard configuration, once the stream has a measurement,
    // 3,000,000 bytes per second times 2 s gives 6,000,000; 100,000 gives 200,000, raised to
    // 1,048,576; 20,000,000 gives 40,000,000, cut to the window of 33,554,432.
    const double product = std::trunc(rate * m_config.deadlineBudgetSeconds);
    const std::int64_t ceiling = std::max(floor, m_config.planOptions.windowBytes);
    std::int64_t budget = ceiling;
    // Compared as doubles before the cast, because converting a double too large for the integer
    // is undefined; such a product, or NaN, keeps the ceiling.
    if (product < static_cast<double>(ceiling))
        budget = std::max(floor, static_cast<std::int64_t>(std::max(0.0, product)));
    if (m_scheduler) co_await m_scheduler->setBudget(budget);
}

std::optional<std::int64_t> StreamSessionController::firstDeadlineBudget() const {
    // With the standard numbers a remembered 2,500,000 bytes per second gives a first budget of
    // 5,000,000; 100,000 gives the smallest one, 1,048,576; and no remembered rate gives the full
    // 8,388,608. Without a configured ceiling the smallest budget is used, and without that no
    // budget is set.
    const std::optional<std::int64_t> floor = m_config.deadlineBudgetBytes;
    if (!floor || !m_config.firstDeadlineBudgetCeilingBytes) return floor;
    const std::int64_t ceiling = std::max(*floor, *m_config.firstDeadlineBudgetCeilingBytes);
    const std::optional<double> rate = m_config.rateMemory ? m_config.rateMemory->last() : std::nullopt;
    if (!rate) return ceiling;
    const double product = std::trunc(*rate * m_config.deadlineBudgetSeconds);
    // Written as a negation so that NaN also takes the ceiling instead of reaching the cast.
    if (!(product < static_cast<double>(ceiling))) return ceiling;
    return std::max(*floor, static_cast<std::int64_t>(std::max(0.0, product)));
}

bool StreamSessionController::rangeComplete(const core::PieceMap& map, std::int64_t from, std::int64_t to) const {
    return piecesComplete(m_have, map, from, to);
}

bool StreamSessionController::isHeadComplete() const {
    if (!m_current) return false;
    // A file shorter than the head is its own head: a 1 MiB file with a 2 MiB head asks for that 1
    // MiB. An empty head counts as complete, but without a current file the answer is no.
    const std::int64_t head = std::min(m_current->map.fileLength(), m_config.planOptions.headBytes);
    if (head < 1) return true;
    return rangeComplete(m_current->map, 0, head);
}

// Divides the length by the real duration when known, otherwise by the assumed runtime of every
// episode in the file. In the standard configuration a 2,700,000,000-byte series file is taken as
// 1,000,000 bytes per second with one episode and 500,000 with two. An assumed runtime of zero
// falls back to the length itself, and the result is at least 1, because evaluateReadiness divides
// by it.
double StreamSessionController::estimateBytesPerSecond(std::int64_t fileLength, std::size_t episodeCount) const {
    const auto length = static_cast<double>(fileLength);
    double rate = 0;
    if (m_mediaDuration) {
        rate = length / *m_mediaDuration;
    } else {
        const auto runtime = std::chrono::duration_cast<seconds>(m_isMovie ? m_config.assumedMovieRuntime
                                                                           : m_config.assumedEpisodeRuntime)
                                 .count();
        const double episodes =
            static_cast<double>(std::max<std::size_t>(episodeCount, 1)) * static_cast<double>(runtime);
        rate = episodes >= 1 ? length / episodes : length;
    }
    return rate < 1 ? 1 : rate;
}

bool StreamSessionController::readinessHolds(const ReadinessInput& input) const {
    if (!m_config.readinessPolicy || !m_config.readinessPolicy->isReady(input)) return false;
    if (!m_config.requirePlaybackCushion || !(m_config.readyCushionSeconds > 0)) return true;
    // A configured fixed policy lends its own numbers to this second check. The standard one has
    // 4,194,304 bytes but no cushion, so readyCushionSeconds, 15 s, fills in.
    const auto* fixed = dynamic_cast<const FixedBufferReadinessPolicy*>(m_config.readinessPolicy.get());
    const std::int64_t bytesAfterHead = fixed ? fixed->bytesAfterHead : kDefaultBytesAfterHead;
    const double cushion = fixed && fixed->cushionSeconds ? *fixed->cushionSeconds : m_config.readyCushionSeconds;
    return FixedBufferReadinessPolicy(bytesAfterHead, cushion).isReady(input);
}

// Here held pieces, playhead, rate and duration are turned into ready, buffering or finding peers,
// so whatever changes one of them calls this afterwards. It does nothing before a file is
// registered, after a stop or after a failure.
asio::awaitable<void> StreamSessionController::evaluateReadiness() {
    if (!m_current || m_stopped || isFailed()) co_return;
    const core::PieceMap& map = m_current->map;
    const std::int64_t length = map.fileLength();
    const std::int64_t playhead = std::min(length, m_playhead);
    const std::int64_t bytesAhead = m_have.contiguousBytes(playhead, map);
    const std::int64_t head = std::min(length, m_config.planOptions.headBytes);
    const bool headComplete = head < 1 || rangeComplete(map, 0, head);
    // For a file shorter than the tail the subtraction would go below zero; the tail is then the
    // whole file.
    const std::int64_t tailStart = std::max<std::int64_t>(length - m_config.planOptions.tailBytes, 0);
    const bool tailComplete = rangeComplete(map, tailStart, length);
    const double bitrate = estimateBytesPerSecond(length, m_current->episodes.size());

    ReadinessInput input;
    input.fileLength = length;
    input.playhead = playhead;
    input.bytesAhead = bytesAhead;
    input.headComplete = headComplete;
    input.tailComplete = tailComplete;
    input.headBytes = m_config.planOptions.headBytes;
    input.downloadRate = m_downloadRate;
    input.estimatedBytesPerSecond = bitrate;

    if (readinessHolds(input)) {
        publishStatus(StreamStatus::ready());
        if (m_scheduler && m_schedulerStarting) {
            // Cleared before the call suspends, so another evaluation in the meantime does not end
            // the start a second time.
            m_schedulerStarting = false;
            co_await m_scheduler->endStart();
        }
        co_return;
    }
    // Held pieces are counted over the whole torrent, not this file. The seconds come from the
    // bytes ahead: 10,000,000 bytes at 1,000,000 per second report 10 s.
    if (m_have.count() > 0) {
        publishStatus(StreamStatus::buffering(static_cast<double>(bytesAhead) / bitrate, bytesAhead));
    } else {
        publishStatus(StreamStatus::findingPeers());
    }
    startWatchdogIfNeeded();
}

bool StreamSessionController::isFailed() const { return m_lastStatus && m_lastStatus->isTerminal(); }

// Filters what subscribers see. After a stop or a final status nothing more goes out, an equal
// status is not repeated, and buffering reports are thinned: with an interval of 100 ms, after one
// at 0 ms another at 40 ms is dropped and one at 120 ms passes. A dropped report leaves the stored
// time unchanged, so the interval runs from the last one sent.
void StreamSessionController::publishStatus(StreamStatus status) {
    if (m_stopped || isFailed()) return;
    const auto now = m_clock->now();
    if (m_lastStatus && !status.isTerminal()) {
        if (*m_lastStatus == status) return;
        if (status.is(StreamStatus::Kind::buffering) && m_lastStatus->is(StreamStatus::Kind::buffering) &&
            m_lastStatusAt && now - *m_lastStatusAt < m_config.minimumBufferingUpdateInterval) {
            return;
        }
    }
    m_lastStatus = status;
    m_lastStatusAt = now;
    m_statusHub.publish(status);
}

// One byte per file of the metadata, in its order and with pad files included, so positions match
// the torrent's own list. A file the plan does not mention gets 0, not wanted. Wanted ones are
// lowered by one but not below 1: 4 becomes 3, while 1 stays 1 and so is still downloaded. Without
// metadata the list is empty.
std::vector<std::uint8_t> StreamSessionController::torrentFilePriorities(const core::StreamPlan& plan) const {
    std::vector<std::uint8_t> bytes;
    if (!m_metadata) return bytes;
    bytes.reserve(m_metadata->files.size());
    for (const auto& file : m_metadata->files) {
        const auto it = plan.priorities().find(file.index);
        const int value = it == plan.priorities().end() ? 0 : it->second.rawValue();
        bytes.push_back(static_cast<std::uint8_t>(value == 0 ? 0 : std::max(1, value - 1)));
    }
    return bytes;
}

}  // namespace pellora::engine
