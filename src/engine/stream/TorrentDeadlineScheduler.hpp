#pragma once
// Keeps one torrent's piece deadlines in step with one stream's plan: on request it asks the plan
// which missing pieces are wanted at the playhead, limits them to a byte budget and sends the
// torrent session only what changed since the last time. It has no timer; requests that arrive
// while an application waits on the session are covered by one further application.
//
// A service owned by std::shared_ptr and serialised on its own strand; every operation resumes on
// the caller's executor, and one that requests an application returns once the application that
// covers its change has finished (cancelling the caller only ends its wait). It never fails: the
// session's failures are dropped, and what was meant to be sent is still recorded.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include <asio/any_io_executor.hpp>
#include <asio/awaitable.hpp>

#include "base/async/Service.hpp"
#include "base/async/Task.hpp"
#include "core/streaming/PieceAvailability.hpp"
#include "core/streaming/StreamPlan.hpp"
#include "engine/stream/PlayheadObserver.hpp"
#include "torrent/TorrentID.hpp"
#include "torrent/TorrentIndex.hpp"

namespace pellora::torrent {
class TorrentSession;
}

namespace pellora::engine {

// The deadlines one application wants the torrent to carry, by piece, and whether the budget cut
// some planned ones.
struct DeadlineSelection {
    std::map<torrent::PieceIndex, std::int64_t> deadlines;
    bool truncated = false;
    std::size_t limit = 0;

    friend bool operator==(const DeadlineSelection&, const DeadlineSelection&) = default;
};

// The rule of one application over the plan's lists. `planned` includes the current unit's head
// and tail ranges; `window` is the list without them, given when those container pieces are to
// follow the window (a budget is set and the playhead is past the head range): they are then
// re-timed one piece step apart after the window's latest deadline. A budget keeps the earliest
// max(4, budget / piece length, `keepAtLeast`) entries; a piece listed twice keeps its earliest
// deadline. `limit` is the number of entries the budget allowed.
DeadlineSelection selectDeadlines(const std::vector<core::PieceDeadline>& planned,
                                  const std::optional<std::vector<core::PieceDeadline>>& window,
                                  std::optional<std::int64_t> budgetBytes, std::int64_t pieceLength,
                                  const core::StreamPlanOptions& options, std::size_t keepAtLeast = 0);

class TorrentDeadlineScheduler final : public base::Service<TorrentDeadlineScheduler>, public PlayheadObserver {
public:
    // What the scheduler has done so far, as diagnostics read it.
    struct State {
        std::int64_t playhead = 0;                                     // byte offset in the plan's current unit
        std::map<torrent::PieceIndex, std::int64_t> appliedDeadlines;  // milliseconds, as last sent
        std::int64_t deadlineSetCount = 0;                             // pieces handed to the set operation
        std::int64_t deadlineClearCount = 0;                           // pieces handed to the clear operation
        std::int64_t replanCount = 0;                                  // applications run

        friend bool operator==(const State&, const State&) = default;
    };

    // What a start asks for first.
    enum class StartOrder {
        // The plan's deadlines as they stand.
        plan,
        // Until endStart, deadlines go only to the missing pieces of the unit's tail and, with the
        // playhead past the head range, to the window ahead of it (within the budget). For a
        // torrent added for sequential download: the library fetches the head and what follows it
        // in order by itself, and a deadline is the only way the tail is asked for early; the
        // library fetches every piece with a deadline first, in no order of theirs, so deadlines on
        // the head as well would have the tail come with the last of them. For the same reason
        // the tail comes in two steps: first the unit's last endFirstBytes, where a player reads
        // first at the end (a container's index written last), then the rest of the tail once
        // those are in. Each step's pieces keep the deadlines the plan gives them, behind the head's
        // (1 s on with 256 KiB pieces): the plan's first deadlines instead, 200 ms on, made the end
        // come later from three seeders.
        tailFirst,
    };

    // The end of a unit that a start asking for the tail first asks for before the rest of the tail.
    static constexpr std::int64_t kEndFirstBytes = 1 << 20;

    // Idle, nothing sent. An absent budget sets every planned deadline.
    static std::shared_ptr<TorrentDeadlineScheduler> create(const asio::any_io_executor& executor,
                                                            std::shared_ptr<torrent::TorrentSession> session,
                                                            torrent::TorrentID torrent, core::StreamPlan plan,
                                                            core::PieceAvailability have,
                                                            std::optional<std::int64_t> deadlineBudgetBytes,
                                                            StartOrder startOrder = StartOrder::plan,
                                                            std::int64_t endFirstBytes = kEndFirstBytes);

