/*
 * Runs the importer's thread and its queue of finished downloads, clears leftover staging files at
 * start, and words the events and errors. Downloads come in through handle, which queues them for
 * a single drain loop, or through process, which works beside that queue. Both reach
 * processOnStrand, which imports one file after another, turns an exception into a failed event
 * and publishes each event as it arises. An importer has to come from create, which starts the
 * thread and then the sweep that imports wait for. The queue, the draining flag and the in-flight
 * set have no lock, because they are touched on the strand only.
 */
#include "engine/import/ImportCoordinator.hpp"

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <thread>

#include <asio/executor_work_guard.hpp>
#include <asio/io_context.hpp>

#include "base/Json.hpp"
#include "base/NamedThread.hpp"
#include "core/library/RootFolder.hpp"
#include "core/records/db/DatabaseError.hpp"
#include "core/records/db/Record.hpp"

namespace pellora::engine {

// The thread's function holds a reference to the runner that owns the thread, a cycle that ends
// only when run() returns. So stop() has to be called once, or the thread and the context would
// live on.
struct detail::ImportRunner {
    // The 1 tells asio that a single thread runs this context.
    asio::io_context context{1};
    // Counts as work, so run() doesn't return while the importer is idle. It is declared after the
    // context it refers to and is therefore destroyed first.
    asio::executor_work_guard<asio::io_context::executor_type> guard = asio::make_work_guard(context);
    std::thread thread;

    static void start(const std::shared_ptr<ImportRunner>& runner) {
        // The thread holds the runner, so a coordinator released on this very thread leaves the
        // context alive until run() has returned.
        runner->thread = base::startNamedThread("pellora.import", [runner]() { runner->context.run(); });
    }

