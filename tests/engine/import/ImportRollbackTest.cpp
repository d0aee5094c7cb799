// Failures injected at each step of an upgrade and of its undo: whatever fails, the library folder,
// the Trash and the database end as they were before the step began.

#include <algorithm>

#include <gtest/gtest.h>

#include "base/text/Text.hpp"
#include "core/library/RootFolder.hpp"
#include "core/records/HistoryEvent.hpp"
#include "engine/import/ImportReceipt.hpp"
#include "engine/import/ImportTestSupport.hpp"

namespace pellora::engine {
namespace {

namespace fs = std::filesystem;

using test::ImportRig;
using Kind = ImportCoordinatorEvent::Kind;

// A movie with one 720p file in the library, and a 2160p download that would replace it.
struct UpgradeScene {
    // Tests reach through the rig to inject faults and to look at files and rows; first keeps the
    // path and id of the old file for later comparison.
    ImportRig rig;
    core::Title heat;
    ImportCoordinatorEvent first;

    UpgradeScene() {
        heat = rig.addMovie("Heat", 1995);
        rig.writeSource("old/Heat.1995.720p.WEB-DL.x264-OLD.mkv", "old film");
        rig.writeSource("new/Heat.1995.2160p.BluRay.x265-NEW.mkv", "new film");
        first = rig.process(rig.download("Heat.1995.720p.WEB-DL.x264-OLD",
                                         {{"old/Heat.1995.720p.WEB-DL.x264-OLD.mkv", base::FileIndex{0}, std::nullopt,
                                           core::ImportTarget::movie(heat.id)}},
                                         "1111111111111111111111111111111111111111"))[0];
        // EXPECT is used because GoogleTest's ASSERT macros return from the function, which a
        // constructor doesn't allow.
        EXPECT_EQ(first.kind, Kind::imported) << first.reason;
        // Set after the first import, since the old release is x264 and would be refused with an
        // HEVC answer.
        rig.probe->answer = [](const fs::path&) {
            auto info = test::ScriptedProbe::film();
            info.videoCodec = "hvc1";
            info.width = 3840;
            info.height = 2160;
            return info;
        };
    }

    // Hash and path are the same on each call, so calling it again retries the same source key.
    std::vector<ImportCoordinatorEvent> upgrade() {
        return rig.process(rig.download("Heat.1995.2160p.BluRay.x265-NEW",
                                        {{"new/Heat.1995.2160p.BluRay.x265-NEW.mkv", base::FileIndex{0}, std::nullopt,
                                          core::ImportTarget::movie(heat.id)}},
                                        "2222222222222222222222222222222222222222"));
    }

