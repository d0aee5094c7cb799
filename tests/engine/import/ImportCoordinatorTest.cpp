/*
 * Runs finished downloads through the import coordinator and checks the events it returns together
 * with what is left on disk, in the database and in the Trash. A test adds titles, writes source
 * files into the downloads folder and describes them as completed files with a target; rig.process
 * then gives back the events for that download. The scripted probe answer lives in the rig and
 * stays set until changed, so it has to be set before the process call it is meant for. The last
 * test takes the other route, queueing downloads with handle and reading the events as a
 * subscriber.
 */
#include "engine/import/ImportCoordinator.hpp"

#include <unistd.h>

#include <gtest/gtest.h>

#include "core/records/HealthIssue.hpp"
#include "core/records/HistoryEvent.hpp"
#include "engine/import/ImportTestSupport.hpp"

namespace pellora::engine {
namespace {

namespace fs = std::filesystem;

using test::ImportRig;
using Kind = ImportCoordinatorEvent::Kind;

// Resolution, source, codec and group are all spelled out here, which is what lets the first test
// expect "1080p Bluray", "h264" and "GRP" in the stored row.
const std::string kHeatRelease = "Heat.1995.1080p.BluRay.x264-GRP";

// GoogleTest builds a new fixture for each test, so library rows, files and probe answers from one
// test are not seen by the next.
class ImportCoordinatorTest : public ::testing::Test {
protected:
    // Leaves the reported size empty, so there is nothing to compare with the size on disk. The
    // size check is tested with a CompletedFile written out by hand.
    core::CompletedFile movieFile(const std::string& path, const core::Title& title) {
        return core::CompletedFile{path, base::FileIndex{0}, std::nullopt, core::ImportTarget::movie(title.id)};
    }
    ImportRig rig;
};

// Follows one import through everything it leaves: the event, the placed file, the media row, the
// history entry and the receipt. It then repeats the same download.
TEST_F(ImportCoordinatorTest, ImportsAMovieWithItsRecords) {
    const core::Title heat = rig.addMovie("Heat", 1995);
    rig.writeSource("Heat.1995/Heat.1995.1080p.BluRay.x264-GRP.mkv");
    const auto events =
        rig.process(rig.download(kHeatRelease, {movieFile("Heat.1995/Heat.1995.1080p.BluRay.x264-GRP.mkv", heat)}));

    // ASSERT rather than EXPECT: the lines below index events[0], which must not be reached with
    // an empty list.
    ASSERT_EQ(events.size(), 1u);
    ASSERT_EQ(events[0].kind, Kind::imported) << events[0].reason;
    // The coordinator reports resolved paths, so the root is resolved here too; otherwise the
    // comparison would fail wherever the test folder sits behind a link. The weak form also
    // accepts parts that don't exist.
    const fs::path destination = fs::weakly_canonical(rig.root()) / "Heat (1995)" / "Heat (1995).mkv";
    EXPECT_EQ(events[0].path, destination.string());
    EXPECT_TRUE(events[0].replaced.empty());
    // Which of the two is used depends on the file system the test runs on. Any other method fails
    // the test.
    EXPECT_TRUE(events[0].method == core::FileTransferMethod::clone ||
                events[0].method == core::FileTransferMethod::hardLink);
    // Comparing the whole list also catches a second file left beside the film.
    EXPECT_EQ(rig.filesUnder(rig.root()), std::vector<std::string>{"Heat (1995)/Heat (1995).mkv"});
    EXPECT_TRUE(fs::exists(rig.downloads() / "Heat.1995/Heat.1995.1080p.BluRay.x264-GRP.mkv"))
        << "the download keeps seeding";

    const auto files = rig.rows<core::MediaFile>();
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files[0].id, events[0].mediaFileID);
    EXPECT_EQ(files[0].path, destination.string());
    EXPECT_EQ(files[0].qualityName, "1080p Bluray");
    EXPECT_EQ(files[0].resolution, 1080);
    EXPECT_EQ(files[0].source, "bluRay");
    EXPECT_EQ(files[0].videoCodec, "h264");
    // The release name says nothing about audio, so this value has to come from the probe.
    EXPECT_EQ(files[0].audioCodec, "mp4a");
    EXPECT_EQ(files[0].releaseGroup, "GRP");
    EXPECT_EQ(files[0].mediaInfo, test::ScriptedProbe::film());

