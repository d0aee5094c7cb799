/*
 * Checks how the files of a pack are matched to the episodes of a series. PackSeriesContext
 * derives lookups by title, absolute number and season, and PackFileMapper::map combines them with
 * the file layout and any user corrections into one assignment per file, plus archive sets,
 * conflicts, gaps and warnings. A file's index is its position in the layout, so the tests use the
 * same number for corrections and assignments. The last test covers the step after that, where an
 * assignment becomes a row for storage.
 */
#include "core/packs/PackFileMapper.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "base/Uuid.hpp"
#include "core/packs/PackFileRecord.hpp"

namespace pellora::core {
namespace {

using base::FileIndex;

// 1.2 billion bytes, well above the 80 MiB limit below which a file may be demoted to a sample.
constexpr std::int64_t kGB = 1'200'000'000;

std::vector<PackFile> layout(std::vector<std::pair<std::string, std::int64_t>> entries) {
    return PackFile::layout(entries);
}

// Only season and episode are required. The defaults describe an aired episode without a title or
// absolute number.
PackEpisode ep(std::int64_t season, std::int64_t episode, std::optional<std::int64_t> absolute = std::nullopt,
               std::optional<std::string> title = std::nullopt, bool aired = true) {
    return PackEpisode{{season, episode}, absolute, std::nullopt, std::move(title), aired};
}

// Seasons 1 (12 episodes, absolute 1-12) and 2 (12 episodes, absolute 13-24) of "Show".
PackSeriesContext show(std::set<std::int64_t> targets = {1}) {
    std::vector<PackEpisode> episodes;
    for (int s = 1; s <= 2; ++s) {
        for (int e = 1; e <= 12; ++e) episodes.push_back(ep(s, e, (s - 1) * 12 + e));
    }
    return PackSeriesContext("Show", {}, episodes, std::move(targets));
}

// Without corrections the mapping rests on names, folders and sizes alone.
PackMappingResult map(const std::vector<PackFile>& files, const PackSeriesContext& series,
                      const std::map<FileIndex, std::vector<EpisodeRef>>& corrections = {}) {
    return PackFileMapper::map(files, series, corrections);
}

TEST(PackSeriesContext, DerivesLookups) {
    // Titles that could mean two episodes are left out: "Pilot" occurs twice, and "Don't Panic"
    // equals "Dont Panic" once the apostrophe is gone. The very short "Up" is left out too.
    PackSeriesContext c("Show", {},
                        {ep(1, 1, std::nullopt, "Pilot"), ep(1, 2, std::nullopt, "Pilot"), ep(1, 3, 3, "Don't Panic"),
                         ep(1, 4, 4, "Dont Panic"), ep(1, 5, 5, "Up"), ep(0, 1, 99, "The Long Night"), ep(2, 1, 5)},
                        {});
    EXPECT_FALSE(c.byTitle.contains("pilot"));
    EXPECT_FALSE(c.byTitle.contains("dont panic"));
    EXPECT_FALSE(c.byTitle.contains("up"));
    // A special can be found by its title, but its absolute number isn't used and season 0 doesn't
    // count as a regular season.
    EXPECT_EQ(c.byTitle.at("the long night"), (EpisodeRef{0, 1}));
    EXPECT_FALSE(c.byAbsolute.contains(99));
    // S01E05 and S02E01 both claim absolute number 5; the later entry wins.
    EXPECT_EQ(c.byAbsolute.at(5), (EpisodeRef{2, 1}));
    EXPECT_EQ(c.regularSeasons, (std::set<std::int64_t>{1, 2}));
    EXPECT_TRUE(c.contains({0, 1}));
}

TEST(PackFileMapper, DeepFolderTreesAreReadOncePerFolder) {
    // 300 files under 400 one-letter folders and a season folder: every folder is read once, so
    // the mapping is quick and still finds each episode from its folder.
    std::string folders;
    // Folder names run through the alphabet again and again, giving a path 400 levels deep.
    for (int i = 0; i < 400; ++i) folders += std::string(1, static_cast<char>('a' + i % 26)) + "/";
    std::vector<std::pair<std::string, std::int64_t>> entries;
    for (int e = 1; e <= 12; ++e) entries.emplace_back(folders + "Show.S01/" + fmt::format("{:02}", e) + ".mkv", kGB);
    // Videos whose names and folders say nothing: every folder above them is asked in turn.
    for (int i = 0; i < 288; ++i) entries.emplace_back(folders + "clip" + std::to_string(i) + ".mkv", kGB);
    const PackMappingResult result = map(layout(entries), show());
    ASSERT_EQ(result.assignments.size(), 300u);
    for (int e = 1; e <= 12; ++e) {
        // Assignments keep the order of the layout, so episode e is at index e - 1. The file name
        // gives only a bare number; the season is in the folder name.
        EXPECT_EQ(result.assignments[static_cast<std::size_t>(e - 1)].episodes, (std::vector<EpisodeRef>{{1, e}})) << e;
    }
    // The clips stay without an episode, even though each name carries a number.
    for (std::size_t i = 12; i < 300; ++i) EXPECT_TRUE(result.assignments[i].episodes.empty()) << i;
}

TEST(PackFileMapper, ClassifiesFiles) {
    // Extensions are compared without regard to case and reported in lower case, so .NFO shows up
    // as ".nfo".
    const auto r = map(
        layout({{"Show.S01E01.mkv", kGB}, {"Show.S01E01.NFO", 1}, {"Setup.EXE", 1}, {"cover.jpg", 1}, {"README", 1}}),
        show());
    ASSERT_EQ(r.assignments.size(), 5u);
    EXPECT_EQ(r.assignments[0].role, PackRole::episode);
    EXPECT_EQ(r.assignments[0].episodes, (std::vector<EpisodeRef>{{1, 1}}));
    EXPECT_EQ(r.assignments[0].reason, "S01E01 in the file name");
    EXPECT_DOUBLE_EQ(r.assignments[0].confidence, 0.98);
    EXPECT_EQ(r.assignments[1].reason, "Not a video file (.nfo)");
    EXPECT_EQ(r.assignments[2].role, PackRole::nonMedia);
    // An executable is flagged on its assignment and also raises a warning of its own.
    EXPECT_TRUE(r.assignments[2].isSuspicious);
    EXPECT_EQ(r.assignments[3].reason, "Not a video file (.jpg)");
    EXPECT_EQ(r.assignments[4].reason, "Not a video file (no extension)");
    EXPECT_EQ(r.suspiciousFiles(), (std::vector<FileIndex>{FileIndex{2}}));
    ASSERT_FALSE(r.warnings.empty());
    EXPECT_EQ(r.warnings[0], (PackWarning{PackWarning::SuspiciousExecutable{FileIndex{2}}}));
}

TEST(PackFileMapper, IdentificationRules) {
    // Only the last case sets its own target season; the others use the default, season 1.
    struct Case {
        std::string path;
        std::vector<EpisodeRef> refs;
        std::string reason;
        double confidence;
        std::set<std::int64_t> targets = {1};
    };
    const std::vector<Case> cases{
        {"Show.S02E05.mkv", {{2, 5}}, "S02E05 in the file name", 0.98},
        {"Show.S02/Show.S02E05.mkv", {{2, 5}}, "S02E05 in the file name", 0.98},
        // An episode the list lacks, re-read as an absolute number.
        {"Show.S01E13.mkv", {{2, 1}}, "S01E13 isn't in the episode list; read as absolute number 13 = S02E01", 0.7},
        // Unlisted and not absolute either: kept unverified.
        {"Show.S03E40.mkv", {{3, 40}}, "S03E40 isn't in the episode list", 0.5},
        // No season in the name: the single target season is assumed.
        {"Show.E05.mkv", {{3, 5}}, "No season in the name; assumed season 3 from the rest of the pack", 0.75, {3}},
    };
    for (const Case& c : cases) {
        std::vector<PackEpisode> episodes;
        for (int s = 1; s <= 3; ++s) {
            // Season 3 gets no absolute numbers, so they end at 24. That lets 13 resolve to
            // S02E01, since (2 - 1) * 12 + 1 = 13, while 40 resolves to nothing.
            for (int e = 1; e <= 12; ++e)
                episodes.push_back(ep(s, e, s < 3 ? std::optional<std::int64_t>((s - 1) * 12 + e) : std::nullopt));
        }
        const PackSeriesContext series("Show", {}, episodes, c.targets);
        // With a single file in the pack, neither a conflict nor a size comparison can affect the
        // outcome.
        const auto r = map(layout({{c.path, kGB}}), series);
        ASSERT_EQ(r.assignments.size(), 1u);
        EXPECT_EQ(r.assignments[0].episodes, c.refs) << c.path;
        EXPECT_EQ(r.assignments[0].reason, c.reason) << c.path;
        EXPECT_DOUBLE_EQ(r.assignments[0].confidence, c.confidence) << c.path;
    }
}

TEST(PackFileMapper, SeasonFromFolderAndTitleMatch) {
    // "video.mkv" says nothing itself, so season and episode both come from the folder. That earns
    // 0.9 instead of the 0.98 given for a full match in the file name.
    const auto folder = map(layout({{"Show.S02E05.Title/video.mkv", kGB}}), show({2}));
    EXPECT_EQ(folder.assignments[0].episodes, (std::vector<EpisodeRef>{{2, 5}}));
    EXPECT_EQ(folder.assignments[0].reason,
              "Episode 5 in the file name; season 2 from the folder (from the folder name)");
    EXPECT_DOUBLE_EQ(folder.assignments[0].confidence, 0.9);

    PackSeriesContext titled(
        "Show", {}, {ep(1, 1, std::nullopt, "Winter Is Coming"), ep(1, 2, std::nullopt, "The Long Night")}, {1});
    // The name has no episode number, but it contains the title of S01E02 after the series name.
    const auto byTitle = map(layout({{"Show The Long Night.mkv", kGB}}), titled);
    EXPECT_EQ(byTitle.assignments[0].episodes, (std::vector<EpisodeRef>{{1, 2}}));
    EXPECT_EQ(byTitle.assignments[0].reason, "File name matches the title of S01E02");

    // A video matching neither a number nor a title becomes an extra with low confidence.
    const auto extra = map(layout({{"Behind the scenes.mkv", kGB}}), titled);
    EXPECT_EQ(extra.assignments[0].role, PackRole::extra);
    EXPECT_DOUBLE_EQ(extra.assignments[0].confidence, 0.55);
}

TEST(PackFileMapper, SamplesExtrasAndDemotionByMedian) {
    std::vector<std::pair<std::string, std::int64_t>> entries;
    // Ten full-size files hold the median at 1.2 billion bytes, so the small ones added below
    // can't shift it.
    for (int e = 1; e <= 10; ++e) entries.emplace_back(fmt::format("Show.S01E{:02}.mkv", e), kGB);
    // 50 million bytes is below 80 MiB, or 83,886,080 bytes, and far below the median, so this
    // file is demoted. The next one, at 100 million, passes the limit and stays an episode.
    entries.emplace_back("Show.S01E11.mkv", 50'000'000);
    entries.emplace_back("Show.S01E12.mkv", 100'000'000);
    entries.emplace_back("Sample/show.s01e01.sample.mkv", 30'000'000);
    const auto r = map(layout(entries), show());
    EXPECT_EQ(r.assignments[10].role, PackRole::sample);
    EXPECT_DOUBLE_EQ(r.assignments[10].confidence, 0.7);
    EXPECT_EQ(r.assignments[10].reason, "Much smaller than the other episodes; treated as a sample");
    EXPECT_EQ(r.assignments[11].role, PackRole::episode);  // 100 MB is not below 80 MiB
    // A file marked as a sample by its name and folder stays one despite the "s01e01" in it. The
    // name is stronger evidence than size, hence 0.95 against 0.7.
    EXPECT_EQ(r.assignments[12].role, PackRole::sample);
    EXPECT_DOUBLE_EQ(r.assignments[12].confidence, 0.95);

    // A corrected small file stays an episode; two episode files are too few to judge.
    const auto corrected = map(layout(entries), show(), {{FileIndex{10}, {{1, 11}}}});
    EXPECT_EQ(corrected.assignments[10].role, PackRole::episode);
    const auto few = map(layout({{"Show.S01E01.mkv", kGB}, {"Show.S01E02.mkv", 1'000}}), show());
    EXPECT_EQ(few.assignments[1].role, PackRole::episode);
}

TEST(PackFileMapper, ArchiveSets) {
    // The episode is read for the set as a whole and shared by its volumes.
    const auto r =
        map(layout({{"Show.S01E02.part1.rar", 100}, {"Show.S01E02.part2.rar", 100}, {"Show.S01E02.part3.rar", 50}}),
            show());
    ASSERT_EQ(r.archiveSets.size(), 1u);
    EXPECT_EQ(r.archiveSets[0].episodes, (std::vector<EpisodeRef>{{1, 2}}));
    for (std::int64_t v = 0; v < 3; ++v) {
        const auto& a = r.assignments[static_cast<std::size_t>(v)];
        EXPECT_EQ(a.role, PackRole::archiveVolume);
        // The stored volume is a position counted from zero, whereas the reason text counts from
        // one: index 1 reads as "volume 2 of 3".
        EXPECT_EQ(a.archiveVolume, v);
        EXPECT_EQ(a.archiveSetID, r.archiveSets[0].id);
    }
    EXPECT_EQ(r.assignments[1].reason, "Archive volume set: S01E02 in the file name (volume 2 of 3)");

    // The missing volume is given by the number in its name, so a lone part2 lacks 1.
    const auto incomplete = map(layout({{"Show.S01E03.part2.rar", 100}}), show());
    ASSERT_EQ(incomplete.warnings.size(), 1u);
    EXPECT_EQ(incomplete.warnings[0], (PackWarning{PackWarning::IncompleteArchive{incomplete.archiveSets[0].id, {1}}}));
    // An incomplete archive covers nothing.
    EXPECT_NE(std::find(incomplete.gaps.begin(), incomplete.gaps.end(), EpisodeRef{1, 3}), incomplete.gaps.end());

    // "stuff" is complete but doesn't say what it holds. It might contain any of the other
    // episodes, so no gaps are reported and no fallback is asked for, although S01E01 is the only
    // episode known to be covered.
    const auto opaque = map(layout({{"Show.S01E01.mkv", kGB}, {"stuff.rar", 100}, {"stuff.r00", 100}}), show());
    EXPECT_TRUE(opaque.hasOpaqueArchives);
    EXPECT_TRUE(opaque.gaps.empty());
    EXPECT_FALSE(opaque.needsFallback());

    // Marking one volume as not an episode clears the whole set.
    const auto cleared = map(layout({{"stuff.rar", 100}, {"stuff.r00", 100}}), show(), {{FileIndex{1}, {}}});
    // The correction names only the second volume, yet both lose their link to the set.
    for (const auto& a : cleared.assignments) {
        EXPECT_EQ(a.role, PackRole::extra);
        EXPECT_EQ(a.reason, "Marked as not an episode by you");
        EXPECT_FALSE(a.archiveSetID);
    }
    EXPECT_FALSE(cleared.hasOpaqueArchives);
}

TEST(PackFileMapper, ConflictWinnerOrder) {
    struct Case {
        std::vector<std::string> names;
        std::size_t winner;
    };
    const std::vector<Case> cases{
        {{"Show.S01E01.720p.HDTV.mkv", "Show.S01E01.1080p.WEB-DL.mkv"}, 1},            // resolution first
        {{"Show.S01E01.1080p.WEB-DL.mkv", "Show.S01E01.1080p.BluRay.mkv"}, 1},         // then source
        {{"Show.S01E01.1080p.WEB-DL-A.mkv", "Show.S01E01.1080p.WEB-DL.v2-A.mkv"}, 1},  // then version
    };
    for (const Case& c : cases) {
        // Equal sizes keep size out of the decision, and the expected winner comes second each
        // time, so simply keeping the first file would fail.
        const auto r = map(layout({{c.names[0], kGB}, {c.names[1], kGB}}), show());
        ASSERT_EQ(r.conflicts.size(), 1u) << c.names[1];
        EXPECT_EQ(r.conflicts[0].winner, FileIndex{static_cast<std::int64_t>(c.winner)}) << c.names[1];
        EXPECT_TRUE(r.assignments[c.winner].isPreferred);
        EXPECT_FALSE(r.assignments[1 - c.winner].isPreferred);
    }

    // With the better file first, the outcome still follows quality. The loser's reason names the
    // winner, while the winner's gives the number of rivals.
    const auto r = map(layout({{"Show.S01E01.1080p.WEB-DL.mkv", kGB}, {"Show.S01E01.720p.HDTV.mkv", kGB}}), show());
    EXPECT_EQ(r.assignments[1].reason,
              "S01E01 in the file name; not used: another file already covers S01E01 (Show.S01E01.1080p.WEB-DL.mkv)");
    EXPECT_EQ(r.assignments[0].reason, "S01E01 in the file name; also claimed by 1 other file");
    EXPECT_EQ(r.conflicts[0].reason, "Kept the file chosen by higher quality, non-archive, then larger");
    EXPECT_EQ(r.files({1, 1}).size(), 1u);

    // Larger wins between equals; a loose file beats an archive; a correction beats all.
    const auto larger = map(layout({{"Show.S01E01.mkv", kGB}, {"Show.S01E01.mkv", kGB + 1}}), show());
    EXPECT_EQ(larger.conflicts[0].winner, FileIndex{1});
    // Being a loose file outweighs both resolution and size here: 720p beats a 2160p archive five
    // times as large.
    const auto loose = map(layout({{"Show.S01E01.720p.mkv", kGB}, {"Show.S01E01.2160p.rar", 5 * kGB}}), show());
    EXPECT_EQ(loose.conflicts[0].winner, FileIndex{0});
    // The corrected file has a meaningless name and a single byte, so nothing but the correction
    // can make it win.
    const auto corrected =
        map(layout({{"Show.S01E01.2160p.mkv", kGB}, {"whatever.mkv", 1}}), show(), {{FileIndex{1}, {{1, 1}}}});
    ASSERT_EQ(corrected.conflicts.size(), 1u);
    EXPECT_EQ(corrected.conflicts[0].winner, FileIndex{1});
    EXPECT_EQ(corrected.conflicts[0].reason, "Kept the file chosen by your correction");

    // A double episode keeps the episode nobody else has and loses the other.
    const auto split = map(layout({{"Show.S01E01E02.720p.mkv", kGB}, {"Show.S01E02.1080p.mkv", kGB}}), show());
    EXPECT_TRUE(split.assignments[0].isPreferred);
    ASSERT_EQ(split.conflicts.size(), 1u);
    EXPECT_EQ(split.conflicts[0].episode, (EpisodeRef{1, 2}));
    EXPECT_EQ(split.conflicts[0].losers, (std::vector<FileIndex>{FileIndex{0}}));
}

TEST(PackFileMapper, CorrectionsSurviveRemapping) {
    const auto files = layout({{"Show.S01E01.mkv", kGB}, {"Bonus.mkv", kGB}, {"Show.S01E09.mkv", kGB}});
    // The episodes are given out of order and come back sorted; having two of them makes the role
    // multiEpisode. Index 7 doesn't exist in this pack of three files, and its correction must do
    // no harm.
    const std::map<FileIndex, std::vector<EpisodeRef>> corrections{{FileIndex{1}, {{2, 5}, {2, 4}}},
                                                                   {FileIndex{7}, {{1, 1}}}};
    // The second run gets the same inputs and must give the same answer, so no result may depend
    // on an earlier call.
    for (int run = 0; run < 2; ++run) {
        const auto r = map(files, show(), corrections);
        EXPECT_EQ(r.assignments[1].role, PackRole::multiEpisode);
        EXPECT_EQ(r.assignments[1].episodes, (std::vector<EpisodeRef>{{2, 4}, {2, 5}}));
        EXPECT_EQ(r.assignments[1].reason, "Set by you");
        EXPECT_TRUE(r.assignments[1].userCorrected);
        EXPECT_DOUBLE_EQ(r.assignments[1].confidence, 1.0);
    }
}

TEST(PackFileMapper, Gaps) {
    std::vector<std::pair<std::string, std::int64_t>> entries;
    for (int e = 1; e <= 9; ++e) entries.emplace_back(fmt::format("Show.S01E{:02}.mkv", e), kGB);
    std::vector<PackEpisode> episodes;
    for (int e = 1; e <= 10; ++e) episodes.push_back(ep(1, e));
    // Neither of the next two entries may count as a gap: S01E11 hasn't aired, and the special
    // lies outside target season 1. That leaves S01E10, which has aired and has no file.
    episodes.push_back(ep(1, 11, std::nullopt, std::nullopt, false));
    episodes.push_back(ep(0, 1));
    const PackSeriesContext series("Show", {}, episodes, {1});
    const auto r = map(layout(entries), series);
    EXPECT_EQ(r.gaps, (std::vector<EpisodeRef>{{1, 10}}));
    EXPECT_TRUE(r.needsFallback());

    // The targets limit the gaps: with an empty pack, seasons 1 and 2 are missing, but S03E01
    // isn't reported.
    const PackSeriesContext two("Show", {}, {ep(1, 1), ep(2, 1), ep(3, 1)}, {1, 2});
    EXPECT_EQ(map({}, two).gaps, (std::vector<EpisodeRef>{{1, 1}, {2, 1}}));
    EXPECT_TRUE(map({}, show()).assignments.empty());
}

TEST(PackFileMapper, Subtitles) {
    // Each subtitle tries a different route: the same name in another case, extra language tags, a
    // telling folder, an episode without a video, no clue at all, and a sample folder.
    const auto r = map(layout({{"Show.S01E01.mkv", kGB},
                               {"SHOW.s01e01.SRT", 1},
                               {"Show.S01E01.en.forced.srt", 1},
                               {"Subs/Show.S01E02/2_English.srt", 1},
                               {"Show.S01E03.srt", 1},
                               {"English Commentary.srt", 1},
                               {"Sample/x.srt", 1}}),
                       show());
    EXPECT_EQ(r.assignments[1].attachedTo, FileIndex{0});
    EXPECT_EQ(r.assignments[1].episodes, (std::vector<EpisodeRef>{{1, 1}}));
    EXPECT_DOUBLE_EQ(r.assignments[1].confidence, 0.95);
    EXPECT_TRUE(r.assignments[1].reason.ends_with("Show.S01E01.mkv"));
    EXPECT_EQ(r.assignments[2].attachedTo, FileIndex{0});
    // The episode comes from the folder, as the file name holds only a track number and a
    // language. No video in the pack has that episode, so the subtitle keeps it without being
    // attached.
    EXPECT_EQ(r.assignments[3].episodes, (std::vector<EpisodeRef>{{1, 2}}));
    EXPECT_EQ(r.assignments[3].reason, "Subtitle for S01E02 (from the folder name); no matching video in the pack");
    EXPECT_LE(r.assignments[3].confidence, 0.85);
    EXPECT_EQ(r.assignments[4].reason, "Subtitle for S01E03; no matching video in the pack");
    EXPECT_EQ(r.assignments[5].role, PackRole::subtitle);
    // A subtitle that can't be placed keeps its role instead of turning into an extra.
    EXPECT_EQ(r.assignments[5].reason, "Subtitle file that couldn't be matched to an episode");
    EXPECT_EQ(r.assignments[6].role, PackRole::sample);
    EXPECT_EQ(r.assignments[6].reason, "Subtitle of a sample");

    // For a subtitle, a correction with an episode attaches it to the video covering that episode,
    // and an empty list detaches it.
    const auto corrected = map(layout({{"Show.S01E01.mkv", kGB}, {"a.srt", 1}, {"b.srt", 1}}), show(),
                               {{FileIndex{1}, {{1, 1}}}, {FileIndex{2}, {}}});
    EXPECT_EQ(corrected.assignments[1].attachedTo, FileIndex{0});
    EXPECT_EQ(corrected.assignments[1].reason, "Set by you");
    EXPECT_EQ(corrected.assignments[2].reason, "Marked as unattached by you");
    EXPECT_FALSE(corrected.assignments[2].attachedTo);
}

TEST(PackFileRecord, StoredForm) {
    PackFileAssignment a;
    a.fileIndex = FileIndex{3};
    a.role = PackRole::multiEpisode;
    // A file that lost its place is stored as ignored, whatever its episodes say.
    a.isPreferred = false;
    a.episodes = {{1, 1}, {1, 2}};
    a.confidence = 0.7;
    const base::Uuid known = base::Uuid::random();
    // Only S01E01 has an id here, so S01E02 is left out of the stored ids without an error.
    const auto lookup = [&](const EpisodeRef& r) -> std::optional<base::Uuid> {
        return r == EpisodeRef{1, 1} ? std::optional(known) : std::nullopt;
    };
    // Six letters and 34 zeros make the 40 hex digits of an info hash, which is read in upper case
    // and returned in lower case.
    const PackFileMapping row = makePackFileMapping(a, base::InfoHash::from("ABCDEF" + std::string(34, '0')), lookup);
    EXPECT_EQ(row.role, PackFileRole::ignored);
    EXPECT_EQ(row.episodeIds, std::vector<base::Uuid>{known});
    EXPECT_EQ(row.infoHash.hex(), "abcdef" + std::string(34, '0'));
    EXPECT_EQ(row.confidence, 0.7);
    a.role = PackRole::archiveVolume;
    // Set back to true so that the role alone decides the results below. A preferred archive
    // volume is stored as an episode, while a subtitle is stored as ignored even when preferred.
    a.isPreferred = true;
    EXPECT_EQ(storedRole(a), PackFileRole::episode);
    a.role = PackRole::subtitle;
    EXPECT_EQ(storedRole(a), PackFileRole::ignored);
    a.role = PackRole::sample;
    EXPECT_EQ(storedRole(a), PackFileRole::sample);
}

}  // namespace
}  // namespace pellora::core