    // The library as the first import left it.
    void expectUntouched(const std::string& step) {
        EXPECT_EQ(rig.filesUnder(rig.root()), std::vector<std::string>{"Heat (1995)/Heat (1995).mkv"}) << step;
        EXPECT_EQ(base::readFile(first.path), "old film") << step;
        const auto files = rig.rows<core::MediaFile>();
        ASSERT_EQ(files.size(), 1u) << step;
        EXPECT_EQ(files[0].id, first.mediaFileID) << step;
        EXPECT_EQ(rig.count("importReceipt"), 1) << step;
        EXPECT_EQ(rig.count("historyEvent"), 1) << step;
    }
};

// Each case breaks one step of the upgrade, checks that nothing changed, then removes the fault
// and expects the same upgrade to succeed.
TEST(ImportRollbackTest, AFailureAtAnyStepOfAnUpgradeLeavesTheOldFileInPlace) {
    const struct {
        std::string step;
        // Runs on a finished scene, so the fault meets the upgrade and not the first import.
        std::function<void(UpgradeScene&)> inject;
        std::string reason;
    } cases[] = {
        {"probe of the source",
         [](UpgradeScene& s) {
             // The probe throws instead of answering, which must end in a failed event and not in
             // an exception that reaches the caller.
             s.rig.probe->answer = [](const fs::path&) -> core::MediaInfo { throw core::MediaProbeError::timedOut(); };
         },
         "Pellora couldn't inspect this file in time."},
        {"stage", [](UpgradeScene& s) { s.rig.transfer->failAt = "stage"; }, ""},
        {"probe of the staged copy",
         [](UpgradeScene& s) {
             // Copies the current answer before replacing it. Reading it through the scene inside
             // the new function would make the function call itself.
             auto inner = s.rig.probe->answer;
             s.rig.probe->answer = [inner](const fs::path& file) {
                 auto info = inner(file);
                 // Staging names contain ".pellora-", so only the staged copy appears to last 3
                 // seconds. The source passes its own check and the failure comes after staging,
                 // when there is a copy to remove.
                 if (file.filename().string().find(".pellora-") != std::string::npos) info.durationSeconds = 3;
                 return info;
             };
         },
         "This file is much shorter than the expected runtime and may be a sample."},
        {"trash", [](UpgradeScene& s) { s.rig.transfer->failAt = "trash"; }, ""},
        {"commit", [](UpgradeScene& s) { s.rig.transfer->failAt = "commit"; }, ""},
        {"write",
         [](UpgradeScene& s) {
             // SQLite aborts the insert of the receipt, so the database write fails. Files moved
             // for the upgrade then have to be put back.
             s.rig.database.writer()->writeNow([](core::SqlConnection& c) {
                 c.execute(
                     "CREATE TRIGGER injected BEFORE INSERT ON importReceipt BEGIN SELECT RAISE(ABORT, 'injected'); "
                     "END");
             });
         },
         ""},
    };
    for (const auto& c : cases) {
        // A new scene for each case keeps the fault and leftovers of one step out of the next.
        UpgradeScene scene;
        c.inject(scene);
        const auto events = scene.upgrade();
        ASSERT_EQ(events.size(), 1u);
        EXPECT_EQ(events[0].kind, Kind::failed) << c.step;
        // Where the table gives no reason, only the kind of the event is checked.
        if (!c.reason.empty()) {
            EXPECT_EQ(events[0].reason, c.reason) << c.step;
        }
        scene.expectUntouched(c.step);
        // Only the new file may end in the Trash (after a failed write); the old one is back.
        for (const auto& name : scene.rig.trashFiles()) {
            // An empty Trash passes too, since the loop then has nothing to look at.
            EXPECT_EQ(base::readFile(core::Trash::homeTrash() / "files" / name), "new film") << c.step;
        }
        EXPECT_TRUE(fs::exists(scene.rig.downloads() / "new/Heat.1995.2160p.BluRay.x265-NEW.mkv")) << c.step;

        // The source key left the in-flight set: with the fault gone the upgrade goes through.
        scene.rig.transfer->failAt.clear();
        // The clean-up is the same for each case, so it also runs where no trigger was made; IF
        // EXISTS allows for that.
        scene.rig.database.writer()->writeNow(
            [](core::SqlConnection& c) { c.execute("DROP TRIGGER IF EXISTS injected"); });
        // Two of the cases replaced the probe's answer, so the 2160p one is set again before the
        // retry.
        scene.rig.probe->answer = [](const fs::path&) {
            auto info = test::ScriptedProbe::film();
            info.videoCodec = "hvc1";
            info.width = 3840;
            info.height = 2160;
            return info;
        };
        const auto retried = scene.upgrade();
        EXPECT_EQ(retried[0].kind, Kind::imported) << c.step << ": " << retried[0].reason;
    }
}

// Finds the history event that an import's receipt belongs to, which is the id revert expects.
// With no receipt the result is empty, so it also serves to test whether one exists.
std::optional<base::Uuid> historyIdOf(ImportRig& rig, const base::Uuid& mediaFileId) {
    return rig.database.writer()->readNow([&](core::SqlConnection& c) -> std::optional<base::Uuid> {
        auto s = c.prepare("SELECT historyEventId FROM importReceipt WHERE mediaFileId = ?");
        s.bindAll(mediaFileId);
        if (!s.step()) return std::nullopt;
        return s.column<base::Uuid>(0);
    });
}

TEST(ImportUndoTest, UndoingAnUpgradeBringsTheOldFileAndRowBack) {
    UpgradeScene scene;
    auto& rig = scene.rig;
    // Kept as a whole row, so the comparison after the undo covers each field that takes part in
    // equality, not just the id.
    const auto oldRow = rig.rows<core::MediaFile>()[0];
    const auto second = scene.upgrade()[0];
    ASSERT_EQ(second.kind, Kind::imported) << second.reason;
    const auto eventId = historyIdOf(rig, second.mediaFileID);
    ASSERT_TRUE(eventId);

    rig.revert(*eventId);
    EXPECT_EQ(base::readFile(scene.first.path), "old film");
    // The name in the Trash is read from the list and not assumed. One entry means the old film
    // has left the Trash and the new one has taken its place there.
    const auto trashed = rig.trashFiles();
    ASSERT_EQ(trashed.size(), 1u);
    EXPECT_EQ(base::readFile(core::Trash::homeTrash() / "files" / trashed[0]), "new film");
    EXPECT_EQ(rig.rows<core::MediaFile>(), std::vector{oldRow});
    // Undo doesn't erase history: it adds an entry of type "importReverted" that names the event
    // it reverts.
    const auto history = rig.rows<core::HistoryEvent>();
    const auto reverted =
        std::find_if(history.begin(), history.end(), [](const auto& e) { return e.type.rawValue == "importReverted"; });
    ASSERT_NE(reverted, history.end());
    EXPECT_EQ(*reverted->payload.asObject()->at("reverts").asString(), eventId->upperText());
    EXPECT_EQ(reverted->titleId, scene.heat.id);

    // A second undo finds no receipt; the download can be imported again.
    EXPECT_THROW(rig.revert(*eventId), ImportCoordinatorError);
    // With the receipt gone the source key no longer counts as imported, so the same download is
    // accepted again.
    EXPECT_EQ(scene.upgrade()[0].kind, Kind::imported);
}

// The counterpart for undo: if it fails, the library must look as the upgrade left it, with the
// new film in place and the old one in the Trash.
TEST(ImportUndoTest, AFailedUndoPutsEveryFileBack) {
    const struct {
        std::string step;
        std::function<void(UpgradeScene&)> inject;
    } cases[] = {
        {"restore", [](UpgradeScene& s) { s.rig.transfer->failAt = "restore"; }},
        {"write",
         [](UpgradeScene& s) {
             // Undo deletes the receipt, so refusing the delete makes its database write fail.
             s.rig.database.writer()->writeNow([](core::SqlConnection& c) {
                 c.execute(
                     "CREATE TRIGGER injected BEFORE DELETE ON importReceipt BEGIN SELECT RAISE(ABORT, 'injected'); "
                     "END");
             });
         }},
    };
    for (const auto& c : cases) {
        UpgradeScene scene;
        auto& rig = scene.rig;
        const auto second = scene.upgrade()[0];
        ASSERT_EQ(second.kind, Kind::imported) << second.reason;
        const auto eventId = *historyIdOf(rig, second.mediaFileID);
        const auto rowsBefore = rig.rows<core::MediaFile>();
        // Injected only once the upgrade is done, so that the undo is what meets the fault.
        c.inject(scene);
        // The exception type is left open, as a failed file move and a failed database write need
        // not throw the same one.
        EXPECT_ANY_THROW(rig.revert(eventId)) << c.step;
        EXPECT_EQ(base::readFile(second.path), "new film") << c.step;
        EXPECT_EQ(rig.trashFiles(), std::vector<std::string>{"Heat (1995).mkv"}) << c.step;
        // The old film must be in the Trash under the same name as before, so that the stored
        // receipt still leads to it.
        EXPECT_EQ(base::readFile(core::Trash::homeTrash() / "files" / "Heat (1995).mkv"), "old film") << c.step;
        EXPECT_EQ(rig.rows<core::MediaFile>(), rowsBefore) << c.step;
        // As long as the receipt exists, the undo can be tried again.
        EXPECT_TRUE(historyIdOf(rig, second.mediaFileID)) << c.step << ": the receipt stays";
    }
}

// First an id with no receipt at all, then a receipt whose stored state can't be decoded.
TEST(ImportUndoTest, UndoRefusesReceiptsItCannotRead) {
    ImportRig rig;
    const auto id = base::Uuid::random();
    EXPECT_THROW(rig.revert(id), ImportCoordinatorError);
    // Written with plain SQL because the state is valid JSON but incomplete: it lists files and
    // nothing else, the form the decoder refuses in the round-trip test below.
    rig.database.writer()->writeNow([&](core::SqlConnection& c) {
        c.prepare(
             "INSERT INTO importReceipt (sourceKey, historyEventId, mediaFileId, previousState, trashedPaths, "
             "createdAt) "
             "VALUES ('k', ?, ?, '{\"files\":[]}', '[]', '2025-01-01 00:00:00.000')")
            .bindAll(id, base::Uuid::random())
            .run();
    });
    // Caught by hand because the kind of the error matters as well as its type. ADD_FAILURE covers
    // the case that nothing is thrown.
    try {
        rig.revert(id);
        ADD_FAILURE() << "undone";
    } catch (const ImportCoordinatorError& e) {
        EXPECT_EQ(e.kind(), ImportCoordinatorError::Kind::invalidUndoReceipt);
    }
    // The refused receipt is left in the table, not deleted.
    EXPECT_EQ(rig.count("importReceipt"), 1);
}

TEST(ImportReceiptTest, PreviousStateRoundTripsInItsStoredForm) {
    core::MediaFile record;
    record.id = base::Uuid::random();
    record.titleId = base::Uuid::random();
    record.path = "/Library/Heat (1995)/Heat (1995).mkv";
    record.size = 42;
    record.resolution = 720;
    record.mediaInfo = test::ScriptedProbe::film();
    // Times are stored as seconds from kReferenceDate, so 90 seconds after it must appear as 90 in
    // the text below.
    record.importedAt = record.createdAt = record.updatedAt = base::kReferenceDate + std::chrono::seconds(90);
    const PreviousState state{{PreviousFile{record, {base::Uuid::random()}}},
                              {core::TrashedFile{record.path, "/home/u/.local/share/Trash/files/Heat (1995).mkv"}}};
    const std::string text = previousStateJSON(state);
    // Checks the text itself, because encoder and decoder could change together and still
    // round-trip while receipts already stored became unreadable.
    EXPECT_NE(text.find("\"importedAt\":90"), std::string::npos) << text;
    EXPECT_NE(text.find(record.id.upperText()), std::string::npos) << text;
    EXPECT_EQ(decodePreviousState(text), state);
    // A missing part is an error and is not filled in with an empty list.
    EXPECT_THROW(decodePreviousState("{\"files\":[]}"), base::JsonError);
}

// What a run killed mid-copy leaves: hidden staging files beside their destinations, in the library
// folder and in a root folder of its own. A new importer removes those at start, before it imports
// anything, and no file that merely looks like one.
TEST(ImportRollbackTest, AStartingImporterSweepsOnlyItsOwnLeftoverStagingFiles) {
    ImportRig rig;
    // The rig's own importer has swept its empty folders: the files below are left for the next one.
    EXPECT_TRUE(test::runToEnd(rig.coordinator->sweptStagingFiles()).empty());
    // The sweep can learn of this folder only from the RootFolder row written below. The folder
    // named outside gets no such row.
    const fs::path otherRoot = rig.dir / "Films elsewhere";
    const fs::path outside = rig.dir / "outside";
    rig.database.writer()->writeNow([&](core::SqlConnection& connection) {
        core::RootFolder folder;
        folder.id = base::Uuid::random();
        folder.path = otherRoot.string();
        core::insertRecord(connection, folder);
    });
    const std::string uuid = base::Uuid::random().upperText();
    auto put = [](const fs::path& file) {
        fs::create_directories(file.parent_path());
        base::writeFileAtomically(file, "bytes");
    };
    // Covers the main root at two depths, a name without an extension, and the second root folder.
    const std::vector<fs::path> leftovers = {
        rig.root() / "Heat (1995)" / core::FileTransfer::stagingName("Heat (1995).mkv", base::Uuid::random()),
        rig.root() / "Show" / "Season 01" / core::FileTransfer::stagingName("Show - S01E01", base::Uuid::random()),
        otherRoot / "Alien (1979)" / core::FileTransfer::stagingName("Alien (1979).mp4", base::Uuid::random()),
    };
    // Each name misses the pattern in one way: no leading dot, a lower-case id, no id, something
    // after the extension, or "partially" for "partial". The last has a perfect staging name but
    // lies outside the library.
    const std::vector<fs::path> kept = {
        rig.root() / "Heat (1995)" / "Heat (1995).mkv",
        rig.root() / "Heat (1995)" / ("Heat.pellora-" + uuid + ".partial.mkv"),  // not hidden
        rig.root() / "Heat (1995)" / (".Heat.pellora-" + base::toAsciiLower(uuid) + ".partial.mkv"),
        rig.root() / "Heat (1995)" / ".Heat.pellora-not-a-uuid.partial.mkv",
        rig.root() / "Heat (1995)" / (".Heat.pellora-" + uuid + ".partial.mkv.bak.old"),
        rig.root() / "Heat (1995)" / (".Heat.pellora-" + uuid + ".partially.mkv"),
        outside / core::FileTransfer::stagingName("Heat (1995).mkv", base::Uuid::random()),
    };
    // Written after the rig's importer has finished its sweep and before the next one is created,
    // so only the new importer can remove them.
    for (const auto& file : leftovers) put(file);
    for (const auto& file : kept) put(file);
    // A folder and a link named like staging files, and a linked folder leading out of the library.
    const fs::path namedFolder = rig.root() / core::FileTransfer::stagingName("Folder.mkv", base::Uuid::random());
    fs::create_directories(namedFolder);
    const fs::path namedLink = rig.root() / core::FileTransfer::stagingName("Link.mkv", base::Uuid::random());
    // The link has a staging name but points to a real film. Neither the link nor its target may
    // be removed.
    fs::create_symlink(kept[0], namedLink);
    // Following this link would lead the sweep to the staging file in outside, which must survive.
    fs::create_directory_symlink(outside, rig.root() / "linked");

    auto importer = ImportCoordinator::create(
        rig.database, rig.probe, [&rig] { return rig.root(); }, [&rig] { return rig.configuration; }, rig.transfer);
    // Waits for the sweep to end and gives the paths it removed. They are sorted because folders
    // are read in no fixed order.
    std::vector<fs::path> removed = test::runToEnd(importer->sweptStagingFiles());
    std::sort(removed.begin(), removed.end());
    std::vector<fs::path> expected = leftovers;
    std::sort(expected.begin(), expected.end());
    // Equality works both ways: each leftover is reported as removed and nothing else is.
    EXPECT_EQ(removed, expected);
    for (const auto& file : leftovers) EXPECT_FALSE(fs::exists(file)) << file;
    for (const auto& file : kept) EXPECT_TRUE(fs::exists(file)) << file;
    EXPECT_TRUE(fs::is_directory(namedFolder));
    // Looks at the link itself; exists would follow it and report on the film instead.
    EXPECT_TRUE(fs::is_symlink(namedLink));

    // Imports wait for the sweep, then go on as ever.
    const core::Title ronin = rig.addMovie("Ronin", 1998);
    rig.writeSource("Ronin.1998.1080p.BluRay.x264-GRP.mkv");
    // Goes through the new importer and not the rig's, to show that the one that swept can still
    // import.
    const auto events = test::runToEnd(importer->process(
        rig.download("Ronin.1998.1080p.BluRay.x264-GRP", {{"Ronin.1998.1080p.BluRay.x264-GRP.mkv", base::FileIndex{0},
                                                           std::nullopt, core::ImportTarget::movie(ronin.id)}})));
    ASSERT_EQ(events.size(), 1U);
    EXPECT_EQ(events[0].kind, Kind::imported) << events[0].reason;
}

}  // namespace
}  // namespace pellora::engine
