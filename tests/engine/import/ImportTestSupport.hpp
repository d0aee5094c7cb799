/*
 * Gives the import tests an environment in which nothing but the probe and the chosen failures is
 * simulated: SQL, file moves and the Trash all work on real files below one temporary folder. A
 * test adds titles, writes source files, wraps them in a download and hands it to the coordinator,
 * then looks at the returned events, the table rows and the files left on disk. Scripting happens
 * through the public members, which the coordinator shares by pointer or reads through callbacks,
 * so a test can change them between two runs. The coroutine calls are run to their end inside the
 * helpers, so tests read as plain sequential code.
 */
#pragma once
// A complete importer over a real database file in a temporary folder, with a media probe the test
// scripts and a file transfer that can be told to fail one step, plus builders of library titles
// and completed downloads.

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/Files.hpp"
#include "base/XdgFolders.hpp"
#include "core/import/FileTransfer.hpp"
#include "core/import/Trash.hpp"
#include "core/library/SqlLibraryRepository.hpp"
#include "core/records/AppDatabase.hpp"
#include "core/records/db/Record.hpp"
#include "engine/import/ImportCoordinator.hpp"
#include "support/LibraryTestSupport.hpp"
#include "support/RunToEnd.hpp"
#include "support/TempDir.hpp"

namespace pellora::test {

namespace fs = std::filesystem;

// Answers every probe from `answer` (which may throw); by default a two-hour 1080p H.264 film.
class ScriptedProbe final : public core::MediaProbing {
public:
    static core::MediaInfo film(double seconds = 7200) {
        core::MediaInfo info;
        info.durationSeconds = seconds;
        info.container = "mkv";
        info.videoCodec = "avc1";
        info.width = 1920;
        info.height = 1080;
        info.audioTracks = {core::MediaInfo::AudioTrack{"mp4a", 2, std::nullopt}};
        return info;
    }

    asio::awaitable<core::MediaInfo> probe(fs::path file, std::chrono::milliseconds) override {
        // Recorded before the answer is asked for, so a probe that throws still shows up in the
        // list.
        probed.push_back(file);
        co_return answer ? answer(file) : film();
    }

    std::function<core::MediaInfo(const fs::path&)> answer;
    std::vector<fs::path> probed;
};

// The real file transfer, failing the step named by `failAt` ("stage", "trash", "commit",
// "restore") on its `failOn`-th call (counting from 1).
class FaultyTransfer final : public core::FileTransfer {
public:
    core::StagedFileTransfer stage(const fs::path& source, const fs::path& destination,
                                   core::FileTransferStrategy strategy, bool seeding,
                                   const ProgressHandler& progress) override {
        // The check comes before the real work in each override, so an injected failure leaves the
        // disk as it was before that step.
        check("stage");
        return FileTransfer::stage(source, destination, strategy, seeding, progress);
    }
    void commit(const core::StagedFileTransfer& staged) override {
        check("commit");
        FileTransfer::commit(staged);
    }
    core::TrashedFile trash(const fs::path& file) override {
        check("trash");
        return FileTransfer::trash(file);
    }
    void restore(const core::TrashedFile& trashed) override {
        check("restore");
        FileTransfer::restore(trashed);
    }

    // Left unset, it matches no step, and every call goes through to the real transfer.
    std::string failAt;
    int failOn = 1;

private:
    // Only calls of the step named by `failAt` are counted, because the && stops before the
    // increment for the others. With `failAt` "stage" and `failOn` 2, the first stage raises the
    // counter to 1 and passes, the second reaches 2 and throws, and the third reaches 3 and passes
    // again. The counters are not reset when `failAt` changes.
    void check(const std::string& step) {
        if (step == failAt && ++m_calls[step] == failOn) {
            throw std::system_error(EIO, std::generic_category(), "injected failure of " + step);
        }
    }
    std::map<std::string, int> m_calls;
};

// The callbacks given to the coordinator hold `this`, so a rig has to stay where it was built for
// as long as the coordinator may run.
class ImportRig {
public:
    ImportRig()
        : folders(dir),
          database(core::AppDatabase::onDisk(dir / "pellora.sqlite")),
          library(std::make_shared<core::SqlLibraryRepository>(database)),
          probe(std::make_shared<ScriptedProbe>()),
          transfer(std::make_shared<FaultyTransfer>()) {
        // Fixed templates keep the expected paths independent of the standard configuration: Heat
        // of 1995 as an mkv belongs at "Heat (1995)/Heat (1995).mkv".
        configuration.naming.movieTemplate = "{Movie Title} ({Year})/{Movie Title} ({Year}).{ext}";
        configuration.naming.episodeTemplate =
            "{Series Title}/Season {season:00}/{Series Title} - S{season:00}E{episode:00}.{ext}";
        // The scripted film's default of 7200 seconds lies far above this; a test that wants a
        // file too short has to script the probe.
        configuration.minimumDurationSeconds = 30;
        coordinator = engine::ImportCoordinator::create(
            database, probe, [this] { return root(); }, [this] { return configuration; }, transfer);
    }