    // Not context.stop(): another thread may still hold work on the context (a database job
    // posting its completion), and destroying the context under it frees what it is using. Every
    // operation of the importer holds the importer, so at its destruction only such tails are left,
    // and run() returns once they have ended.
    void stop() {
        // From here on, run() returns as soon as the work that is left has ended.
        guard.reset();
        // When the last reference to the importer is dropped on its own thread, joining would mean
        // waiting for itself. The thread is detached instead, and its own reference keeps the
        // runner until run() has returned.
        if (thread.get_id() == std::this_thread::get_id()) {
            // A std::thread that is still joinable when destroyed ends the program, so the handle
            // must be given up here.
            thread.detach();
        } else if (thread.joinable()) {
            // Not reached if the thread was never started, for example because start() threw while
            // create was running; there is nothing to wait for then.
            thread.join();
        }
    }
};

ImportCoordinatorConfiguration ImportCoordinatorConfiguration::standard() {
    ImportCoordinatorConfiguration configuration;
    configuration.naming = core::NamingConfig::defaults();
    configuration.transferStrategy = core::FileTransferStrategy::automatic;
    configuration.keepSeeding = true;
    configuration.probeTimeout = std::chrono::seconds(30);
    configuration.minimumDurationSeconds = 30.0;
    return configuration;
}

ImportCoordinatorConfiguration ImportCoordinatorConfiguration::demo() {
    // Starts from the standard values, so a change there applies here too; only the minimum
    // duration drops, from 30 seconds to 10.
    ImportCoordinatorConfiguration configuration = standard();
    configuration.minimumDurationSeconds = 10.0;
    return configuration;
}

// The order of steps matters. The importer must be owned by a shared_ptr before the sweep is made,
// because the sweep calls shared_from_this, so this can't move into the constructor. The sweep is
// stored before the importer is handed out, so no caller can start an import without one to wait
// for.
std::shared_ptr<ImportCoordinator> ImportCoordinator::create(core::AppDatabase database,
                                                             std::shared_ptr<core::MediaProbing> probe,
                                                             RootProvider rootDirectory,
                                                             ConfigurationProvider configuration,
                                                             std::shared_ptr<core::FileTransfer> transfer,
                                                             std::function<base::Date()> now) {
    auto runner = std::make_shared<Runner>();
    // A null transfer or an empty clock stands for the default one.
    if (!transfer) transfer = std::make_shared<core::FileTransfer>();
    if (!now) now = &base::currentDate;
    std::shared_ptr<ImportCoordinator> coordinator(
        new ImportCoordinator(runner, std::move(database), std::move(probe), std::move(rootDirectory),
                              std::move(configuration), std::move(transfer), std::move(now)));
    Runner::start(runner);
    // Before any import can stage a file, so that every staging file the sweep finds is a leftover.
    coordinator->m_sweep =
        base::SharedTask<std::vector<std::filesystem::path>>(coordinator->strand(), coordinator->sweepOnStrand());
    return coordinator;
}

asio::awaitable<std::vector<std::filesystem::path>> ImportCoordinator::sweepOnStrand() {
    // The frame keeps the importer: the sweep runs to its end on the importer's thread.
    const std::shared_ptr<ImportCoordinator> self = shared_from_this();
    std::vector<std::filesystem::path> removed;
    // A file staged by moving is the only copy of its download: an importer that moves sweeps nothing.
    if (m_configuration().transferStrategy == core::FileTransferStrategy::move) co_return removed;
    std::vector<std::filesystem::path> roots{m_rootDirectory()};
    try {
        // If this read fails, the list still holds the library folder added above.
        auto read = [](core::SqlConnection& connection) { return core::fetchRecords<core::RootFolder>(connection); };
        for (const core::RootFolder& folder : co_await m_database.writer()->read(std::move(read))) {
            roots.emplace_back(folder.path);
        }
    } catch (...) {
        // Without the root folders, the library folder is still swept.
    }
    // std::unique removes only neighbours that are equal, so the list is sorted first. A library
    // folder that is also stored as a root folder is then walked once.
    std::sort(roots.begin(), roots.end());
    roots.erase(std::unique(roots.begin(), roots.end()), roots.end());
    for (const std::filesystem::path& root : roots) {
        // The provider may give an empty path, which names no folder to walk.
        if (root.empty()) continue;
        try {
            for (auto& path : core::FileTransfer::sweepStagingFiles(root)) removed.push_back(std::move(path));
        } catch (...) {
            // A root that cannot be walked keeps its files; the others are still swept.
        }
    }
    co_return removed;
}

// Not a coroutine itself: it hands out a wait on the one sweep that create started, and calling it
// again starts no second one.
asio::awaitable<std::vector<std::filesystem::path>> ImportCoordinator::sweptStagingFiles() {
    return m_sweep.waiter().value();
}

// The runner's base is initialised first, so m_runner is already set when the strand's base asks
// for its context. The parameter has been moved from by then, which is why m_runner is read
// instead. The thread isn't started here.
ImportCoordinator::ImportCoordinator(std::shared_ptr<Runner> runner, core::AppDatabase database,
                                     std::shared_ptr<core::MediaProbing> probe, RootProvider rootDirectory,
                                     ConfigurationProvider configuration, std::shared_ptr<core::FileTransfer> transfer,
                                     std::function<base::Date()> now)
    : detail::ImportRunnerOwner{std::move(runner)},
      base::Service<ImportCoordinator>(m_runner->context.get_executor()),
      m_database(std::move(database)),
      m_probe(std::move(probe)),
      m_rootDirectory(std::move(rootDirectory)),
      m_configuration(std::move(configuration)),
      m_transfer(std::move(transfer)),
      m_now(std::move(now)) {}

// Runs before the members are destroyed, so when another thread drops the importer, the work left
// on the context ends while they still exist.
ImportCoordinator::~ImportCoordinator() { m_runner->stop(); }

base::AsyncQueue<ImportCoordinatorEvent> ImportCoordinator::events() { return m_eventHub.subscribe(); }

// Changes no member here, which is what lets it be called from any thread; the queue is touched
// only once enqueue runs on the strand. The task holds a reference, so the importer lives until
// the task has ended.
void ImportCoordinator::handle(core::CompletedDownload download) {
    // Parameters, not captures: the coroutine outlives this statement's lambda.
    auto start = [](std::shared_ptr<ImportCoordinator> self, core::CompletedDownload queued) -> asio::awaitable<void> {
        co_await self->enqueue(std::move(queued));
    };
    // Nobody waits for the task: its outcome reaches subscribers as events.
    base::spawnTask(strand(), start(shared_from_this(), std::move(download)));
}

asio::awaitable<void> ImportCoordinator::enqueue(core::CompletedDownload download) {
    m_pending.push_back(std::move(download));
    // Only one call drains. If B and C arrive while A is being imported, their calls append and
    // leave, and A's loop takes them in turn.
    if (m_draining) co_return;
    m_draining = true;
    while (!m_pending.empty()) {
        // Moved out and removed before the wait, because other calls may append during it and make
        // the vector move its elements.
        core::CompletedDownload next = std::move(m_pending.front());
        m_pending.erase(m_pending.begin());
        // An exception that got out of the loop would leave m_draining set, and every later
        // download would be queued and never imported.
        try {
            co_await processOnStrand(std::move(next));
        } catch (...) {
            // A queued download's failures are its events; nothing else is reported.
        }
    }
    // There is no wait between finding the queue empty and this line, so no download can be
    // appended in between and be left behind.
    m_draining = false;
}

// Doesn't go through m_pending, so it can interleave with a queued download wherever one of them
// waits. The in-flight set keeps the two from importing the same file twice.
asio::awaitable<std::vector<ImportCoordinatorEvent>> ImportCoordinator::process(core::CompletedDownload download) {
    return runOnStrand(processOnStrand(std::move(download)));
}

// Takes the download by value, so that this frame owns the files that importFile refers to. A
// failure ends only its own file; the loop goes on with the next.
asio::awaitable<std::vector<ImportCoordinatorEvent>> ImportCoordinator::processOnStrand(
    core::CompletedDownload download) {
    std::vector<ImportCoordinatorEvent> events;
    for (const core::CompletedFile& file : download.files) {
        std::optional<ImportCoordinatorEvent> event;
        std::exception_ptr failure;
        try {
            event = co_await importFile(file, download);
        } catch (...) {
            failure = std::current_exception();
        }
        // An event is missing only if importFile threw, so failure is set whenever it is read
        // here.
        if (!event) event = ImportCoordinatorEvent::failed(file.path, failureReason(failure));
        events.push_back(*event);
        // Sent as soon as the file is done: with three files, subscribers hear of the first before
        // the second is begun, while the caller gets all three at the end.
        m_eventHub.publish(*event);
    }
    co_return events;
}

asio::awaitable<void> ImportCoordinator::revertImport(base::Uuid historyEventID) {
    return runOnStrand(revertOnStrand(historyEventID));
}

namespace {

// The order of the handlers matters: filesystem_error is a system_error, and both are
// std::exception, so the narrower type must come first or its path would be lost.
std::string describe(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::filesystem::filesystem_error& e) {
        std::string text = e.code().message();
        if (!e.path1().empty()) text += " (" + e.path1().string() + ")";
        return text + ".";
    } catch (const std::system_error& e) {
        std::string text = e.code().message();
        const std::string what = e.what();
        // A system_error made with a text usually reports "text: message". The last ": " splits
        // them, so "stat /d/a.mkv: No such file or directory" becomes "No such file or directory
        // (stat /d/a.mkv)." A colon within the path does no harm.
        const auto colon = what.rfind(": ");
        if (colon != std::string::npos && colon > 0) text += " (" + what.substr(0, colon) + ")";
        return text + ".";
    } catch (const base::Error& e) {
        return e.userMessage();
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "An unknown error occurred.";
    }
}

}  // namespace

