#include "engine/stream/TorrentDeadlineScheduler.hpp"

#include <algorithm>
#include <memory>
#include <optional>
#include <vector>

#include <gtest/gtest.h>
#include <asio/co_spawn.hpp>
#include <asio/io_context.hpp>

#include "support/FakeTorrentSession.hpp"
#include "support/RunToEnd.hpp"

namespace pellora::engine {
namespace {

using core::PieceDeadline;
using Batch = pellora::test::FakeTorrentSession::DeadlineBatch;
using Call = pellora::test::FakeTorrentSession::Call;

constexpr std::int64_t kSchedulerPiece = 1000;
const torrent::TorrentID kScheduledTorrent = torrent::TorrentID::from("0123456789abcdef0123456789abcdef01234567");

// 100 pieces of 1,000 bytes; a 10-piece window, 2-piece head and tail, 200 ms then 100 ms a piece:
// from playhead 0 the plan wants 12 pieces (0 to 9, 98 and 99).
core::StreamPlanOptions options() {
    return {.windowBytes = 10 * kSchedulerPiece,
            .baseDeadlineMs = 200,
            .pieceStepMs = 100,
            .headBytes = 2 * kSchedulerPiece,
            .tailBytes = 2 * kSchedulerPiece,
            .rolloverBytes = 0,
            .downloadWholeTorrent = false,
            .streamOnlyLookahead = 1};
}

// A plan playing one file of the torrent that starts at `offset` and runs to the torrent's end.
core::StreamPlan planOf(std::int64_t fileIndex, std::int64_t offset = 0,
                        const core::StreamPlanOptions& planOptions = options()) {
    constexpr std::int64_t size = 100 * kSchedulerPiece;
    const torrent::FileIndex file{fileIndex};
    core::StreamUnit unit{.refs = {core::EpisodeRef{1, 1}},
                          .fileIndexes = {file},
                          .sidecars = {},
                          .segments = {core::StreamSegment{0, offset, size - offset}},
                          .length = size - offset};
    return core::StreamPlan(core::StreamMode::streamFromStart(), {{file, core::FilePriority::top}}, kSchedulerPiece,
                            size, planOptions, unit, std::nullopt);
}

// What the scheduler should send for a plan's list: each piece once, earliest deadline first.
Batch sorted(std::vector<PieceDeadline> list) {
    std::stable_sort(list.begin(), list.end(), [](auto& a, auto& b) { return a.deadlineMs < b.deadlineMs; });
    Batch batch;
    for (const auto& entry : list) batch.emplace_back(entry.piece.value, entry.deadlineMs);
    return batch;
}

std::map<torrent::PieceIndex, std::int64_t> asMap(const std::vector<PieceDeadline>& list) {
    std::map<torrent::PieceIndex, std::int64_t> map;
    for (const auto& entry : list) map.emplace(entry.piece, entry.deadlineMs);
    return map;
}

// Deadlines by piece number, as the expectations write them.
std::map<torrent::PieceIndex, std::int64_t> deadlinesOf(
    std::initializer_list<std::pair<std::int64_t, std::int64_t>> entries) {
    std::map<torrent::PieceIndex, std::int64_t> map;
    for (const auto& [piece, deadline] : entries) map.emplace(torrent::PieceIndex{piece}, deadline);
    return map;
}

// A plan's list by piece number, in the order given.
std::vector<PieceDeadline> plannedOf(std::initializer_list<std::pair<std::int64_t, std::int64_t>> entries) {
    std::vector<PieceDeadline> list;
    for (const auto& [piece, deadline] : entries) list.push_back({torrent::PieceIndex{piece}, deadline});
    return list;
}

class TorrentDeadlineSchedulerTest : public ::testing::Test {
protected:
    std::shared_ptr<TorrentDeadlineScheduler> make(std::optional<std::int64_t> budget,
                                                   core::PieceAvailability have = core::PieceAvailability(100)) {
        return TorrentDeadlineScheduler::create(m_context.get_executor(), m_session, kScheduledTorrent, planOf(0), have,
                                                budget);
    }