    const auto history = rig.rows<core::HistoryEvent>();
    ASSERT_EQ(history.size(), 1u);
    EXPECT_EQ(history[0].type, core::HistoryEventType::imported);
    // Ids are written as upper-case text in history, so a comparison has to use the same form.
    EXPECT_EQ(history[0].entityId, events[0].mediaFileID.upperText());
    const auto& payload = *history[0].payload.asObject();
    EXPECT_EQ(*payload.at("grab").asString(), "");
    EXPECT_EQ(*payload.at("release").asString(), kHeatRelease);
    EXPECT_TRUE(payload.at("replaced").asArray()->empty());
    // The source key is the download's hash, a colon and the resolved path of the source. The hash
    // here is the one rig.download uses when a test passes none.
    EXPECT_EQ(*payload.at("sourceKey").asString(),
              "0123456789abcdef0123456789abcdef01234567:" +
                  fs::weakly_canonical(rig.downloads() / "Heat.1995/Heat.1995.1080p.BluRay.x264-GRP.mkv").string());
    EXPECT_EQ(rig.count("importReceipt"), 1);
    const auto receipt = rig.database.writer()->readNow([](core::SqlConnection& c) {
        // A null previousState means this import replaced nothing, which the query turns into 1,
        // and the list of trashed paths is then an empty JSON array.
        auto s = c.prepare("SELECT previousState IS NULL, trashedPaths FROM importReceipt");
        s.step();
        // The text is copied because SQLite's column text is only valid while the statement stays
        // on its row, and the statement ends with this lambda.
        return std::make_pair(s.columnInt64(0), std::string(s.columnText(1)));
    });
    EXPECT_EQ(receipt, std::make_pair(std::int64_t{1}, std::string("[]")));

