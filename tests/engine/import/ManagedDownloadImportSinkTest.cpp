/*
 * Tests the step between a finished torrent and the importer: files are matched to library items,
 * the import runs, and its events become one yes or no. The two static helpers,
 * completedDownload() and countsAsImported(), are tested directly on hand-made values. The last
 * two tests call completed() on a whole sink, with the rig's coordinator and library behind it and
 * a small coroutine in place of the torrent engine as the source of metadata.
 */
#include "engine/import/ManagedDownloadImportSink.hpp"

#include <gtest/gtest.h>

#include "engine/import/ImportTestSupport.hpp"

namespace pellora::engine {
namespace {

namespace fs = std::filesystem;
const base::InfoHash kHash = base::InfoHash::from(std::string(40, 'a'));

using test::ImportRig;

// A priority of 0 marks a file the torrent skips. The default size of 11 is the length of "video
// bytes", the default content of ImportRig::writeSource().
torrent::TorrentFile fileOf(int index, std::string path, int priority = 4, std::int64_t size = 11) {
    return torrent::TorrentFile{torrent::FileIndex{index}, std::move(path), size, 0, priority};
}

TEST(ManagedDownloadImportSinkTest, ReducesEventsToOneAnswer) {
    const auto imported =
        ImportCoordinatorEvent::imported("/l/a.mkv", base::Uuid::random(), core::FileTransferMethod::copy, {});
    const auto failed = ImportCoordinatorEvent::failed("a.mkv", "x");
    // This event and `busy` are both skips of a.mkv and differ only in their reason, so the reason
    // decides the answer: a file imported earlier counts, one still being imported does not.
    const auto already = ImportCoordinatorEvent::skipped("a.mkv", "This completed file was already imported.");
    const auto notVideo = ImportCoordinatorEvent::skipped("a.nfo", "This isn't a video file.");
    const auto busy = ImportCoordinatorEvent::skipped("a.mkv", "This file is already being imported.");
    // One real import outweighs a failure beside it, but a failure outweighs a file that was
    // already there. Without any import, new or earlier, the answer is false, and that includes an
    // empty list.
    const struct {
        std::vector<ImportCoordinatorEvent> events;
        bool answer;
    } cases[] = {
        {{imported, failed}, true},
        {{failed, already}, false},
        {{already, notVideo}, true},
        {{busy}, false},
        {{}, false},
        {{notVideo}, false},
    };
    for (const auto& c : cases) EXPECT_EQ(ManagedDownloadImportSink::countsAsImported(c.events), c.answer);
}

TEST(ManagedDownloadImportSinkTest, MapsTorrentFilesToLibraryItems) {
    ImportRig rig;
    auto [show, episodes] = rig.addSeries("Show", 3);
    // The completion names the third episode, which no offered file name mentions, so a target
    // taken from the completion cannot be confused with one read from a name. The hash is given in
    // capitals and expected back in lower case.
    DownloadCompletion completion{base::InfoHash::from("ABCDEF" + std::string(34, '0')),
                                  "/downloads",
                                  "Show.S01",
                                  show.id,
                                  {episodes[2].id},
                                  std::nullopt};

    torrent::TorrentMetadata metadata;
    // The pad file has a normal priority, so only its `pad` flag can keep it out.
    torrent::TorrentFile pad = fileOf(4, "Show.S01/.pad/15952", 4, 15952);
    pad.pad = true;
    metadata.files = {fileOf(0, "Show.S01/Show.S01E02.mkv"), fileOf(1, "Show.S01/Show.S01E01E02.mkv"),
                      fileOf(2, "Show.S01/Skipped.S01E03.mkv", 0), fileOf(3, "Show.S01/notes.nfo"), pad};
    const auto download = ManagedDownloadImportSink::completedDownload(completion, show, episodes, metadata);
    EXPECT_EQ(download.infoHash.hex(), "abcdef" + std::string(34, '0'));
    // An assertion that stops the test, since the lines below index into the list.
    ASSERT_EQ(download.files.size(), 3u) << "files the torrent skips and pad files are never offered";
    // The name says S01E02, which is episodes[1] counting from 0. The torrent's file index and
    // size are carried over.
    EXPECT_EQ(download.files[0], (core::CompletedFile{"Show.S01/Show.S01E02.mkv", base::FileIndex{0}, 11,
                                                      core::ImportTarget::episodeIDs({episodes[1].id})}));
    // A double episode in the name yields both ids. The next entry, files[2], is notes.nfo, which
    // has index 3 in the torrent and moves up because the skipped file is gone.
    EXPECT_EQ(download.files[1].target, core::ImportTarget::episodeIDs({episodes[0].id, episodes[1].id}));
    // Two videos: an unmatched file is not given the completion's episodes.
    EXPECT_EQ(download.files[2].target, core::ImportTarget::unmapped());

    // One video: every unmatched file takes the completion's episodes.
    metadata.files = {fileOf(0, "Show.S01/Show.Season.1.mkv"), fileOf(1, "Show.S01/notes.nfo")};
    // "Season.1" names no episode, so the single video falls back to the completion's episode, and
    // the nfo file follows it.
    const auto single = ManagedDownloadImportSink::completedDownload(completion, show, episodes, metadata);
    EXPECT_EQ(single.files[0].target, core::ImportTarget::episodeIDs({episodes[2].id}));
    EXPECT_EQ(single.files[1].target, core::ImportTarget::episodeIDs({episodes[2].id}));

    // A movie: every file is the movie.
    const core::Title heat = rig.addMovie("Heat", 1995);
    metadata.files = {fileOf(0, "Heat/Heat.mkv"), fileOf(1, "Heat/Heat.sample.mkv"), fileOf(2, "Heat/Heat.txt")};
    // The completion still carries the show's id and episode; the title passed as an argument
    // decides the mapping. Samples and text files are mapped too, so sorting them out is left to a
    // later step.
    const auto movie = ManagedDownloadImportSink::completedDownload(completion, heat, {}, metadata);
    for (const auto& file : movie.files) EXPECT_EQ(file.target, core::ImportTarget::movie(heat.id));
}

TEST(ManagedDownloadImportSinkTest, DailyEpisodesMatchTheirAirDateInUTC) {
    core::Title title;
    title.id = base::Uuid::random();
    title.kind = core::TitleKind::series;
    core::Episode late;
    late.id = base::Uuid::random();
    // 23:30 UTC on 5 March: already 6 March east of Greenwich, still 5 March in UTC.
    late.airDate = pellora::test::day(2024, 3, 5, 23, 30);
    // The opposite case: 00:30 UTC on 6 March is still 5 March west of Greenwich. Together the two
    // episodes catch a conversion to local time in either direction.
    core::Episode other;
    other.id = base::Uuid::random();
    other.airDate = pellora::test::day(2024, 3, 6, 0, 30);
    torrent::TorrentMetadata metadata;
    metadata.files = {fileOf(0, "Daily.Show.2024.03.05.720p.WEB.mkv"), fileOf(1, "Daily.Show.2024.03.06.720p.WEB.mkv")};
    // Neither the episodes nor the completion offer anything else to match by, so the date in the
    // file name has to find the episode.
    const auto download = ManagedDownloadImportSink::completedDownload(
        DownloadCompletion{kHash, "/d", "Daily.Show", title.id, {}, std::nullopt}, title, {late, other}, metadata);
    EXPECT_EQ(download.files[0].target, core::ImportTarget::episodeIDs({late.id}));
    EXPECT_EQ(download.files[1].target, core::ImportTarget::episodeIDs({other.id}));
}

TEST(ManagedDownloadImportSinkTest, AnswersWithoutImportingForMissingTitles) {
    ImportRig rig;
    int metadataCalls = 0;
    // The counter is captured by reference, so calls are counted even if the sink keeps its own
    // copy of the lambda.
    auto provider = [&](torrent::TorrentID) -> asio::awaitable<torrent::TorrentMetadata> {
        ++metadataCalls;
        co_return torrent::TorrentMetadata{};
    };
    ManagedDownloadImportSink sink(provider, rig.coordinator, rig.library);
    // Three ways to have no usable title: no id at all, an id the library does not know, and a
    // title that was softly deleted.
    EXPECT_FALSE(
        pellora::test::runToEnd(sink.completed(DownloadCompletion{kHash, "/d", "x", std::nullopt, {}, std::nullopt})));
    EXPECT_FALSE(pellora::test::runToEnd(
        sink.completed(DownloadCompletion{kHash, "/d", "x", base::Uuid::random(), {}, std::nullopt})));
    const core::Title heat = rig.addMovie("Heat", 1995);
    pellora::test::runToEnd(rig.library->softDelete(heat.id));
    EXPECT_FALSE(
        pellora::test::runToEnd(sink.completed(DownloadCompletion{kHash, "/d", "x", heat.id, {}, std::nullopt})));
    // The title must be settled before the torrent is asked for its metadata; a lookup made too
    // early would raise this count.
    EXPECT_EQ(metadataCalls, 0);
}

TEST(ManagedDownloadImportSinkTest, ImportsAFinishedMovieAndAnswersTrueAgainLater) {
    ImportRig rig;
    const core::Title heat = rig.addMovie("Heat", 1995);
    rig.writeSource("Heat.1995.1080p.BluRay.x264-GRP/Heat.1995.1080p.BluRay.x264-GRP.mkv", "film");
    rig.writeSource("Heat.1995.1080p.BluRay.x264-GRP/Heat.sample.mkv", "sample");
    torrent::TorrentMetadata metadata;
    // The sizes match the bytes written above: 4 for "film" and 6 for "sample".
    metadata.files = {fileOf(0, "Heat.1995.1080p.BluRay.x264-GRP/Heat.1995.1080p.BluRay.x264-GRP.mkv", 4, 4),
                      fileOf(1, "Heat.1995.1080p.BluRay.x264-GRP/Heat.sample.mkv", 4, 6)};
    auto provider = [metadata](torrent::TorrentID) -> asio::awaitable<torrent::TorrentMetadata> { co_return metadata; };
    ManagedDownloadImportSink sink(provider, rig.coordinator, rig.library);
    const DownloadCompletion completion{
        kHash, rig.downloads().string(), "Heat.1995.1080p.BluRay.x264-GRP", heat.id, {}, std::nullopt};
    EXPECT_TRUE(pellora::test::runToEnd(sink.completed(completion)));
    // Both files are mapped to the movie, yet only one may become a media file. The default probe
    // gives any file two hours, so the running time cannot tell the sample apart.
    EXPECT_EQ(rig.count("mediaFile"), 1);
    // The repeat must answer true without a second row, which is the case of the already imported
    // skip in the first test.
    EXPECT_TRUE(pellora::test::runToEnd(sink.completed(completion))) << "a second report still counts as imported";
    EXPECT_EQ(rig.count("mediaFile"), 1);
}

}  // namespace
}  // namespace pellora::engine