std::string ImportCoordinator::failureReason(std::exception_ptr error) {
    // Must come first, since rethrowing a null exception_ptr isn't allowed.
    if (!error) return "Pellora couldn't safely import this file: An unknown error occurred.";
    try {
        // Throws the error again to sort it by type. Kinds that have a sentence of their own
        // return at once; the others leave their handler and get the general sentence at the end.
        std::rethrow_exception(error);
    } catch (const ImportCoordinatorError& e) {
        if (e.kind() == ImportCoordinatorError::Kind::notAnUpgrade) {
            return "A local file is already at least as good as this release.";
        }
        if (e.kind() == ImportCoordinatorError::Kind::occupiedDestination) {
            return "A different file already uses the destination name. Nothing was replaced.";
        }
    } catch (const core::MediaProbeError& e) {
        // Probe errors speak for themselves, except invalidMedia, which gets the general opening.
        if (e.kind() != core::MediaProbeError::Kind::invalidMedia) return e.userMessage();
    } catch (const core::FileTransferError& e) {
        if (e.kind() == core::FileTransferError::Kind::notEnoughSpace) {
            return "There isn't enough free space to copy this file.";
        }
        if (e.kind() == core::FileTransferError::Kind::destinationExists) {
            return "A file already uses the destination name. Nothing was replaced.";
        }
    } catch (...) {
    }
    return "Pellora couldn't safely import this file: " + describe(error);
}