    // The same download again: already imported.
    const auto again =
        rig.process(rig.download(kHeatRelease, {movieFile("Heat.1995/Heat.1995.1080p.BluRay.x264-GRP.mkv", heat)}));
    // Hash and path are those of the first run, so the source key is the same. The repeat is
    // reported as skipped, not as failed.
    EXPECT_EQ(again, std::vector{ImportCoordinatorEvent::skipped("Heat.1995/Heat.1995.1080p.BluRay.x264-GRP.mkv",
                                                                 "This completed file was already imported.")});
}

// Puts one file at a time through the checks that come before placing. Bad paths, missing files
// and missing library entries fail, while files that are merely unwanted are skipped.
TEST_F(ImportCoordinatorTest, AdmissionRefusesWhatDoesNotBelong) {
    const core::Title heat = rig.addMovie("Heat", 1995);
    rig.writeSource("d/Heat.mkv");
    rig.writeSource("d/Heat.sample.mkv");
    rig.writeSource("d/Heat.srt");
    rig.writeSource("d/Heat.rar");
    rig.writeSource("d/Heat.nfo");
    rig.writeSource("d/Heat.exe");
    // The name passes for a video but the content begins with MZ, the mark of a Windows
    // executable, so this case only works if the content is looked at. The space after \x90 ends
    // the hex escape.
    rig.writeSource("d/Disguised.mkv", "MZ\x90 program");
    // This file really exists, so the absolute path and the link below are refused for where they
    // lead and not because nothing is there.
    base::writeFileAtomically(rig.dir / "outside.mkv", "elsewhere");
    // A folder with a video extension gets past any check of the name alone and has to be caught
    // by its file type.
    fs::create_directories(rig.downloads() / "d" / "folder.mkv");
    fs::create_symlink(rig.dir / "outside.mkv", rig.downloads() / "d" / "link.mkv");

    // In this table the failed cases carry this prefix and the skipped ones don't. Failures from
    // later checks, such as runtime or codec, come without it.
    const std::string general = "Pellora couldn't safely import this file: ";
    // The kind chooses which factory builds the expected event in the loop below; path and reason
    // are its arguments.
    const struct {
        std::string path;
        core::ImportTarget target;
        Kind kind;
        std::string reason;
    } cases[] = {
        {"../outside.mkv", core::ImportTarget::movie(heat.id), Kind::failed,
         general + "The file's path leads outside its folder."},
        {"d/../../outside.mkv", core::ImportTarget::movie(heat.id), Kind::failed,
         general + "The file's path leads outside its folder."},
        {"d/./Heat.mkv", core::ImportTarget::movie(heat.id), Kind::failed,
         general + "The file's path leads outside its folder."},
        {"d//Heat.mkv", core::ImportTarget::movie(heat.id), Kind::failed,
         general + "The file's path leads outside its folder."},
        {"", core::ImportTarget::movie(heat.id), Kind::failed, general + "The file's path leads outside its folder."},
        {(rig.dir / "outside.mkv").string(), core::ImportTarget::movie(heat.id), Kind::failed,
         general + "The file's path leads outside its folder."},
        {rig.downloads().string(), core::ImportTarget::movie(heat.id), Kind::failed,
         general + "The file's path leads outside its folder."},
        {"d/link.mkv", core::ImportTarget::movie(heat.id), Kind::failed,
         general + "The file's path leads outside its folder."},
        {"d/folder.mkv", core::ImportTarget::movie(heat.id), Kind::failed,
         general + "The downloaded file isn't there, or is a folder."},
        {"d/missing.mkv", core::ImportTarget::movie(heat.id), Kind::failed,
         general + "The downloaded file isn't there, or is a folder."},
        {"d/Heat.sample.mkv", core::ImportTarget::movie(heat.id), Kind::skipped,
         "This video is marked as a sample or extra."},
        {"d/Heat.srt", core::ImportTarget::movie(heat.id), Kind::skipped,
         "Subtitle sidecars stay with the download for now."},
        {"d/Heat.rar", core::ImportTarget::movie(heat.id), Kind::skipped,
         "Archive extraction isn't enabled for this import yet."},
        {"d/Heat.nfo", core::ImportTarget::movie(heat.id), Kind::skipped, "This isn't a video file."},
        {"d/Heat.exe", core::ImportTarget::movie(heat.id), Kind::skipped, "This file was refused as unsafe."},
        {"d/Disguised.mkv", core::ImportTarget::movie(heat.id), Kind::skipped, "This file was refused as unsafe."},
        {"d/Heat.mkv", core::ImportTarget::unmapped(), Kind::skipped,
         "This file isn't mapped to a library title or episode."},
        {"d/Heat.mkv", core::ImportTarget::episodeIDs({}), Kind::skipped,
         "This file isn't mapped to a library title or episode."},
        {"d/Heat.mkv", core::ImportTarget::movie(base::Uuid::random()), Kind::failed,
         general + "The library title this file is for no longer exists."},
        {"d/Heat.mkv", core::ImportTarget::episodeIDs({base::Uuid::random()}), Kind::failed,
         general + "The episodes this file is for aren't all episodes of one library title."},
    };
    for (const auto& c : cases) {
        // Each case is a download of its own, so one refusal can't hide or change another. Index
        // and size are left empty to keep them out of the result.
        const auto events = rig.process(
            rig.download("Heat.1995.1080p.BluRay.x264-GRP", {{c.path, std::nullopt, std::nullopt, c.target}}));
        // A refused file still yields exactly one event; none is dropped silently.
        ASSERT_EQ(events.size(), 1u);
        // Compares whole events, so the path must come back as it was given, including odd
        // spellings such as "d//Heat.mkv" and the empty path.
        EXPECT_EQ(events[0], c.kind == Kind::failed ? ImportCoordinatorEvent::failed(c.path, c.reason)
                                                    : ImportCoordinatorEvent::skipped(c.path, c.reason))
            << c.path;
    }
    // The size the download reported must be the size on disk.
    const auto sized = rig.process(
        rig.download(kHeatRelease, {{"d/Heat.mkv", base::FileIndex{0}, 5, core::ImportTarget::movie(heat.id)}}));
    // The entry claims 5 bytes for a file of another size. The mismatch fails the import even
    // though the same path is otherwise acceptable.
    EXPECT_EQ(sized[0].reason, general + "The file's size isn't what the download reported.");

    const auto issues = rig.rows<core::HealthIssue>();
    // Two of the cases were refused as unsafe, Heat.exe and Disguised.mkv, and each raised an
    // issue. The other failures and skips, and the size mismatch, raise none.
    ASSERT_EQ(issues.size(), 2u);
    for (const auto& issue : issues) {
        EXPECT_EQ(issue.code, "suspiciousImport");
        EXPECT_EQ(issue.severity, core::HealthIssue::Severity::error);
        EXPECT_FALSE(issue.resolvedAt);
    }
    // After all the refusals the library folder is still empty and no media row was written.
    EXPECT_TRUE(rig.filesUnder(rig.root()).empty());
    EXPECT_EQ(rig.count("mediaFile"), 0);
}

// Covers a file that holds two episodes: its runtime is judged against both together, and its
// target may name them by number or by id.
TEST_F(ImportCoordinatorTest, ResolvesEpisodesAndChecksTheirRuntime) {
    // The 42 is the runtime of one episode in minutes, on which the limits below depend.
    auto [show, episodes] = rig.addSeries("Show", 3, 42);
    rig.writeSource("Show.S01E01E02/Show.S01E01E02.720p.WEB-DL.mkv");
    const std::string path = "Show.S01E01E02/Show.S01E01E02.720p.WEB-DL.mkv";
    auto file = [&](core::ImportTarget target) {
        return core::CompletedFile{path, std::nullopt, std::nullopt, target};
    };

    // Two episodes of 42 minutes: at least 2520 seconds.
    rig.probe->answer = [](const fs::path&) { return test::ScriptedProbe::film(2519); };
    auto events = rig.process(rig.download("Show.S01E01E02.720p.WEB-DL.H264-GRP",
                                           {file(core::ImportTarget::episodes(show.id, {{1, 1}, {1, 2}}))}));
    EXPECT_EQ(events[0], ImportCoordinatorEvent::failed(
                             path, "This file is much shorter than the expected runtime and may be a sample."));

    // One unknown episode, 1x09, refuses the whole file instead of importing the two that exist.
    // The probe still answers 2519 seconds here, so the reason also shows that the target is
    // resolved before the runtime is judged.
    events = rig.process(rig.download("x", {file(core::ImportTarget::episodes(show.id, {{1, 1}, {1, 9}, {1, 2}}))}));
    EXPECT_EQ(
        events[0],
        ImportCoordinatorEvent::failed(
            path,
            "Pellora couldn't safely import this file: The library doesn't have every episode this file is for."));

    // Exactly at the limit is accepted.
    rig.probe->answer = [](const fs::path&) { return test::ScriptedProbe::film(2520); };
    // The ids are passed in reverse order, yet the name checked below starts at S01E01, so the
    // order of the target doesn't decide the file name.
    events = rig.process(rig.download("Show.S01E01E02.720p.WEB-DL.H264-GRP",
                                      {file(core::ImportTarget::episodeIDs({episodes[1].id, episodes[0].id}))}));
    ASSERT_EQ(events[0].kind, Kind::imported) << events[0].reason;
    // Only the start of the name is checked; what follows the first episode number is left open.
    EXPECT_NE(events[0].path.find("/Show/Season 01/Show - S01E01"), std::string::npos) << events[0].path;
    // One media file gets a link row for each episode it holds.
    EXPECT_EQ(rig.count("mediaFileEpisode"), 2);
}

// Two refusals around one successful import: a file whose codec contradicts its name, and a
// release of lower quality than the file already held.
TEST_F(ImportCoordinatorTest, RefusesCodecMismatchesAndNonUpgrades) {
    const core::Title heat = rig.addMovie("Heat", 1995);
    rig.writeSource("a/Heat.1995.1080p.BluRay.x264-GRP.mkv");
    rig.writeSource("b/Heat.1995.720p.WEB-DL.H265-GRP.mkv");
    // hev1 is an MP4 tag for HEVC, while the release name claims x264, which is H.264.
    rig.probe->answer = [](const fs::path&) {
        auto info = test::ScriptedProbe::film();
        info.videoCodec = "hev1";
        return info;
    };
    auto events = rig.process(
        rig.download("Heat.1995.1080p.BluRay.x264-GRP", {movieFile("a/Heat.1995.1080p.BluRay.x264-GRP.mkv", heat)}));
    EXPECT_EQ(events[0].reason, "The video's codec doesn't match what the release name claims.");

    // Without a script the probe gives its default film, whose codec fits the name. The same
    // download now goes through, so the earlier failure did not use up its source key.
    rig.probe->answer = nullptr;
    events = rig.process(
        rig.download("Heat.1995.1080p.BluRay.x264-GRP", {movieFile("a/Heat.1995.1080p.BluRay.x264-GRP.mkv", heat)}));
    ASSERT_EQ(events[0].kind, Kind::imported) << events[0].reason;
    // This time HEVC agrees with the H265 in the name. The codec check passes and the quality
    // comparison gets to decide.
    rig.probe->answer = [](const fs::path&) {
        auto info = test::ScriptedProbe::film();
        info.videoCodec = "hev1";
        return info;
    };
    // A different hash makes this a separate download. Its 720p WEB-DL ranks below the 1080p
    // Bluray already in the library.
    events = rig.process(rig.download("Heat.1995.720p.WEB-DL.H265-GRP",
                                      {movieFile("b/Heat.1995.720p.WEB-DL.H265-GRP.mkv", heat)},
                                      "fedcba9876543210fedcba9876543210fedcba98"));
    EXPECT_EQ(events[0], ImportCoordinatorEvent::failed("b/Heat.1995.720p.WEB-DL.H265-GRP.mkv",
                                                        "A local file is already at least as good as this release."));
    EXPECT_EQ(rig.count("mediaFile"), 1);
}

// Old and new file end up with the same name, so the upgrade has to clear the path before it can
// use it, and the old film must remain recoverable from the Trash.
TEST_F(ImportCoordinatorTest, AnUpgradeTakesOverTheSamePathAndSendsTheOldFileToTheTrash) {
    const core::Title heat = rig.addMovie("Heat", 1995);
    rig.writeSource("old/Heat.1995.720p.WEB-DL.x264-OLD.mkv", "old film");
    rig.writeSource("new/Heat.1995.2160p.BluRay.x265-NEW.mkv", "new film");
    auto first = rig.process(rig.download("Heat.1995.720p.WEB-DL.x264-OLD",
                                          {movieFile("old/Heat.1995.720p.WEB-DL.x264-OLD.mkv", heat)},
                                          "1111111111111111111111111111111111111111"));
    ASSERT_EQ(first[0].kind, Kind::imported) << first[0].reason;
    // Set only after the first import, whose x264 name would not fit an HEVC answer. Codec and
    // picture size match what the second release claims.
    rig.probe->answer = [](const fs::path&) {
        auto info = test::ScriptedProbe::film();
        info.videoCodec = "hvc1";
        info.width = 3840;
        info.height = 2160;
        return info;
    };
    auto second = rig.process(rig.download("Heat.1995.2160p.BluRay.x265-NEW",
                                           {movieFile("new/Heat.1995.2160p.BluRay.x265-NEW.mkv", heat)},
                                           "2222222222222222222222222222222222222222"));
    ASSERT_EQ(second[0].kind, Kind::imported) << second[0].reason;
    // The file name is built from title and year, without the quality, so both imports arrive at
    // "Heat (1995).mkv".
    EXPECT_EQ(second[0].path, first[0].path);
    EXPECT_EQ(second[0].replaced, std::vector{first[0].mediaFileID});
    // The path alone can't tell the two films apart, so the content is read.
    EXPECT_EQ(base::readFile(second[0].path), "new film");
    EXPECT_EQ(rig.trashFiles(), std::vector<std::string>{"Heat (1995).mkv"});
    // Trashed files lie in the "files" folder of the home Trash, as the freedesktop layout has it,
    // and this one kept its name.
    EXPECT_EQ(base::readFile(core::Trash::homeTrash() / "files" / "Heat (1995).mkv"), "old film");

    const auto files = rig.rows<core::MediaFile>();
    // The replaced file's row is gone, not merely marked.
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files[0].id, second[0].mediaFileID);
    const auto history = rig.rows<core::HistoryEvent>();
    ASSERT_EQ(history.size(), 2u);
    // Takes whichever of the two rows is the upgrade, so the test doesn't depend on the order in
    // which rows are read.
    const auto& upgraded = history[0].type == core::HistoryEventType::upgraded ? history[0] : history[1];
    EXPECT_EQ(upgraded.type, core::HistoryEventType::upgraded);
    EXPECT_EQ(*upgraded.payload.asObject()->at("replaced").asArray(),
              base::JSONArray{base::JSONValue(first[0].mediaFileID.upperText())});
    // Selected by the new file's id because the first import wrote a receipt as well.
    const std::string trashedPaths = rig.database.writer()->readNow([&](core::SqlConnection& c) {
        auto s = c.prepare("SELECT trashedPaths FROM importReceipt WHERE mediaFileId = ?");
        s.bindAll(second[0].mediaFileID);
        s.step();
        return std::string(s.columnText(0));
    });
    // Paths are stored percent-encoded: the space becomes %20 while the parentheses stay.
    // Searching for the plain name would find nothing.
    EXPECT_NE(trashedPaths.find("Heat%20(1995).mkv"), std::string::npos) << trashedPaths;
}