    template <class T>
    T run(asio::awaitable<T> body) {
        return pellora::test::runToEnd(m_context, std::move(body));
    }
    // Starts `body` without waiting; the flag turns true when it has returned.
    std::shared_ptr<bool> spawn(asio::awaitable<void> body) {
        auto done = std::make_shared<bool>(false);
        asio::co_spawn(m_context, std::move(body), [done](std::exception_ptr) { *done = true; });
        pellora::test::drain(m_context);
        return done;
    }
    TorrentDeadlineScheduler::State stateOf(TorrentDeadlineScheduler& scheduler) { return run(scheduler.state()); }

    asio::io_context m_context;
    std::shared_ptr<pellora::test::FakeTorrentSession> m_session = pellora::test::FakeTorrentSession::create();
};

TEST(SelectDeadlines, KeepsTheEarliestDeadlineOfAPieceListedTwice) {
    const auto planned = plannedOf({{7, 500}, {3, 400}, {7, 300}});
    const auto selection = selectDeadlines(planned, std::nullopt, std::nullopt, kSchedulerPiece, options());
    EXPECT_EQ(selection, (DeadlineSelection{deadlinesOf({{3, 400}, {7, 300}}), false}));
}

TEST(SelectDeadlines, BudgetKeepsAtLeastFourPiecesEarliestFirst) {
    std::vector<PieceDeadline> planned;
    for (std::int64_t i = 0; i < 20; ++i) planned.push_back({torrent::PieceIndex{i}, 2000 - 100 * i});
    // 1 MiB of 4 MiB pieces still allows 4; 32 MiB of 2 MiB pieces allows 16.
    const auto four = selectDeadlines(planned, std::nullopt, 1048576, 4194304, options());
    EXPECT_TRUE(four.truncated);
    EXPECT_EQ(four.deadlines, deadlinesOf({{16, 400}, {17, 300}, {18, 200}, {19, 100}}));
    const auto sixteen = selectDeadlines(planned, std::nullopt, 33554432, 2097152, options());
    EXPECT_TRUE(sixteen.truncated);
    EXPECT_EQ(sixteen.deadlines.size(), 16u);
    EXPECT_FALSE(sixteen.deadlines.contains(torrent::PieceIndex{3}));
    EXPECT_EQ(selectDeadlines(planned, std::nullopt, std::nullopt, 1, options()).deadlines.size(), 20u);
    EXPECT_FALSE(selectDeadlines(planned, std::nullopt, 20 * kSchedulerPiece, kSchedulerPiece, options()).truncated);
}

TEST(SelectDeadlines, ContainerPiecesFollowTheWindowAndAreCutFirst) {
    // Head 10, 11 and tail 98, 99 before a window of 20, 21.
    const auto planned = plannedOf({{10, 200}, {11, 300}, {98, 400}, {99, 500}, {20, 600}, {21, 700}});
    const auto window = plannedOf({{20, 600}, {21, 700}});
    const auto all = selectDeadlines(planned, window, 100 * kSchedulerPiece, kSchedulerPiece, options());
    EXPECT_EQ(all.deadlines, deadlinesOf({{20, 600}, {21, 700}, {10, 800}, {11, 900}, {98, 1000}, {99, 1100}}));
    const auto cut = selectDeadlines(planned, window, 4 * kSchedulerPiece, kSchedulerPiece, options());
    EXPECT_TRUE(cut.truncated);
    EXPECT_EQ(cut.deadlines, deadlinesOf({{20, 600}, {21, 700}, {10, 800}, {11, 900}}));
    // An empty window puts them after the base deadline.
    const auto empty =
        selectDeadlines(planned, std::vector<PieceDeadline>{}, 100 * kSchedulerPiece, kSchedulerPiece, options());
    EXPECT_EQ(empty.deadlines.at(torrent::PieceIndex{10}), 300);
    EXPECT_EQ(empty.deadlines.at(torrent::PieceIndex{21}), 800);
}

TEST_F(TorrentDeadlineSchedulerTest, SendsEveryPlannedDeadlineOnceWithoutABudget) {
    auto scheduler = make(std::nullopt);
    EXPECT_TRUE(m_session->deadlineBatches().empty());
    run(scheduler->start(0));
    const auto planned = planOf(0).replan(0, core::PieceAvailability(100), true);
    ASSERT_EQ(m_session->deadlineBatches().size(), 1u);
    EXPECT_EQ(m_session->deadlineBatches()[0], sorted(planned));
    auto state = stateOf(*scheduler);
    EXPECT_EQ(state.appliedDeadlines, asMap(planned));
    EXPECT_EQ(state.deadlineSetCount, static_cast<std::int64_t>(planned.size()));
    EXPECT_EQ(state.replanCount, 1);

    // The same playhead again: both calls are made, with nothing in them.
    run(scheduler->movePlayhead(0));
    ASSERT_EQ(m_session->deadlineBatches().size(), 2u);
    EXPECT_TRUE(m_session->deadlineBatches()[1].empty());
    EXPECT_EQ(m_session->clearBatches(), (std::vector<std::vector<std::int64_t>>{{}, {}}));
    state = stateOf(*scheduler);
    EXPECT_EQ(state.replanCount, 2);
    EXPECT_EQ(state.deadlineSetCount, static_cast<std::int64_t>(planned.size()));
}

TEST_F(TorrentDeadlineSchedulerTest, CoalescesRequestsMadeWhileAnApplicationRuns) {
    auto scheduler = make(std::nullopt);
    m_session->hold(Call::deadlines);
    auto started = spawn(scheduler->start(0));
    ASSERT_EQ(m_session->heldCalls(Call::deadlines), 1u);
    std::vector<std::shared_ptr<bool>> moves;
    for (const std::int64_t offset : {10000, 20000, 30000}) moves.push_back(spawn(scheduler->movePlayhead(offset)));
    EXPECT_FALSE(*started);
    for (const auto& done : moves) EXPECT_FALSE(*done);
    EXPECT_EQ(stateOf(*scheduler).replanCount, 1);

    m_session->release(Call::deadlines);
    pellora::test::drain(m_context);
    EXPECT_TRUE(*started);
    for (const auto& done : moves) EXPECT_TRUE(*done);
    const auto state = stateOf(*scheduler);
    EXPECT_EQ(state.replanCount, 2);
    EXPECT_EQ(state.playhead, 30000);
    EXPECT_EQ(state.appliedDeadlines, asMap(planOf(0).replan(30000, core::PieceAvailability(100), true)));
    EXPECT_EQ(m_session->deadlineBatches().size(), 2u);
}

TEST_F(TorrentDeadlineSchedulerTest, FinishedPieceLeavesWithoutAClearCall) {
    auto scheduler = make(std::nullopt);
    run(scheduler->start(0));
    const auto before = stateOf(*scheduler);
    const torrent::PieceIndex piece = before.appliedDeadlines.begin()->first;
    run(scheduler->markHave(piece));
    const auto after = stateOf(*scheduler);
    EXPECT_FALSE(after.appliedDeadlines.contains(piece));
    EXPECT_EQ(after.appliedDeadlines.size() + 1, before.appliedDeadlines.size());
    EXPECT_EQ(after.deadlineClearCount, 0);
    EXPECT_EQ(after.replanCount, 1);  // no budget: a finished piece asks for nothing
    EXPECT_EQ(m_session->clearBatches().size(), 1u);

    // The next application neither sets nor clears it.
    run(scheduler->movePlayhead(0));
    const Batch sent = m_session->deadlineBatches().back();
    for (const auto& [resent, deadline] : sent) EXPECT_NE(resent, piece.value);
    EXPECT_TRUE(m_session->clearBatches().back().empty());
}

TEST_F(TorrentDeadlineSchedulerTest, RefillsACutListOnceHalfOfItHasArrived) {
    // A budget of 8 pieces for the 12 planned.
    auto scheduler = make(8 * kSchedulerPiece);
    run(scheduler->start(0));
    auto state = stateOf(*scheduler);
    ASSERT_EQ(state.appliedDeadlines.size(), 8u);
    std::vector<torrent::PieceIndex> pieces;
    for (const auto& [piece, deadline] : state.appliedDeadlines) pieces.push_back(piece);

    for (int i = 0; i < 3; ++i) run(scheduler->markHave(pieces[i]));
    EXPECT_EQ(stateOf(*scheduler).replanCount, 1);  // 5 still outstanding
    run(scheduler->markHave(pieces[3]));
    state = stateOf(*scheduler);
    EXPECT_EQ(state.replanCount, 2);
    core::PieceAvailability have(100);
    for (int i = 0; i < 4; ++i) have.insert(pieces[i]);
    EXPECT_EQ(state.appliedDeadlines, asMap(planOf(0).replan(0, have, true)));
    EXPECT_EQ(state.appliedDeadlines.size(), 8u);
}

TEST_F(TorrentDeadlineSchedulerTest, AsksForTheWholeHeadAndTailAtOnceWhateverTheBudget) {
    // Head and tail of 4 pieces each under a budget that allows 4: all 8 go out in the first step.
    core::StreamPlanOptions large = options();
    large.headBytes = 4 * kSchedulerPiece;
    large.tailBytes = 4 * kSchedulerPiece;
    auto scheduler = TorrentDeadlineScheduler::create(m_context.get_executor(), m_session, kScheduledTorrent,
                                                      planOf(0, 0, large), core::PieceAvailability(100), 1);
    run(scheduler->start(0));
    EXPECT_EQ(stateOf(*scheduler).appliedDeadlines,
              deadlinesOf({{0, 200}, {1, 300}, {2, 400}, {3, 500}, {96, 600}, {97, 700}, {98, 800}, {99, 900}}));

    // Half of them in, the next step refills the list, still with every missing head and tail piece.
    for (const std::int64_t piece : {0, 1, 2, 96}) run(scheduler->markHave(torrent::PieceIndex{piece}));
    auto state = stateOf(*scheduler);
    EXPECT_EQ(state.replanCount, 2);
    for (const std::int64_t piece : {3, 97, 98, 99})
        EXPECT_TRUE(state.appliedDeadlines.contains(torrent::PieceIndex{piece}));

    // Past the head, the window comes first and the budget's 4 pieces hold again.
    run(scheduler->movePlayhead(10 * kSchedulerPiece));
    state = stateOf(*scheduler);
    EXPECT_EQ(state.appliedDeadlines, deadlinesOf({{10, 200}, {11, 300}, {12, 400}, {13, 500}}));
}

TEST_F(TorrentDeadlineSchedulerTest, BudgetChangesApplyOnlyWhenTheyWidenACutList) {
    auto scheduler = make(8 * kSchedulerPiece);
    run(scheduler->start(0));
    run(scheduler->setBudget(8 * kSchedulerPiece));
    run(scheduler->setBudget(6 * kSchedulerPiece));
    EXPECT_EQ(stateOf(*scheduler).replanCount, 1);
    run(scheduler->setBudget(20 * kSchedulerPiece));
    auto state = stateOf(*scheduler);
    EXPECT_EQ(state.replanCount, 2);
    EXPECT_EQ(state.appliedDeadlines.size(), 12u);
    // No longer cut: widening again asks for nothing.
    run(scheduler->setBudget(40 * kSchedulerPiece));
    EXPECT_EQ(stateOf(*scheduler).replanCount, 2);

    auto unlimited = make(std::nullopt);
    run(unlimited->start(0));
    run(unlimited->setBudget(4 * kSchedulerPiece));
    EXPECT_EQ(stateOf(*unlimited).replanCount, 1);  // takes effect at the next request
    run(unlimited->movePlayhead(0));
    EXPECT_EQ(stateOf(*unlimited).appliedDeadlines.size(), 4u);
    run(unlimited->setBudget(std::nullopt));  // lifting the budget of a cut list applies at once
    state = stateOf(*unlimited);
    EXPECT_EQ(state.replanCount, 3);
    EXPECT_EQ(state.appliedDeadlines.size(), 12u);
}

TEST_F(TorrentDeadlineSchedulerTest, FollowsOnlyThePlayheadOfTheCurrentFile) {
    auto scheduler = make(std::nullopt);
    run(scheduler->start(0));
    run(scheduler->playheadMoved(torrent::FileIndex{1}, 50000));
    auto state = stateOf(*scheduler);
    EXPECT_EQ(state.playhead, 0);
    EXPECT_EQ(state.replanCount, 1);
    EXPECT_EQ(m_session->deadlineBatches().size(), 1u);

    run(scheduler->playheadMoved(torrent::FileIndex{0}, 50000));
    state = stateOf(*scheduler);
    EXPECT_EQ(state.playhead, 50000);
    EXPECT_EQ(state.appliedDeadlines, asMap(planOf(0).replan(50000, core::PieceAvailability(100), true)));
    // Pieces of the old window are cleared; the head and tail keep their deadlines.
    EXPECT_EQ(m_session->clearBatches().back(), (std::vector<std::int64_t>{2, 3, 4, 5, 6, 7, 8, 9}));

    run(scheduler->movePlayhead(-5));
    EXPECT_EQ(stateOf(*scheduler).playhead, 0);
}

TEST_F(TorrentDeadlineSchedulerTest, ClearAllForgetsWhatWasSent) {
    auto scheduler = make(std::nullopt);
    run(scheduler->start(0));
    const auto first = m_session->deadlineBatches()[0];
    run(scheduler->clearAll());
    EXPECT_EQ(m_session->clearAllCount(), 1);
    EXPECT_TRUE(stateOf(*scheduler).appliedDeadlines.empty());
    run(scheduler->movePlayhead(0));
    EXPECT_EQ(m_session->deadlineBatches().back(), first);
    EXPECT_EQ(stateOf(*scheduler).deadlineSetCount, 2 * static_cast<std::int64_t>(first.size()));
}

TEST_F(TorrentDeadlineSchedulerTest, NewPlanClearsWhatItNoLongerWants) {
    auto scheduler = make(std::nullopt);
    run(scheduler->start(0));
    const auto old = stateOf(*scheduler).appliedDeadlines;
    // The next file starts at byte 50,000 (piece 50); its head and window share no piece with the old plan.
    run(scheduler->setPlan(planOf(1, 50 * kSchedulerPiece), 0));
    const auto state = stateOf(*scheduler);
    const auto wanted = asMap(planOf(1, 50 * kSchedulerPiece).replan(0, core::PieceAvailability(100), true));
    EXPECT_EQ(state.appliedDeadlines, wanted);
    std::vector<std::int64_t> dropped;
    for (const auto& [piece, deadline] : old) {
        if (!wanted.contains(piece)) dropped.push_back(piece.value);
    }
    EXPECT_EQ(m_session->clearBatches().back(), dropped);
    EXPECT_EQ(state.deadlineClearCount, static_cast<std::int64_t>(dropped.size()));
    EXPECT_TRUE(std::find(dropped.begin(), dropped.end(), 98) == dropped.end());  // the shared tail stays
}

TEST_F(TorrentDeadlineSchedulerTest, AStartThatAsksForTheTailFirstLeavesTheHeadToTheLibraryUntilItEnds) {
    using StartOrder = TorrentDeadlineScheduler::StartOrder;
    auto scheduler =
        TorrentDeadlineScheduler::create(m_context.get_executor(), m_session, kScheduledTorrent, planOf(0),
                                         core::PieceAvailability(100), 4 * kSchedulerPiece, StartOrder::tailFirst);
    // The tail alone, with the deadlines the plan gives it, sent in one batch.
    run(scheduler->start(0));
    EXPECT_EQ(stateOf(*scheduler).appliedDeadlines, deadlinesOf({{98, 400}, {99, 500}}));
    EXPECT_EQ(m_session->deadlineBatches().back(), (Batch{{98, 400}, {99, 500}}));

    // A reader past the head before the start ends: the window ahead of it within the budget, and
    // the tail still missing.
    run(scheduler->movePlayhead(50 * kSchedulerPiece));
    EXPECT_EQ(stateOf(*scheduler).appliedDeadlines,
              deadlinesOf({{50, 200}, {51, 300}, {52, 400}, {53, 500}, {98, 400}, {99, 500}}));
    run(scheduler->movePlayhead(0));
    std::vector<torrent::PieceIndex> tail{torrent::PieceIndex{98}, torrent::PieceIndex{99}};
    run(scheduler->markHave(std::move(tail)));
    EXPECT_TRUE(stateOf(*scheduler).appliedDeadlines.empty());

    // Started: the plan's deadlines as they stand, as a scheduler of the plan's order sends them.
    run(scheduler->endStart());
    core::PieceAvailability have(100);
    have.insert(torrent::PieceIndex{98});
    have.insert(torrent::PieceIndex{99});
    auto planOrder = TorrentDeadlineScheduler::create(m_context.get_executor(), m_session, kScheduledTorrent, planOf(0),
                                                      have, 4 * kSchedulerPiece, StartOrder::plan);
    run(planOrder->start(0));
    auto state = stateOf(*scheduler);
    EXPECT_EQ(state.appliedDeadlines, stateOf(*planOrder).appliedDeadlines);
    EXPECT_TRUE(state.appliedDeadlines.contains(torrent::PieceIndex{0}));
    EXPECT_EQ(state.replanCount, 4);
    run(scheduler->endStart());
    EXPECT_EQ(stateOf(*scheduler).replanCount, 4);

    // A new plan starts again; its tail is in, so the library has the head to itself.
    run(scheduler->setPlan(planOf(1, 50 * kSchedulerPiece), 0));
    EXPECT_TRUE(stateOf(*scheduler).appliedDeadlines.empty());
}

TEST_F(TorrentDeadlineSchedulerTest, AStartThatAsksForTheTailFirstAsksForTheEndBeforeTheRestOfTheTail) {
    core::StreamPlanOptions longTail = options();
    longTail.tailBytes = 5 * kSchedulerPiece;
    core::PieceAvailability have(100);
    have.insert(torrent::PieceIndex{98});
    // The end is the last 2.5 pieces: 97 to 99, of which 98 is in.
    auto scheduler = TorrentDeadlineScheduler::create(
        m_context.get_executor(), m_session, kScheduledTorrent, planOf(0, 0, longTail), have, 4 * kSchedulerPiece,
        TorrentDeadlineScheduler::StartOrder::tailFirst, 5 * kSchedulerPiece / 2);
    // The plan: the head 0 and 1 at 200 and 300, the missing tail 95, 96, 97 and 99 at 400 to 700.
    run(scheduler->start(0));
    EXPECT_EQ(stateOf(*scheduler).appliedDeadlines, deadlinesOf({{97, 600}, {99, 700}}));

    // Once one piece of the end is left to come, the rest of the tail goes out beside it, as the
    // plan has it now, and the end's last piece asks for nothing more.
    run(scheduler->markHave(torrent::PieceIndex{99}));
    auto state = stateOf(*scheduler);
    EXPECT_EQ(state.replanCount, 2);
    EXPECT_EQ(state.appliedDeadlines, deadlinesOf({{95, 400}, {96, 500}, {97, 600}}));
    EXPECT_EQ(m_session->deadlineBatches().back(), (Batch{{95, 400}, {96, 500}}));
    run(scheduler->markHave(torrent::PieceIndex{97}));
    EXPECT_EQ(stateOf(*scheduler).replanCount, 2);

    // A reader at the end meanwhile keeps the earliest deadline of a piece both ask for; once the
    // tail is in, pieces arriving ask for nothing more.
    run(scheduler->movePlayhead(95 * kSchedulerPiece));
    EXPECT_EQ(stateOf(*scheduler).appliedDeadlines, deadlinesOf({{95, 200}, {96, 300}}));
    std::vector<torrent::PieceIndex> rest{torrent::PieceIndex{95}, torrent::PieceIndex{96}};
    run(scheduler->markHave(std::move(rest)));
    EXPECT_EQ(stateOf(*scheduler).replanCount, 3);
}

TEST_F(TorrentDeadlineSchedulerTest, AStartWhoseEndIsOnePieceAsksForTheRestOfTheTailOnceItIsIn) {
    core::StreamPlanOptions longTail = options();
    longTail.tailBytes = 3 * kSchedulerPiece;
    auto scheduler = TorrentDeadlineScheduler::create(
        m_context.get_executor(), m_session, kScheduledTorrent, planOf(0, 0, longTail), core::PieceAvailability(100),
        4 * kSchedulerPiece, TorrentDeadlineScheduler::StartOrder::tailFirst, kSchedulerPiece);
    // The plan: the head 0 and 1 at 200 and 300, the tail 97 to 99 at 400 to 600.
    run(scheduler->start(0));
    EXPECT_EQ(stateOf(*scheduler).appliedDeadlines, deadlinesOf({{99, 600}}));
    run(scheduler->markHave(torrent::PieceIndex{99}));
    EXPECT_EQ(stateOf(*scheduler).appliedDeadlines, deadlinesOf({{97, 400}, {98, 500}}));
}

TEST_F(TorrentDeadlineSchedulerTest, DropsSessionFailuresAndDoesNotRetry) {
    m_session->failDeadlineCalls(true);
    auto scheduler = make(std::nullopt);
    run(scheduler->start(0));
    EXPECT_FALSE(stateOf(*scheduler).appliedDeadlines.empty());
    run(scheduler->movePlayhead(0));
    EXPECT_TRUE(m_session->deadlineBatches().back().empty());
    run(scheduler->clearAll());
    EXPECT_EQ(m_session->clearAllCount(), 1);
}

}  // namespace
}  // namespace pellora::engine