// ---- values ----

ImportCoordinatorEvent ImportCoordinatorEvent::imported(std::filesystem::path path, base::Uuid mediaFileID,
                                                        core::FileTransferMethod method,
                                                        std::vector<base::Uuid> replaced) {
    ImportCoordinatorEvent event;
    event.kind = Kind::imported;
    event.path = path.string();
    event.mediaFileID = mediaFileID;
    event.method = method;
    event.replaced = std::move(replaced);
    return event;
}

ImportCoordinatorEvent ImportCoordinatorEvent::skipped(std::string path, std::string reason) {
    ImportCoordinatorEvent event;
    event.kind = Kind::skipped;
    event.path = std::move(path);
    event.reason = std::move(reason);
    return event;
}

// Differs from skipped only in its kind: skipped means that a check turned the file away, failed
// that an exception ended its import.
ImportCoordinatorEvent ImportCoordinatorEvent::failed(std::string path, std::string reason) {
    ImportCoordinatorEvent event;
    event.kind = Kind::failed;
    event.path = std::move(path);
    event.reason = std::move(reason);
    return event;
}

ImportCoordinatorError::ImportCoordinatorError(Kind kind, std::string message)
    : base::Error(std::move(message)), m_kind(kind) {}

// The id travels beside the message, which doesn't mention it.
ImportCoordinatorError ImportCoordinatorError::unknownTitle(base::Uuid titleID) {
    ImportCoordinatorError error(Kind::unknownTitle, "The library title this file is for no longer exists.");
    error.m_titleID = titleID;
    return error;
}
ImportCoordinatorError ImportCoordinatorError::unmappedEpisode(core::EpisodeRef ref) {
    ImportCoordinatorError error(Kind::unmappedEpisode, "The library doesn't have every episode this file is for.");
    error.m_episode = ref;
    return error;
}
ImportCoordinatorError ImportCoordinatorError::invalidSource() {
    return ImportCoordinatorError(Kind::invalidSource, "The downloaded file isn't there, or is a folder.");
}
ImportCoordinatorError ImportCoordinatorError::unsafePath() {
    return ImportCoordinatorError(Kind::unsafePath, "The file's path leads outside its folder.");
}
ImportCoordinatorError ImportCoordinatorError::inconsistentEpisodeTargets() {
    return ImportCoordinatorError(Kind::inconsistentEpisodeTargets,
                                  "The episodes this file is for aren't all episodes of one library title.");
}
ImportCoordinatorError ImportCoordinatorError::notAnUpgrade() {
    // failureReason has its own copy of this sentence and of the next one, so a change of wording
    // has to be made in both places.
    return ImportCoordinatorError(Kind::notAnUpgrade, "A local file is already at least as good as this release.");
}
ImportCoordinatorError ImportCoordinatorError::occupiedDestination() {
    return ImportCoordinatorError(Kind::occupiedDestination,
                                  "A different file already uses the destination name. Nothing was replaced.");
}
ImportCoordinatorError ImportCoordinatorError::missingUndoReceipt() {
    return ImportCoordinatorError(Kind::missingUndoReceipt, "There is no record of this import to undo.");
}
ImportCoordinatorError ImportCoordinatorError::invalidUndoReceipt() {
    return ImportCoordinatorError(Kind::invalidUndoReceipt,
                                  "The record of this import can't be read, so it can't be undone.");
}

// Keeps the order of episodes, and is empty for a movie, which resolveTarget returns without any.
std::vector<base::Uuid> ImportTargetResolution::episodeIDs() const {
    std::vector<base::Uuid> ids;
    ids.reserve(episodes.size());
    for (const core::Episode& episode : episodes) ids.push_back(episode.id);
    return ids;
}

}  // namespace pellora::engine
