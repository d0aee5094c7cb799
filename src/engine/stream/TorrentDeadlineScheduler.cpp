/*
 * Turns the stream plan and the playhead into piece deadlines and hands the torrent session the
 * differences from what was applied last. Public methods hop onto the strand, update the plan,
 * playhead, budget or present pieces and, when the change matters, call `requestApplication`,
 * whose single loop runs `applyOnce` until no new request is pending. `applyOnce` replans, cuts
 * the list to the byte budget with `selectDeadlines`, lets `startSelection` replace it during a
 * tail-first start, and compares the result with `m_appliedDeadlines`. Construction sends nothing;
 * deadlines go out with the first application, normally through `start`.
 */
#include "engine/stream/TorrentDeadlineScheduler.hpp"

#include <algorithm>
#include <chrono>
#include <unordered_set>
#include <utility>

#include "base/async/Cancellation.hpp"
#include "torrent/TorrentSession.hpp"

namespace pellora::engine {
namespace {

using core::PieceDeadline;

// Stable, so pieces with equal deadlines keep their plan order, which also decides which of them
// survive a cut to the budget.
void sortByDeadline(std::vector<PieceDeadline>& list) {
    std::stable_sort(list.begin(), list.end(),
                     [](const PieceDeadline& a, const PieceDeadline& b) { return a.deadlineMs < b.deadlineMs; });
}

// Whole pieces that fit the budget, but at least four, so large pieces or a small budget still
// leave several requests open. With 4 MiB pieces, 64 MiB gives 16, while 10 MiB would give 2 and
// is raised to 4. A piece length below 1 counts as 1 to avoid dividing by zero.
std::int64_t pieceLimit(std::optional<std::int64_t> budgetBytes, std::int64_t pieceLength) {
    return std::max<std::int64_t>(4, budgetBytes.value_or(0) / std::max<std::int64_t>(1, pieceLength));
}

// The window first, then the container pieces it lacks, earliest first, one piece step apart
// after the window's latest deadline.
std::vector<PieceDeadline> containerBehindWindow(const std::vector<PieceDeadline>& planned,
                                                 const std::vector<PieceDeadline>& window,
                                                 const core::StreamPlanOptions& options) {
    // A piece in both lists keeps its window deadline; only pieces outside the window are moved
    // behind it.
    std::unordered_set<torrent::PieceIndex> inWindow;
    inWindow.reserve(window.size());
    for (const PieceDeadline& entry : window) inWindow.insert(entry.piece);
    std::vector<PieceDeadline> extra;
    for (const PieceDeadline& entry : planned) {
        if (!inWindow.contains(entry.piece)) extra.push_back(entry);
    }
    sortByDeadline(extra);
    // With an empty window the container pieces follow the base deadline instead. For example, a
    // window ending at 3000 ms and a step of 100 ms put them at 3100, 3200 and so on, whatever
    // deadlines they were planned with.
    std::int64_t base = options.baseDeadlineMs;
    if (!window.empty()) {
        base = std::max_element(window.begin(), window.end(), [](const PieceDeadline& a, const PieceDeadline& b) {
                   return a.deadlineMs < b.deadlineMs;
               })->deadlineMs;
    }
    std::vector<PieceDeadline> list = window;
    list.reserve(window.size() + extra.size());
    for (std::size_t i = 0; i < extra.size(); ++i) {
        list.push_back({extra[i].piece, base + options.pieceStepMs * static_cast<std::int64_t>(i + 1)});
    }
    return list;
}

// How many of the head and tail range's pieces the planned list holds: they come first, one piece
// step apart from the base deadline, and every window piece after them is at least one step later.
std::size_t containerCount(const std::vector<PieceDeadline>& planned, const core::StreamPlanOptions& options) {
    // Counts the leading run of exact steps. With base 500 and step 100, deadlines of 500, 600,
    // 700 and 1700 give 3, because the fourth entry would have to be 800.
    std::size_t count = 0;
    while (count < planned.size() &&
           planned[count].deadlineMs == options.baseDeadlineMs + options.pieceStepMs * static_cast<std::int64_t>(count))
        ++count;
    return count;
}

// The missing pieces of the current unit's last `bytes`, from its segments, in piece order.
std::vector<torrent::PieceIndex> missingAtEnd(const core::StreamPlan& plan, const core::PieceAvailability& have,
                                              std::int64_t bytes) {
    std::vector<torrent::PieceIndex> pieces;
    const auto& unit = plan.current();
    if (!unit || unit->length <= 0 || plan.pieceLength() <= 0 || bytes <= 0) return pieces;
    // A unit shorter than `bytes` is taken from its start.
    const std::int64_t from = std::max<std::int64_t>(0, unit->length - bytes);
    for (const core::StreamSegment& segment : unit->segments) {
        const std::int64_t lo = std::max(from, segment.logicalStart);
        const std::int64_t hi = std::min(unit->length, segment.logicalStart + segment.length);
        if (lo >= hi) continue;
        // Unit offsets become torrent offsets before the division, since pieces are counted across
        // the whole torrent. With 100-byte pieces, a 1000-byte unit stored at torrent offset 50
        // and 150 bytes wanted, the range 850 to 1000 maps to torrent bytes 900 to 1049, so pieces
        // 9 and 10. `hi` is exclusive, hence the `- 1`.
        const std::int64_t first = (lo - segment.logicalStart + segment.torrentOffset) / plan.pieceLength();
        const std::int64_t last = (hi - 1 - segment.logicalStart + segment.torrentOffset) / plan.pieceLength();
        for (std::int64_t piece = first; piece <= last && piece < plan.pieceCount(); ++piece) {
            const torrent::PieceIndex index{piece};
            // Two segments can meet inside one piece, so a piece already listed is skipped.
            if (!have.contains(index) && std::find(pieces.begin(), pieces.end(), index) == pieces.end())
                pieces.push_back(index);
        }
    }
    return pieces;
}

}  // namespace

// Without a budget the whole plan is kept and `window` is ignored. With both, the window goes
// ahead of the container pieces, so a cut drops container pieces first. `keepAtLeast` raises the
// limit but never lowers it: a budget worth 8 pieces with 12 to keep gives 12.
DeadlineSelection selectDeadlines(const std::vector<PieceDeadline>& planned,
                                  const std::optional<std::vector<PieceDeadline>>& window,
                                  std::optional<std::int64_t> budgetBytes, std::int64_t pieceLength,
                                  const core::StreamPlanOptions& options, std::size_t keepAtLeast) {
    DeadlineSelection selection;
    std::vector<PieceDeadline> list;
    if (budgetBytes && window) {
        list = containerBehindWindow(planned, *window, options);
    } else {
        list = planned;
    }
    if (budgetBytes) {
        const auto limit = std::max(static_cast<std::size_t>(pieceLimit(budgetBytes, pieceLength)), keepAtLeast);
        // Recorded even when nothing is cut; `markHaveOnStrand` uses it only after a truncation.
        selection.limit = limit;
        if (list.size() > limit) {
            selection.truncated = true;
            // Sorting comes before the resize so that the latest deadlines are the ones dropped.
            sortByDeadline(list);
            list.resize(limit);
        }
    }
    for (const PieceDeadline& entry : list) {
        const auto [slot, added] = selection.deadlines.emplace(entry.piece, entry.deadlineMs);
        // A piece planned twice keeps its earlier deadline.
        if (!added) slot->second = std::min(slot->second, entry.deadlineMs);
    }
    return selection;
}

// Shared ownership is required: `requestApplication` passes `shared_from_this()` to the loop.
std::shared_ptr<TorrentDeadlineScheduler> TorrentDeadlineScheduler::create(
    const asio::any_io_executor& executor, std::shared_ptr<torrent::TorrentSession> session, torrent::TorrentID torrent,
    core::StreamPlan plan, core::PieceAvailability have, std::optional<std::int64_t> deadlineBudgetBytes,
    StartOrder startOrder, std::int64_t endFirstBytes) {
    return std::shared_ptr<TorrentDeadlineScheduler>(
        new TorrentDeadlineScheduler(executor, std::move(session), std::move(torrent), std::move(plan), std::move(have),
                                     deadlineBudgetBytes, startOrder, endFirstBytes));
}

TorrentDeadlineScheduler::TorrentDeadlineScheduler(const asio::any_io_executor& executor,
                                                   std::shared_ptr<torrent::TorrentSession> session,
                                                   torrent::TorrentID torrent, core::StreamPlan plan,
                                                   core::PieceAvailability have,
                                                   std::optional<std::int64_t> budgetBytes, StartOrder startOrder,
                                                   std::int64_t endFirstBytes)
    : Service(executor),
      m_session(std::move(session)),
      m_torrent(std::move(torrent)),
      m_plan(std::move(plan)),
      m_have(std::move(have)),
      m_budgetBytes(budgetBytes),
      m_startOrder(startOrder),
      m_endFirstBytes(endFirstBytes) {}

asio::awaitable<void> TorrentDeadlineScheduler::start(std::int64_t playhead) {
    return runOnStrand(startOnStrand(playhead));
}

asio::awaitable<void> TorrentDeadlineScheduler::setPlan(core::StreamPlan plan, std::int64_t playhead) {
    return runOnStrand(setPlanOnStrand(std::move(plan), playhead));
}

asio::awaitable<void> TorrentDeadlineScheduler::markHave(torrent::PieceIndex piece) {
    std::vector<torrent::PieceIndex> pieces{piece};
    return runOnStrand(markHaveOnStrand(std::move(pieces)));
}

asio::awaitable<void> TorrentDeadlineScheduler::markHave(std::vector<torrent::PieceIndex> pieces) {
    return runOnStrand(markHaveOnStrand(std::move(pieces)));
}

asio::awaitable<void> TorrentDeadlineScheduler::setBudget(std::optional<std::int64_t> bytes) {
    return runOnStrand(setBudgetOnStrand(bytes));
}

asio::awaitable<void> TorrentDeadlineScheduler::movePlayhead(std::int64_t offset) {
    return runOnStrand(movePlayheadOnStrand(offset));
}

asio::awaitable<void> TorrentDeadlineScheduler::endStart() { return runOnStrand(endStartOnStrand()); }

asio::awaitable<void> TorrentDeadlineScheduler::playheadMoved(torrent::FileIndex file, std::int64_t offset) {
    return runOnStrand(playheadMovedOnStrand(file, offset));
}

asio::awaitable<void> TorrentDeadlineScheduler::clearAll() { return runOnStrand(clearAllOnStrand()); }

asio::awaitable<TorrentDeadlineScheduler::State> TorrentDeadlineScheduler::state() {
    return runOnStrand(stateOnStrand());
}

asio::awaitable<void> TorrentDeadlineScheduler::startOnStrand(std::int64_t playhead) {
    m_playhead = playhead;
    co_await requestApplication();
}

// The pieces present and the applied deadlines are kept, so the next application clears whatever
// the old plan asked for and the new one does not. Setting `m_starting` gives the new plan its own
// start phase.
asio::awaitable<void> TorrentDeadlineScheduler::setPlanOnStrand(core::StreamPlan plan, std::int64_t playhead) {
    m_plan = std::move(plan);
    m_playhead = playhead;
    m_starting = true;
    co_await requestApplication();
}

// A whole batch leads to at most one request. Arrived pieces leave the applied map, which makes
// its size the number of pieces still awaited.
asio::awaitable<void> TorrentDeadlineScheduler::markHaveOnStrand(std::vector<torrent::PieceIndex> pieces) {
    for (const torrent::PieceIndex piece : pieces) {
        m_have.insert(piece);
        m_appliedDeadlines.erase(piece);
    }
    // After a cut, later pieces are waiting for room. Refilling at half the limit, for instance at
    // 8 left of 16, avoids a replan for every piece while requests are still outstanding.
    const bool refill = m_truncated && m_appliedDeadlines.size() <= m_appliedLimit / 2;
    // The last application held part of the tail back and the pieces just received have lifted
    // that condition.
    const bool restOfTail = m_tailHeldBack && m_starting && !holdsRestOfTail();
    if (refill || restOfTail) co_await requestApplication();
}

// The first budget is only stored and takes effect at the next application. Later, a larger
// budget, or none at all, is applied at once if the last list was cut; a smaller one waits for the
// next application.
asio::awaitable<void> TorrentDeadlineScheduler::setBudgetOnStrand(std::optional<std::int64_t> bytes) {
    if (!m_budgetBytes) {
        m_budgetBytes = bytes;
        co_return;
    }
    if (bytes == m_budgetBytes) co_return;
    const bool widened = !bytes || *bytes > *m_budgetBytes;
    m_budgetBytes = bytes;
    if (widened && m_truncated) co_await requestApplication();
}

// Ends the start phase once; repeated calls return early. Only the tail-first order selects
// differently while starting, so only it needs a new application, and not before a first one has
// run.
asio::awaitable<void> TorrentDeadlineScheduler::endStartOnStrand() {
    if (!m_starting) co_return;
    m_starting = false;
    if (m_startOrder == StartOrder::tailFirst && m_replanCount > 0) co_await requestApplication();
}

asio::awaitable<void> TorrentDeadlineScheduler::movePlayheadOnStrand(std::int64_t offset) {
    m_playhead = std::max<std::int64_t>(0, offset);
    co_await requestApplication();
}

// Ignores offsets for files outside the current unit, such as a late report after the plan moved
// on, since they would misplace the playhead.
asio::awaitable<void> TorrentDeadlineScheduler::playheadMovedOnStrand(torrent::FileIndex file, std::int64_t offset) {
    const std::vector<torrent::FileIndex> files = m_plan.currentFiles();
    if (std::find(files.begin(), files.end(), file) == files.end()) co_return;
    co_await movePlayheadOnStrand(offset);
}

asio::awaitable<void> TorrentDeadlineScheduler::clearAllOnStrand() {
    // Emptied before the session call, so the next application treats each selected piece as new
    // and sets it again.
    m_appliedDeadlines.clear();
    try {
        asio::awaitable<void> clearing = m_session->clearAllPieceDeadlines(m_torrent);
        co_await std::move(clearing);
    } catch (...) {
        // Cancellation must reach the caller; other failures end here.
        if (base::isCancellation(std::current_exception())) throw;
    }
}

asio::awaitable<TorrentDeadlineScheduler::State> TorrentDeadlineScheduler::stateOnStrand() {
    // The set and clear counters count pieces, not calls to the session.
    co_return State{m_playhead, m_appliedDeadlines, m_deadlineSetCount, m_deadlineClearCount, m_replanCount};
}

// At most one loop runs; a request while it runs marks it dirty, so one more application covers
// every change made meanwhile. The loop is a task of its own, so a caller that stops waiting
// never leaves it half done.
asio::awaitable<void> TorrentDeadlineScheduler::requestApplication() {
    if (m_applying) {
        m_dirty = true;
    } else {
        m_applying = true;
        m_dirty = false;
        m_loop = base::spawnTask(strand(), applyUntilClean(shared_from_this()));
    }
    // A copy, because once this loop ends another request may replace `m_loop` before this caller
    // resumes.
    const base::Task<void> loop = m_loop;
    co_await loop.join();
}

// Holding `self` by value keeps the scheduler alive until the loop ends.
asio::awaitable<void> TorrentDeadlineScheduler::applyUntilClean(std::shared_ptr<TorrentDeadlineScheduler> self) {
    try {
        do {
            // Cleared before applying, so a request made while `applyOnce` is suspended sets it
            // again and causes another round.
            self->m_dirty = false;
            co_await self->applyOnce();
        } while (self->m_dirty);
    } catch (...) {
        // Left set, this flag would make later requests mark the state dirty and join a finished
        // loop, and nothing would be applied again.
        self->m_applying = false;
        throw;
    }
    self->m_applying = false;
}

// The part of the tail fetched first, never longer than the tail itself.
std::vector<torrent::PieceIndex> TorrentDeadlineScheduler::missingEnd() const {
    return missingAtEnd(m_plan, m_have, std::min(m_endFirstBytes, m_plan.options().tailBytes));
}

// The rest goes out while the end's last piece is still coming. While pieces have deadlines,
// libtorrent asks a peer for more only among them, as blocks arrive, and otherwise at its next tick
// (a tenth of a second while streaming, half a second before): set once the whole end was in, the
// rest's deadlines found a single peer's connection idle and waited for that tick.
bool TorrentDeadlineScheduler::holdsRestOfTail() const {
    const std::int64_t endBytes = std::min(m_endFirstBytes, m_plan.options().tailBytes);
    const std::size_t missing = missingEnd().size();
    if (missing == 0) return false;
    // Equal counts mean that nothing is missing outside the end, so there is nothing to hold back.
    if (missing == missingAtEnd(m_plan, m_have, m_plan.options().tailBytes).size()) return false;
    // An end of three pieces holds the rest back while three or two are missing and releases it at
    // one. An end that is a single piece in total holds it until that piece arrives; the empty
    // availability counts the end's pieces as if none were present.
    return missing > 1 || missingAtEnd(m_plan, core::PieceAvailability{}, endBytes).size() == 1;
}

// Builds the tail-first start list. Inside the head range it contains tail pieces only, so the
// head gets its deadlines after `endStart`; further on, the budgeted window is included too.
DeadlineSelection TorrentDeadlineScheduler::startSelection(const std::vector<PieceDeadline>& planned,
                                                           bool& heldBack) const {
    DeadlineSelection selection;
    if (m_playhead >= m_plan.options().headBytes) {
        const std::vector<PieceDeadline> window = m_plan.replan(m_playhead, m_have, false);
        selection = selectDeadlines(window, std::nullopt, m_budgetBytes, m_plan.pieceLength(), m_plan.options());
    }
    const std::vector<torrent::PieceIndex> tail = missingAtEnd(m_plan, m_have, m_plan.options().tailBytes);
    heldBack = holdsRestOfTail();
    const std::vector<torrent::PieceIndex> step = heldBack ? missingEnd() : tail;
    // Added after the budget cut, so tail pieces are not dropped by it. Each takes its deadline
    // from the plan, and one the plan does not list is skipped.
    for (const torrent::PieceIndex piece : step) {
        const auto entry =
            std::find_if(planned.begin(), planned.end(), [piece](const PieceDeadline& e) { return e.piece == piece; });
        if (entry == planned.end()) continue;
        const auto [slot, added] = selection.deadlines.emplace(piece, entry->deadlineMs);
        if (!added) slot->second = std::min(slot->second, entry->deadlineMs);
    }
    return selection;
}

asio::awaitable<void> TorrentDeadlineScheduler::applyOnce() {
    ++m_replanCount;
    const std::vector<PieceDeadline> planned = m_plan.replan(m_playhead, m_have, true);
    std::optional<std::vector<PieceDeadline>> window;
    std::size_t container = 0;
    if (m_budgetBytes) {
        // The window is planned separately only past the head range, where playback data should
        // come before container pieces.
        if (m_playhead >= m_plan.options().headBytes) {
            window = m_plan.replan(m_playhead, m_have, false);
        } else {
            // Inside the head range the head and the tail are asked for in one step, whatever the
            // budget: the stream is ready only once both are present.
            container = containerCount(planned, m_plan.options());
        }
    }
    DeadlineSelection selection =
        selectDeadlines(planned, window, m_budgetBytes, m_plan.pieceLength(), m_plan.options(), container);
    m_tailHeldBack = false;
    // Replaces the budgeted list entirely, including its truncation flag and limit, which the next
    // two lines store for `markHaveOnStrand`.
    if (m_startOrder == StartOrder::tailFirst && m_starting) selection = startSelection(planned, m_tailHeldBack);
    m_truncated = selection.truncated;
    m_appliedLimit = selection.limit;

    // Only new or changed deadlines are sent. If pieces 5 and 6 were applied at 100 and 200 ms and
    // the selection is 6 at 200 and 7 at 300, then 7 is set, 6 is left alone and 5 is cleared
    // unless it has arrived.
    std::vector<PieceDeadline> toSet;
    for (const auto& [piece, deadline] : selection.deadlines) {
        const auto applied = m_appliedDeadlines.find(piece);
        if (applied == m_appliedDeadlines.end() || applied->second != deadline) toSet.push_back({piece, deadline});
    }
    sortByDeadline(toSet);
    std::vector<torrent::PieceIndex> toClear;
    for (const auto& [piece, deadline] : m_appliedDeadlines) {
        if (!selection.deadlines.contains(piece) && !m_have.contains(piece)) toClear.push_back(piece);
    }
    // Stored before the first suspension: a `markHave` that runs during the awaits must erase from
    // the new map, or arrived pieces would count as still awaited.
    m_appliedDeadlines = std::move(selection.deadlines);

    m_deadlineClearCount += static_cast<std::int64_t>(toClear.size());
    try {
        asio::awaitable<void> clearing = m_session->clearPieceDeadlines(m_torrent, std::move(toClear));
        co_await std::move(clearing);
    } catch (...) {
    }
    m_deadlineSetCount += static_cast<std::int64_t>(toSet.size());
    std::vector<std::pair<torrent::PieceIndex, torrent::TorrentSession::Duration>> deadlines;
    deadlines.reserve(toSet.size());
    for (const PieceDeadline& entry : toSet) {
        deadlines.emplace_back(entry.piece, std::chrono::milliseconds(entry.deadlineMs));
    }
    try {
        asio::awaitable<void> setting = m_session->setPieceDeadlines(m_torrent, std::move(deadlines));
        co_await std::move(setting);
    } catch (...) {
    }
}

}  // namespace pellora::engine