// The file in the way has no media row, so it is not a previous import that an upgrade could
// replace.
TEST_F(ImportCoordinatorTest, AForeignFileAtTheDestinationIsNeverTouched) {
    const core::Title heat = rig.addMovie("Heat", 1995);
    rig.writeSource("a/Heat.1995.1080p.BluRay.x264-GRP.mkv");
    fs::create_directories(rig.root() / "Heat (1995)");
    base::writeFileAtomically(rig.root() / "Heat (1995)" / "Heat (1995).mkv", "the user's own file");
    const auto events =
        rig.process(rig.download(kHeatRelease, {movieFile("a/Heat.1995.1080p.BluRay.x264-GRP.mkv", heat)}));
    // The import fails instead of picking another name or overwriting.
    EXPECT_EQ(events[0].reason, "A different file already uses the destination name. Nothing was replaced.");
    EXPECT_EQ(rig.filesUnder(rig.root()), std::vector<std::string>{"Heat (1995)/Heat (1995).mkv"});
    EXPECT_EQ(base::readFile(rig.root() / "Heat (1995)" / "Heat (1995).mkv"), "the user's own file");
    // The user's file wasn't moved to the Trash either.
    EXPECT_TRUE(rig.trashFiles().empty());
}

// Calls the path check directly, with the folder and file names as separate parts.
TEST_F(ImportCoordinatorTest, NamesFromMetadataStayInsideTheLibrary) {
    // Each part has to be one plain name. A parent step, an empty part and a part with a separator
    // are refused, the last even though "a/b" would stay inside the root.
    EXPECT_THROW(ImportCoordinator::confinedDestination(rig.root(), {"..", "x.mkv"}), ImportCoordinatorError);
    EXPECT_THROW(ImportCoordinator::confinedDestination(rig.root(), {"", "x.mkv"}), ImportCoordinatorError);
    EXPECT_THROW(ImportCoordinator::confinedDestination(rig.root(), {"a/b", "x.mkv"}), ImportCoordinatorError);
    fs::create_directories(rig.root());
    fs::create_directories(rig.dir / "elsewhere");
    // As text this path lies inside the library; only resolving the link shows that it leads out.
    fs::create_symlink(rig.dir / "elsewhere", rig.root() / "Heat (1995)");
    EXPECT_THROW(ImportCoordinator::confinedDestination(rig.root(), {"Heat (1995)", "Heat (1995).mkv"}),
                 ImportCoordinatorError);
    // The folder "Other" doesn't exist yet, which is no reason to refuse it.
    EXPECT_EQ(ImportCoordinator::confinedDestination(rig.root(), {"Other", "x.mkv"}),
              fs::weakly_canonical(rig.root()) / "Other" / "x.mkv");
}