    // The download folder and the library root are siblings, and the rig creates neither. The
    // first writeSource() makes the download folder.
    fs::path downloads() const { return dir / "downloads"; }
    fs::path root() const { return dir / "Library"; }

    core::Title addMovie(const std::string& name, std::int64_t year) {
        core::Title title = pellora::test::makeTitle(core::TitleKind::movie, name);
        title.year = year;
        return pellora::test::runToEnd(library->add(title, {}));
    }

    // One season of `count` episodes with the given runtime (minutes).
    std::pair<core::Title, std::vector<core::Episode>> addSeries(const std::string& name, int count,
                                                                 std::optional<std::int64_t> runtime = std::nullopt) {
        core::Title title = pellora::test::makeTitle(core::TitleKind::series, name);
        title.year = 2020;
        auto seasons = pellora::test::makeSeasons({1}, count);
        // Also run for the default of nullopt, which clears whatever runtime the builder may have
        // set.
        for (auto& episode : seasons[0].episodes) episode.runtime = runtime;
        title = pellora::test::runToEnd(library->add(title, seasons));
        // The episodes are read back from the library, so their ids are the stored ones that
        // import targets must name.
        return {title, pellora::test::runToEnd(library->episodes(title.id))};
    }

    // A file of the download folder with some bytes that are no program.
    std::string writeSource(const std::string& relative, const std::string& content = "video bytes") {
        // Releases usually sit in a folder of their own, which has to exist before the file can be
        // written.
        fs::create_directories((downloads() / relative).parent_path());
        base::writeFileAtomically(downloads() / relative, content);
        return relative;
    }

    // File paths are relative to downloads(), the form writeSource() returns. Two downloads in one
    // test share the default hash unless the caller passes another.
    core::CompletedDownload download(const std::string& release, std::vector<core::CompletedFile> files,
                                     std::string infoHash = "0123456789abcdef0123456789abcdef01234567") {
        return core::CompletedDownload(base::InfoHash::from(infoHash), downloads().string(), release, std::nullopt,
                                       std::move(files));
    }

    std::vector<engine::ImportCoordinatorEvent> process(core::CompletedDownload download) {
        return pellora::test::runToEnd(coordinator->process(std::move(download)));
    }

    void revert(base::Uuid historyEventID) {
        // The importer and the id are parameters, not captures, so they are copied into the
        // coroutine's own frame and live as long as it does.
        auto body = [](std::shared_ptr<engine::ImportCoordinator> importer, base::Uuid id) -> asio::awaitable<int> {
            co_await importer->revertImport(id);
            co_return 0;
        };
        pellora::test::runToEnd(body(coordinator, historyEventID));
    }

    template <class R>
    std::vector<R> rows() {
        return database.writer()->readNow([](core::SqlConnection& c) { return core::fetchRecords<R>(c); });
    }
    std::int64_t count(const std::string& table) {
        return database.writer()->readNow([&](core::SqlConnection& c) {
            // SQL cannot bind a table name as a parameter, so it is joined into the text; callers
            // pass a plain name such as "mediaFile".
            auto statement = c.prepare("SELECT COUNT(*) FROM " + table);
            statement.step();
            return statement.columnInt64(0);
        });
    }

    // Every file under the folder, relative, hidden staging files included.
    std::vector<std::string> filesUnder(const fs::path& folder) const {
        std::vector<std::string> names;
        // The directory iterator would throw on a missing folder. A folder never created therefore
        // looks the same as an empty one.
        if (!fs::exists(folder)) return names;
        for (const auto& entry : fs::recursive_directory_iterator(folder)) {
            // Directories are left out, so an empty folder left behind does not show in the
            // result.
            if (entry.is_regular_file()) names.push_back(fs::relative(entry.path(), folder).string());
        }
        // Directory iteration has no defined order; sorting lets tests compare with a literal
        // list.
        std::sort(names.begin(), names.end());
        return names;
    }
    // A Trash keeps the files themselves in "files" and their records in "info"; only the former
    // are listed.
    std::vector<std::string> trashFiles() const { return filesUnder(core::Trash::homeTrash() / "files"); }

    // The rig's own XDG folders, so each test has a Trash of its own.
    struct Folders {
        explicit Folders(const pellora::test::TempDir& d) {
            base::overrideXdgFolders(base::XdgFolders::under(d.path() / "xdg"));
        }
        // Clears the override instead of putting an earlier one back. The override is shared by
        // the whole process, so only one rig should be alive at a time.
        ~Folders() { base::overrideXdgFolders(std::nullopt); }
    };

    // The order of these members matters. `folders` needs the path of `dir`, and the XDG override
    // must stand before the database and the coordinator are made. Destruction runs backwards, so
    // the rig lets go of the coordinator first and the temporary folder goes last.
    pellora::test::TempDir dir;
    Folders folders;
    core::AppDatabase database;
    std::shared_ptr<core::SqlLibraryRepository> library;
    std::shared_ptr<ScriptedProbe> probe;
    std::shared_ptr<FaultyTransfer> transfer;
    engine::ImportCoordinatorConfiguration configuration = engine::ImportCoordinatorConfiguration::standard();
    std::shared_ptr<engine::ImportCoordinator> coordinator;
};

}  // namespace pellora::test