    // Sets the playhead as given and applies.
    asio::awaitable<void> start(std::int64_t playhead);
    // Replaces the plan and the playhead and applies; deadlines the new plan no longer wants are cleared.
    asio::awaitable<void> setPlan(core::StreamPlan plan, std::int64_t playhead);
    // A piece has arrived: it loses its deadline without a clear call. After a cut by the budget,
    // the list is refilled once half of it has arrived; a start asking for the tail first asks for
    // the rest of the tail once the end has arrived.
    asio::awaitable<void> markHave(torrent::PieceIndex piece);
    // Pieces that arrived together, as markHave of each with one look at the list afterwards.
    asio::awaitable<void> markHave(std::vector<torrent::PieceIndex> pieces);
    // A larger (or no) budget after a cut applies at once; a smaller one waits for the next request.
    asio::awaitable<void> setBudget(std::optional<std::int64_t> bytes);
    // Negative offsets count as 0.
    asio::awaitable<void> movePlayhead(std::int64_t offset);
    // The stream has started: the plan's deadlines apply from now on, whatever the start order,
    // until a new plan starts the next one.
    asio::awaitable<void> endStart();
    // movePlayhead for a file of the plan's current unit; nothing for any other file.
    asio::awaitable<void> playheadMoved(torrent::FileIndex file, std::int64_t offset) override;
    // Forgets what was sent and clears every deadline of the torrent; the next request sends the
    // plan's deadlines again. Counters are kept.
    asio::awaitable<void> clearAll();
    asio::awaitable<State> state();

private:
    TorrentDeadlineScheduler(const asio::any_io_executor& executor, std::shared_ptr<torrent::TorrentSession> session,
                             torrent::TorrentID torrent, core::StreamPlan plan, core::PieceAvailability have,
                             std::optional<std::int64_t> budgetBytes, StartOrder startOrder,
                             std::int64_t endFirstBytes);

    // On the strand.
    asio::awaitable<void> startOnStrand(std::int64_t playhead);
    asio::awaitable<void> setPlanOnStrand(core::StreamPlan plan, std::int64_t playhead);
    asio::awaitable<void> markHaveOnStrand(std::vector<torrent::PieceIndex> pieces);
    asio::awaitable<void> setBudgetOnStrand(std::optional<std::int64_t> bytes);
    asio::awaitable<void> movePlayheadOnStrand(std::int64_t offset);
    asio::awaitable<void> endStartOnStrand();
    asio::awaitable<void> playheadMovedOnStrand(torrent::FileIndex file, std::int64_t offset);
    asio::awaitable<void> clearAllOnStrand();
    asio::awaitable<State> stateOnStrand();

    asio::awaitable<void> requestApplication();
    static asio::awaitable<void> applyUntilClean(std::shared_ptr<TorrentDeadlineScheduler> self);
    asio::awaitable<void> applyOnce();
    // What a start asks for while StartOrder::tailFirst holds, from the plan's list; `heldBack`
    // tells whether part of the tail waits for the end to arrive.
    DeadlineSelection startSelection(const std::vector<core::PieceDeadline>& planned, bool& heldBack) const;
    // The missing pieces of the current unit's end a start asks for first.
    std::vector<torrent::PieceIndex> missingEnd() const;
    // Whether the rest of the tail still waits for the end: until at most one of the end's pieces
    // is missing, or the whole of an end of one piece.
    bool holdsRestOfTail() const;

    std::shared_ptr<torrent::TorrentSession> m_session;
    torrent::TorrentID m_torrent;
    core::StreamPlan m_plan;
    core::PieceAvailability m_have;
    std::map<torrent::PieceIndex, std::int64_t> m_appliedDeadlines;
    std::int64_t m_playhead = 0;
    std::int64_t m_deadlineSetCount = 0;
    std::int64_t m_deadlineClearCount = 0;
    std::int64_t m_replanCount = 0;
    std::optional<std::int64_t> m_budgetBytes;
    const StartOrder m_startOrder;
    const std::int64_t m_endFirstBytes;
    // Between a plan's start and endStart.
    bool m_starting = true;
    // The last application of a start left the rest of the tail for after the end.
    bool m_tailHeldBack = false;
    bool m_truncated = false;
    // How many deadlines the last application's budget allowed.
    std::size_t m_appliedLimit = 0;
    bool m_applying = false;
    bool m_dirty = false;
    // The running application loop; every request made while it runs waits for its end.
    base::Task<void> m_loop;
};

}  // namespace pellora::engine