// Uses the queue instead of process: three downloads are handed in one after the other, and the
// subscriber must see their events in that same order.
TEST_F(ImportCoordinatorTest, QueuedDownloadsReachSubscribersInOrder) {
    const core::Title heat = rig.addMovie("Heat", 1995);
    rig.writeSource("q/Heat.1995.1080p.BluRay.x264-GRP.mkv");
    rig.writeSource("q/notes.nfo");
    // Subscribing comes first, because a subscriber only receives events published after it
    // joined.
    auto events = rig.coordinator->events();
    // A download without files produces no event, so the three downloads give two events in total.
    rig.coordinator->handle(rig.download(kHeatRelease, {}));
    rig.coordinator->handle(rig.download(kHeatRelease, {movieFile("q/notes.nfo", heat)}));
    rig.coordinator->handle(rig.download(kHeatRelease, {movieFile("q/Heat.1995.1080p.BluRay.x264-GRP.mkv", heat)}));
    // The lambda captures nothing and takes the queue as a parameter. A coroutine's captures live
    // in the lambda object, which may be gone when it resumes; the queue itself outlives the call.
    auto collect =
        [](base::AsyncQueue<ImportCoordinatorEvent>& queue) -> asio::awaitable<std::vector<ImportCoordinatorEvent>> {
        // Stops at two events. Waiting for a third would never return, since nothing more is
        // published.
        std::vector<ImportCoordinatorEvent> seen;
        while (seen.size() < 2) seen.push_back(*co_await queue.next());
        co_return seen;
    };
    const auto seen = pellora::test::runToEnd(collect(events));
    EXPECT_EQ(seen[0], ImportCoordinatorEvent::skipped("q/notes.nfo", "This isn't a video file."));
    EXPECT_EQ(seen[1].kind, Kind::imported);
    // A subscriber that joins later sees none of these.
    auto late = rig.coordinator->events();
    EXPECT_EQ(rig.process(rig.download(kHeatRelease, {})), std::vector<ImportCoordinatorEvent>{});
}

}  // namespace
}  // namespace pellora::engine
