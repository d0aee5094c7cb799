/*
 * Checks how a torrent's file mapping becomes a download plan. Each test builds a
 * PackMappingResult by hand and gives it to a PackStreamPlanner with a piece length, an optional
 * episode order and options; the planner groups the files into playable units. makePlan then takes
 * a start episode and a mode and yields a StreamPlan with a priority for each file. The plan also
 * lists piece deadlines, and replan works them out again for a playhead, the pieces held and a
 * flag that adds the current unit's head and tail.
 */
#include "core/streaming/PackStreamPlanner.hpp"
#include "core/streaming/StreamPlan.hpp"
#include "support/TestConstants.hpp"

#include <map>
#include <vector>

#include <gtest/gtest.h>

namespace pellora::core {
namespace {

using base::FileIndex;
using base::PieceIndex;

using test::kMiB;

// The expected values below are worked out from these numbers. With 1 MiB pieces the window is 32
// pieces and head and tail are 2 each; deadlines start at 200 ms and grow by 100 ms a piece.
StreamPlanOptions appOptions() {
    return {.windowBytes = 32 * kMiB,
            .baseDeadlineMs = 200,
            .pieceStepMs = 100,
            .headBytes = 2 * kMiB,
            .tailBytes = 2 * kMiB,
            .rolloverBytes = 128 * kMiB,
            .downloadWholeTorrent = false,
            .streamOnlyLookahead = 1};
}

// Offsets assume files of 1000 bytes laid end to end; with a larger size a file would overlap the
// next one.
PackFileAssignment episodeFile(std::int64_t index, EpisodeRef ref, std::int64_t size = 1000) {
    return {.fileIndex = FileIndex{index},
            .size = size,
            .offset = index * 1000,
            .role = PackRole::episode,
            .episodes = {ref},
            .isPreferred = true};
}

// Episodes 1 to 10 of season 1, one preferred file each (file i holds E(i+1)).
PackMappingResult seasonPack() {
    PackMappingResult mapping;
    for (int i = 0; i < 10; ++i) mapping.assignments.push_back(episodeFile(i, {1, i + 1}));
    return mapping;
}

// Turns the priorities into plain numbers in a sorted map, so comparisons don't depend on the
// plan's order and failures print readably. Looking up a file the plan doesn't list with at()
// throws, which fails the test.
std::map<std::int64_t, int> rawPriorities(const StreamPlan& plan) {
    std::map<std::int64_t, int> result;
    for (const auto& [file, priority] : plan.priorities()) result[file.value] = priority.rawValue();
    return result;
}

TEST(FilePriority, ClampsAndNames) {
    // Values outside the scale land on its nearest end, so -3 becomes skip and 12 becomes top.
    EXPECT_EQ(FilePriority(-3), FilePriority::skip);
    EXPECT_EQ(FilePriority(12), FilePriority::top);
    EXPECT_EQ(FilePriority::normal.rawValue(), 4);
    EXPECT_EQ(FilePriority::high.text(), "6");
    EXPECT_LT(FilePriority::low, FilePriority::normal);
}

TEST(PackStreamPlanner, PlansNothingForAnEmptyMapping) {
    const PackStreamPlanner planner({}, 16384, std::nullopt, appOptions());
    EXPECT_EQ(planner.torrentSize(), 0);
    EXPECT_TRUE(planner.playableEpisodes().empty());
    // The episode asked for is in no file, and onlySelected even names it; each mode must still
    // give a plan without units, pieces or deadlines.
    for (const auto& mode : {StreamMode::streamFromStart(), StreamMode::downloadWholeSeason(), StreamMode::streamOnly(),
                             StreamMode::onlySelected({{1, 1}})}) {
        const StreamPlan plan = planner.makePlan(EpisodeRef{1, 1}, mode);
        EXPECT_TRUE(plan.priorities().empty());
        EXPECT_FALSE(plan.current());
        EXPECT_FALSE(plan.next());
        EXPECT_EQ(plan.pieceCount(), 0);
        EXPECT_TRUE(plan.deadlines().empty());
    }
}

TEST(PackStreamPlanner, GivesPrioritiesByMode) {
    const PackStreamPlanner planner(seasonPack(), 16384, std::nullopt, appOptions());
    const EpisodeRef e05{1, 5};
    struct Case {
        StreamMode mode;
        std::map<std::int64_t, int> expected;  // file index (episode - 1) to priority
        std::optional<EpisodeRef> next;
    };
    // The start is E05, file 4, which gets 7 in each mode. streamFromStart counts down from there,
    // 6 for E06 to 2 for E10, and gives earlier episodes 1. downloadWholeSeason raises only the
    // next episode above 4. streamOnly takes one episode ahead, the lookahead in the options, and
    // skips the rest. onlySelected plays E05 although it isn't selected, goes on to E08 as the
    // next selected one, and keeps E02, which lies before the start, at 1.
    const std::vector<Case> cases = {
        {StreamMode::streamFromStart(),
         {{0, 1}, {1, 1}, {2, 1}, {3, 1}, {4, 7}, {5, 6}, {6, 5}, {7, 4}, {8, 3}, {9, 2}},
         EpisodeRef{1, 6}},
        {StreamMode::downloadWholeSeason(),
         {{0, 4}, {1, 4}, {2, 4}, {3, 4}, {4, 7}, {5, 6}, {6, 4}, {7, 4}, {8, 4}, {9, 4}},
         EpisodeRef{1, 6}},
        {StreamMode::streamOnly(),
         {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 7}, {5, 6}, {6, 0}, {7, 0}, {8, 0}, {9, 0}},
         EpisodeRef{1, 6}},
        {StreamMode::onlySelected({{1, 2}, {1, 8}}),
         {{0, 0}, {1, 1}, {2, 0}, {3, 0}, {4, 7}, {5, 0}, {6, 0}, {7, 6}, {8, 0}, {9, 0}},
         EpisodeRef{1, 8}},
    };
    for (const auto& c : cases) {
        const StreamPlan plan = planner.makePlan(e05, c.mode);
        EXPECT_EQ(rawPriorities(plan), c.expected) << static_cast<int>(c.mode.kind);
        EXPECT_EQ(plan.currentEpisodes(), std::vector<EpisodeRef>{e05});
        // Fatal, so a plan without a next unit stops here before its episodes are compared.
        ASSERT_TRUE(plan.next());
        EXPECT_EQ(plan.nextEpisodes(), std::vector<EpisodeRef>{*c.next});
    }
}

TEST(PackStreamPlanner, FallsToLowPrioritiesFarFromTheStart) {
    PackMappingResult mapping = seasonPack();
    // File 9 is marked suspicious and file 10 is no media, so neither is an ordinary episode of
    // the plan; downloadWholeTorrent treats the two differently.
    mapping.assignments[9].isSuspicious = true;
    mapping.assignments.push_back({.fileIndex = FileIndex{10}, .size = 5, .offset = 10000, .role = PackRole::nonMedia});
    auto options = appOptions();
    options.downloadWholeTorrent = true;
    const PackStreamPlanner planner(mapping, 16384, std::nullopt, options);
    const auto fromStart = rawPriorities(planner.makePlan(EpisodeRef{1, 1}, StreamMode::streamFromStart()));
    // The priority falls by one per episode and stops at 1: file 5 gets 7 - 5 = 2, file 6 gets 1,
    // and file 8 stays at 1 where the count would have reached -1.
    EXPECT_EQ(fromStart.at(0), 7);
    EXPECT_EQ(fromStart.at(5), 2);
    EXPECT_EQ(fromStart.at(6), 1);
    EXPECT_EQ(fromStart.at(8), 1);
    EXPECT_EQ(fromStart.at(10), 1);  // outside the plan, downloaded whole
    const auto only = rawPriorities(planner.makePlan(EpisodeRef{1, 1}, StreamMode::onlySelected({})));
    // Nothing is selected, so this 1 comes from downloadWholeTorrent alone.
    EXPECT_EQ(only.at(1), 1);
    EXPECT_EQ(only.at(9), 0);  // suspicious stays skipped

    options.streamOnlyLookahead = 0;
    const PackStreamPlanner noLookahead(seasonPack(), 16384, std::nullopt, options);
    EXPECT_FALSE(noLookahead.makePlan(EpisodeRef{1, 1}, StreamMode::streamOnly()).next());
    // A negative lookahead acts like 0: no next unit.
    options.streamOnlyLookahead = -2;
    const PackStreamPlanner negative(seasonPack(), 16384, std::nullopt, options);
    const auto plan = negative.makePlan(EpisodeRef{1, 1}, StreamMode::streamOnly());
    EXPECT_FALSE(plan.next());
    EXPECT_EQ(rawPriorities(plan).at(1), 1);  // downloadWholeTorrent base, not planned
}

TEST(PackStreamPlanner, ChoosesTheStartUnit) {
    PackMappingResult gapped;
    // Only E03 and E05 exist. A start at the missing E04 moves on to the next later episode, E05;
    // a start after the last episode, or none at all, goes to the first, E03.
    gapped.assignments = {episodeFile(0, {1, 3}), episodeFile(1, {1, 5})};
    const PackStreamPlanner planner(gapped, 16384, std::nullopt, appOptions());
    EXPECT_EQ(planner.makePlan(EpisodeRef{1, 4}, StreamMode::streamFromStart()).currentEpisodes(),
              (std::vector<EpisodeRef>{EpisodeRef{1, 5}}));
    EXPECT_EQ(planner.makePlan(EpisodeRef{2, 1}, StreamMode::streamFromStart()).currentEpisodes(),
              (std::vector<EpisodeRef>{EpisodeRef{1, 3}}));
    EXPECT_EQ(planner.makePlan(std::nullopt, StreamMode::streamFromStart()).currentEpisodes(),
              (std::vector<EpisodeRef>{EpisodeRef{1, 3}}));
}

TEST(PackStreamPlanner, OrdersUnitsWithSpecialsLast) {
    PackMappingResult mapping;
    // The files are out of order on purpose. Units sort by season and episode, except that season
    // 0 comes after the others.
    mapping.assignments = {episodeFile(0, {0, 1}), episodeFile(1, {1, 2}), episodeFile(2, {1, 1})};
    const PackStreamPlanner plain(mapping, 16384, std::nullopt, appOptions());
    EXPECT_EQ(plain.playableEpisodes(), (std::vector<EpisodeRef>{{1, 1}, {1, 2}, {0, 1}}));
    // An explicit order may name only some episodes: E02 moves to the front and the rest follow in
    // the default order.
    const PackStreamPlanner ordered(mapping, 16384, std::vector<EpisodeRef>{{1, 2}}, appOptions());
    EXPECT_EQ(ordered.playableEpisodes(), (std::vector<EpisodeRef>{{1, 2}, {1, 1}, {0, 1}}));

    PackMappingResult multi;
    // One file with two episodes is a single unit that lists both. Its size of 0 gives it no
    // segments, yet it stays playable.
    multi.assignments = {{.fileIndex = FileIndex{0},
                          .size = 0,
                          .role = PackRole::multiEpisode,
                          .episodes = {{1, 1}, {1, 2}},
                          .isPreferred = true}};
    const PackStreamPlanner multiPlanner(multi, 16384, std::nullopt, appOptions());
    EXPECT_EQ(multiPlanner.playableEpisodes(), (std::vector<EpisodeRef>{{1, 1}, {1, 2}}));
    ASSERT_EQ(multiPlanner.units().size(), 1u);
    EXPECT_EQ(multiPlanner.units()[0].length, 0);
    EXPECT_TRUE(multiPlanner.units()[0].segments.empty());
}

TEST(PackStreamPlanner, BuildsArchiveUnitsAndSidecars) {
    PackMappingResult mapping;
    ArchiveSet set{.id = "show.rar"};
    // The second volume is empty, so volumes 1 and 2 both start at offset 100. The set and the
    // assignments must agree on these offsets and sizes, so one loop fills both.
    const std::vector<std::int64_t> sizes{100, 0, 100, 50};
    std::int64_t offset = 0;
    for (std::int64_t i = 0; i < 4; ++i) {
        set.volumes.push_back({.fileIndex = FileIndex{i}, .size = sizes[i], .offset = offset, .number = i});
        mapping.assignments.push_back({.fileIndex = FileIndex{i},
                                       .size = sizes[i],
                                       .offset = offset,
                                       .role = PackRole::archiveVolume,
                                       .episodes = {{1, 1}},
                                       .isPreferred = true,
                                       .archiveSetID = "show.rar",
                                       .archiveVolume = i});
        offset += sizes[i];
    }
    mapping.archiveSets.push_back(set);
    // The subtitle hangs on file 2, a volume in the middle of the set, and still has to reach the
    // unit that the whole set forms.
    mapping.assignments.push_back({.fileIndex = FileIndex{4},
                                   .offset = 250,
                                   .role = PackRole::subtitle,
                                   .isPreferred = true,
                                   .attachedTo = FileIndex{2}});
    // Files 5 to 7 must form no unit: file 5 is not preferred, file 6 is a subtitle attached to
    // it, and file 7 names an archive set that the mapping doesn't have.
    mapping.assignments.push_back({.fileIndex = FileIndex{5},
                                   .size = 10,
                                   .offset = 250,
                                   .role = PackRole::episode,
                                   .episodes = {{1, 2}},
                                   .isPreferred = false});
    mapping.assignments.push_back({.fileIndex = FileIndex{6},
                                   .offset = 260,
                                   .role = PackRole::subtitle,
                                   .isPreferred = true,
                                   .attachedTo = FileIndex{5}});
    mapping.assignments.push_back({.fileIndex = FileIndex{7},
                                   .size = 5,
                                   .offset = 260,
                                   .role = PackRole::archiveVolume,
                                   .episodes = {{1, 3}},
                                   .isPreferred = true,
                                   .archiveSetID = "unknown"});

    const PackStreamPlanner planner(mapping, 64, std::nullopt, appOptions());
    ASSERT_EQ(planner.units().size(), 1u);
    const StreamUnit& unit = planner.units()[0];
    // The empty volume stays in the file list but adds no segment; the other three join without a
    // gap into 100 + 100 + 50 = 250 bytes.
    EXPECT_EQ(unit.fileIndexes, (std::vector<FileIndex>{FileIndex{0}, FileIndex{1}, FileIndex{2}, FileIndex{3}}));
    EXPECT_EQ(unit.segments, (std::vector<StreamSegment>{{0, 0, 100}, {100, 100, 100}, {200, 200, 50}}));
    EXPECT_EQ(unit.length, 250);
    EXPECT_EQ(unit.sidecars, (std::vector<FileIndex>{FileIndex{4}}));

    const auto priorities = rawPriorities(planner.makePlan(EpisodeRef{1, 1}, StreamMode::streamFromStart()));
    // The sidecar shares the priority of the unit it belongs to, while the subtitle of the file
    // that isn't preferred is skipped.
    EXPECT_EQ(priorities.at(4), 7);
    EXPECT_EQ(priorities.at(6), 0);
    EXPECT_EQ(priorities.at(7), 0);
    // The last file ends at 260 + 5 = 265.
    EXPECT_EQ(planner.torrentSize(), 265);
}

// The current unit is pieces 0 to 99, the next 100 to 199, at 1 kMiB pieces.
StreamPlan twoUnitPlan(std::optional<StreamPlanOptions> options = std::nullopt) {
    PackMappingResult mapping;
    mapping.assignments = {
        {.fileIndex = FileIndex{0},
         .size = 100 * kMiB,
         .offset = 0,
         .role = PackRole::episode,
         .episodes = {{1, 1}},
         .isPreferred = true},
        {.fileIndex = FileIndex{1},
         .size = 100 * kMiB,
         .offset = 100 * kMiB,
         .role = PackRole::episode,
         .episodes = {{1, 2}},
         .isPreferred = true},
    };
    // The planner is gone once this returns, so the plan has to work without it.
    const PackStreamPlanner planner(mapping, kMiB, std::nullopt, options.value_or(appOptions()));
    return planner.makePlan(EpisodeRef{1, 1}, StreamMode::streamFromStart());
}

// The pieces from firstPiece through lastPiece, both included, each 100 ms after the one before.
// The 100 repeats pieceStepMs from appOptions, so the two must change together.
std::vector<PieceDeadline> run(std::int64_t firstPiece, std::int64_t lastPiece, std::int64_t firstDeadline) {
    std::vector<PieceDeadline> result;
    for (std::int64_t piece = firstPiece; piece <= lastPiece; ++piece) {
        result.push_back({PieceIndex{piece}, firstDeadline + 100 * (piece - firstPiece)});
    }
    return result;
}

// Keeps the parts in the given order, because the tests compare deadlines as sequences.
std::vector<PieceDeadline> concat(std::initializer_list<std::vector<PieceDeadline>> parts) {
    std::vector<PieceDeadline> all;
    for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

TEST(StreamPlanReplan, SchedulesHeadTailWindowAndNextUnit) {
    const StreamPlan plan = twoUnitPlan();
    EXPECT_EQ(plan.pieceCount(), 200);

    std::vector<PieceDeadline> window;
    // Head and tail take the first four steps, 200 to 500. The window starts again at piece 0, and
    // pieces 0 and 1 use up 600 and 700 without being listed twice, so piece 2 gets 200 + 100 * 6
    // = 800 and piece 31 gets 3700.
    for (std::int64_t k = 2; k <= 31; ++k) window.push_back({PieceIndex{k}, 200 + 100 * (4 + k)});
    EXPECT_EQ(plan.deadlines(),
              concat({run(0, 1, 200), run(98, 99, 400), window, run(100, 101, 3800), run(198, 199, 4000)}));
    // With the flag set and the playhead at 0, replan gives the plan's first schedule again.
    EXPECT_EQ(plan.replan(0, std::nullopt, true), plan.deadlines());

    // The playhead is in the middle of piece 50, so 32 MiB reach into piece 82 and the window
    // touches 33 pieces. The 49.5 MiB left are within the rollover distance, so the next unit's
    // head and tail follow at 3500 and 3700.
    EXPECT_EQ(plan.replan(50 * kMiB + kMiB / 2, std::nullopt, false),
              concat({run(50, 82, 200), run(100, 101, 3500), run(198, 199, 3700)}));
    // Only 10 MiB of the unit are left, so the other 22 MiB of the window go to the next unit,
    // pieces 100 to 121. These include its head, which isn't listed again, and its tail follows at
    // 3400.
    EXPECT_EQ(plan.replan(90 * kMiB, std::nullopt, false),
              concat({run(90, 99, 200), run(100, 121, 1200), run(198, 199, 3400)}));

    // Held pieces drop out but keep their place in the count: without piece 91 at 300, piece 92
    // still gets 400. That is why the expected list is built in full first and then thinned.
    const PieceAvailability have(200, std::vector<int>{91, 100});
    auto expected = concat({run(90, 99, 200), run(100, 121, 1200), run(198, 199, 3400)});
    std::erase_if(expected,
                  [](const PieceDeadline& d) { return d.piece == PieceIndex{91} || d.piece == PieceIndex{100}; });
    EXPECT_EQ(plan.replan(90 * kMiB, have, false), expected);
}

TEST(StreamPlanReplan, ClampsThePlayhead) {
    const StreamPlan plan = twoUnitPlan();
    // A playhead before the start counts as 0.
    EXPECT_EQ(plan.replan(-5, std::nullopt, false), plan.replan(0, std::nullopt, false));
    // Past the end: no window; the next unit's first 32 kMiB by distance, then its tail.
    EXPECT_EQ(plan.replan(500 * kMiB, std::nullopt, false), concat({run(100, 131, 200), run(198, 199, 3400)}));
}

TEST(StreamPlanReplan, HandlesEdgeShapes) {
    EXPECT_TRUE(PackStreamPlanner({}, kMiB, std::nullopt, appOptions())
                    .makePlan(std::nullopt, StreamMode::streamFromStart())
                    .deadlines()
                    .empty());
    PackMappingResult empty;
    // Unlike the empty mapping above, this one does have a unit, but with no bytes it covers no
    // pieces.
    empty.assignments = {
        {.fileIndex = FileIndex{0}, .size = 0, .role = PackRole::episode, .episodes = {{1, 1}}, .isPreferred = true}};
    EXPECT_TRUE(PackStreamPlanner(empty, kMiB, std::nullopt, appOptions())
                    .makePlan(std::nullopt, StreamMode::streamFromStart())
                    .deadlines()
                    .empty());

    // A unit of 3 kMiB: the tail's pieces the head already covered are skipped; no next unit.
    PackMappingResult small;
    small.assignments = {{.fileIndex = FileIndex{0},
                          .size = 3 * kMiB,
                          .role = PackRole::episode,
                          .episodes = {{1, 1}},
                          .isPreferred = true}};
    const auto smallPlan = PackStreamPlanner(small, kMiB, std::nullopt, appOptions())
                               .makePlan(std::nullopt, StreamMode::streamFromStart());
    // The head is pieces 0 and 1, the tail 1 and 2. Piece 1 keeps its head deadline and uses no
    // second step, so piece 2 gets 400 and not 500; the window then finds nothing new to add.
    EXPECT_EQ(smallPlan.deadlines(),
              (std::vector<PieceDeadline>{{PieceIndex{0}, 200}, {PieceIndex{1}, 300}, {PieceIndex{2}, 400}}));

    // Units meeting inside a piece: the shared piece is listed once, with its first deadline.
    PackMappingResult shared;
    shared.assignments = {
        {.fileIndex = FileIndex{0},
         .size = kMiB + kMiB / 2,
         .offset = 0,
         .role = PackRole::episode,
         .episodes = {{1, 1}},
         .isPreferred = true},
        {.fileIndex = FileIndex{1},
         .size = kMiB + kMiB / 2,
         .offset = kMiB + kMiB / 2,
         .role = PackRole::episode,
         .episodes = {{1, 2}},
         .isPreferred = true},
    };
    const auto sharedPlan = PackStreamPlanner(shared, kMiB, std::nullopt, appOptions())
                                .makePlan(std::nullopt, StreamMode::streamFromStart());
    // The first unit ends and the second begins at 1.5 MiB, inside piece 1. That piece keeps 300
    // from the first unit, and piece 2 takes the next step, 400.
    EXPECT_EQ(sharedPlan.replan(0, std::nullopt, false),
              (std::vector<PieceDeadline>{{PieceIndex{0}, 200}, {PieceIndex{1}, 300}, {PieceIndex{2}, 400}}));

    // Beyond the rollover distance nothing of the next unit is scheduled.
    auto options = appOptions();
    options.rolloverBytes = 10 * kMiB;
    // 100 MiB are left at the playhead, more than the 10 MiB of rollover. The flag is off too, so
    // only the window remains, without the current unit's tail.
    EXPECT_EQ(twoUnitPlan(options).replan(0, std::nullopt, false), run(0, 31, 200));

    // No window: the next unit's head follows on trailing deadlines once the rollover holds.
    options = appOptions();
    options.windowBytes = 0;
    // At 10 MiB the current unit has 90 MiB left, within the 128 MiB of rollover. It gets no
    // deadlines itself, so the next unit's head starts at the base of 200.
    EXPECT_EQ(twoUnitPlan(options).replan(10 * kMiB, std::nullopt, false),
              concat({run(100, 101, 200), run(198, 199, 400)}));
}

}  // namespace
}  // namespace pellora::core
