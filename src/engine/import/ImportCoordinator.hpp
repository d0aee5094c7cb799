#pragma once
// The importer: the one service that turns finished downloads into library files. For each file of
// a CompletedDownload it checks that the file lies inside the download, was not imported before, is
// a real video and safe, and which title and episodes it is for; probes and validates it; names it;
// judges whether it beats the files the library holds for the same item; places it with a staged
// transfer that never overwrites anything; moves the files it replaces to the Trash; and records
// the media file, its episode links, a history event and an undo receipt in one write. One event
// per file is returned to the caller of `process` and sent to every subscriber of `events`.
//
// It runs on its own thread ("pellora.import"): its operations are serialised on a strand there
// and interleave only where they wait (probes, database transactions); file steps, copies
// included, block that thread alone, so nothing else of the importer runs between the destination
// checks, the Trash and the commit. Owned by std::shared_ptr; every public member may be called
// from any thread.

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include <asio/awaitable.hpp>

#include "base/Date.hpp"
#include "base/async/AsyncQueue.hpp"
#include "base/async/FanOut.hpp"
#include "base/async/Service.hpp"
#include "base/async/SharedTask.hpp"
#include "core/import/CompletedDownload.hpp"
#include "core/import/FileTransfer.hpp"
#include "core/import/MediaProbe.hpp"
#include "core/records/AppDatabase.hpp"
#include "engine/import/ImportTypes.hpp"

namespace pellora::engine {

namespace detail {
// The importer's thread and the io_context it runs, held by a base listed before the strand's: the
// strand, which belongs to that context, is destroyed before it.
struct ImportRunner;
struct ImportRunnerOwner {
    std::shared_ptr<ImportRunner> m_runner;
};
}  // namespace detail

class ImportCoordinator final : private detail::ImportRunnerOwner,
                                public base::Service<ImportCoordinator>,
                                public core::DownloadImporting {
public:
    // Both providers are asked afresh whenever a value is needed, from the importer's thread.
    using RootProvider = std::function<std::filesystem::path()>;
    using ConfigurationProvider = std::function<ImportCoordinatorConfiguration()>;

    static std::shared_ptr<ImportCoordinator> create(core::AppDatabase database,
                                                     std::shared_ptr<core::MediaProbing> probe,
                                                     RootProvider rootDirectory, ConfigurationProvider configuration,
                                                     std::shared_ptr<core::FileTransfer> transfer = nullptr,
                                                     std::function<base::Date()> now = nullptr);
    ~ImportCoordinator() override;

    // A new stream of the events sent from now on; it buffers without bound and ends its
    // subscription when it is dropped.
    base::AsyncQueue<ImportCoordinatorEvent> events();

    // Queues the download and returns at once; queued downloads are imported one after another.
    void handle(core::CompletedDownload download) override;

    // Imports every file now, beside the queue, and returns one event per file in file order.
    asio::awaitable<std::vector<ImportCoordinatorEvent>> process(core::CompletedDownload download);

    // Undoes the import that wrote the history event `historyEventID`: the imported file goes to
    // the Trash, the files it replaced come back, the rows return to their state before it, and
    // "importReverted" is recorded. Throws missingUndoReceipt, invalidUndoReceipt, the Trash's
    // errors or the database's, having changed nothing.
    asio::awaitable<void> revertImport(base::Uuid historyEventID);

    // What the sweep at start removed, once it has ended: the hidden staging files that an
    // interrupted run left under the library folder and every root folder. No file is imported
    // before it ends.
    asio::awaitable<std::vector<std::filesystem::path>> sweptStagingFiles();

    // The sentence of a failed event for an error.
    static std::string failureReason(std::exception_ptr error);

    // A file's path inside a download, resolved within its save folder (links resolved); throws
    // unsafePath for a path that leads elsewhere or has an empty, "." or ".." component, and
    // invalidSource for one that names nothing or a folder.
    static std::filesystem::path resolveSource(const std::string& path, const std::string& savePath);
    // The library path of rendered components under `root`; unsafePath unless every component is
    // a plain name and the result, links resolved, stays under the root.
    static std::filesystem::path confinedDestination(const std::filesystem::path& root,
                                                     const std::vector<std::string>& components);

private:
    using Runner = detail::ImportRunner;
    struct Admitted;

    ImportCoordinator(std::shared_ptr<Runner> runner, core::AppDatabase database,
                      std::shared_ptr<core::MediaProbing> probe, RootProvider rootDirectory,
                      ConfigurationProvider configuration, std::shared_ptr<core::FileTransfer> transfer,
                      std::function<base::Date()> now);

    asio::awaitable<void> enqueue(core::CompletedDownload download);
    asio::awaitable<std::vector<ImportCoordinatorEvent>> processOnStrand(core::CompletedDownload download);
    asio::awaitable<ImportCoordinatorEvent> importFile(const core::CompletedFile& file,
                                                       const core::CompletedDownload& download);
    asio::awaitable<ImportCoordinatorEvent> importAdmitted(const Admitted& admitted,
                                                           const core::CompletedDownload& download);
    asio::awaitable<std::optional<ImportTargetResolution>> resolveTarget(const core::ImportTarget& target);
    asio::awaitable<std::filesystem::path> libraryRoot(const ImportTargetResolution& target);
    asio::awaitable<void> revertOnStrand(base::Uuid historyEventID);
    asio::awaitable<std::vector<std::filesystem::path>> sweepOnStrand();

    core::AppDatabase m_database;
    std::shared_ptr<core::MediaProbing> m_probe;
    RootProvider m_rootDirectory;
    ConfigurationProvider m_configuration;
    std::shared_ptr<core::FileTransfer> m_transfer;
    std::function<base::Date()> m_now;
    base::FanOut<ImportCoordinatorEvent> m_eventHub;
    // Touched on the strand only.
    std::vector<core::CompletedDownload> m_pending;
    bool m_draining = false;
    std::unordered_set<std::string> m_inFlight;
    base::SharedTask<std::vector<std::filesystem::path>> m_sweep;
};

}  // namespace pellora::engine
