/*
 * Turns a playhead into a list of piece deadlines. replan clamps the playhead, then hands one
 * builder its ranges in turn: container head and tail, the window ahead, the next unit. The
 * builder maps each range to torrent pieces, drops those held or already considered, and times the
 * rest by a running count, a distance or the last deadline. This state carries over between
 * appends, so their order decides the times and which append lists a shared piece.
 */
#include "core/streaming/StreamPlan.hpp"

#include <algorithm>

namespace pellora::core {
namespace {

struct CollectedPiece {
    std::int64_t piece;
    std::int64_t logicalOffset;  // where the asked range meets the piece
};

// Builds the deadline list of one replan call; lives for that call only.
class DeadlineBuilder {
public:
    // Keeps a pointer into `have`, which must outlive the builder. m_last starts one step below
    // the base, so a trailing append with nothing before it begins at the base itself.
    DeadlineBuilder(const StreamPlan& plan, const std::optional<PieceAvailability>& have)
        : m_pieceLength(plan.pieceLength()),
          m_base(plan.options().baseDeadlineMs),
          m_step(plan.options().pieceStepMs),
          m_pieceCount(plan.pieceCount()),
          m_have(have ? &*have : nullptr),
          m_last(m_base - m_step) {
        // Only a first guess, capped at 8192 entries; the vector can still grow. The piece length
        // must not be 0.
        m_result.reserve(
            static_cast<std::size_t>(std::min<std::int64_t>(plan.options().windowBytes / m_pieceLength + 16, 8192)));
        m_visited.reserve(8);
    }

    // Pieces of the logical range still to schedule; records the range as considered.
    std::vector<CollectedPiece>& collectPieces(const std::vector<StreamSegment>& segments, std::int64_t from,
                                               std::int64_t to) {
        // The list is reused, so the returned reference shows this call's pieces only until the
        // next call.
        m_collected.clear();
        if (from >= to) return m_collected;
        for (const auto& segment : segments) {
            const std::int64_t lo = std::max(from, segment.logicalStart);
            const std::int64_t hi = std::min(segment.logicalStart + segment.length, to);
            if (lo >= hi) continue;
            // tEnd is exclusive, hence the - 1 below. With 100-byte pieces and a segment at
            // torrent offset 150, logical bytes 0 to 200 become 150 to 350, which touch pieces 1
            // to 3.
            const std::int64_t tStart = lo - segment.logicalStart + segment.torrentOffset;
            const std::int64_t tEnd = hi - segment.logicalStart + segment.torrentOffset;
            const std::int64_t a = tStart / m_pieceLength;
            const std::int64_t b = (tEnd - 1) / m_pieceLength;
            // Taken before the push, so the check below covers earlier segments and calls but not
            // this range, which would rule out its own pieces. Two segments meeting inside one
            // piece list it once.
            const std::size_t earlier = m_visited.size();
            m_visited.push_back({a, b + 1});
            for (std::int64_t j = a; j <= b; ++j) {
                if (std::any_of(m_visited.begin(), m_visited.begin() + static_cast<std::ptrdiff_t>(earlier),
                                [j](const PieceRange& r) { return r.contains(j); })) {
                    continue;
                }
                if (m_have && m_have->contains(base::PieceIndex{j})) continue;
                if (j >= m_pieceCount) continue;
                // A piece may begin before the range, so its offset is cut to the range's start:
                // piece 1 of 100 bytes with tStart 150 counts from 150, not 100.
                const std::int64_t offset =
                    std::max(j * m_pieceLength, tStart) - segment.torrentOffset + segment.logicalStart;
                m_collected.push_back({j, offset});
            }
        }
        return m_collected;
    }

    void appendSequential(const std::vector<StreamSegment>& segments, std::int64_t from, std::int64_t to) {
        const auto& pieces = collectPieces(segments, from, to);
        for (std::size_t i = 0; i < pieces.size(); ++i) {
            m_result.push_back(
                {base::PieceIndex{pieces[i].piece}, m_base + m_step * (m_seq + static_cast<std::int64_t>(i))});
        }
        // Later appends start behind the pieces listed here: after three of them, distance 0 means
        // m_base + 3 * m_step.
        m_seq += static_cast<std::int64_t>(pieces.size());
        raiseLast(m_last);
    }

    // Continues from the last deadline and leaves m_seq alone: with m_last at 900 and a step of
    // 100, the pieces get 1000, 1100 and so on.
    void appendTrailing(const std::vector<StreamSegment>& segments, std::int64_t from, std::int64_t to) {
        const std::int64_t start = m_last;
        const auto& pieces = collectPieces(segments, from, to);
        for (std::size_t i = 0; i < pieces.size(); ++i) {
            m_result.push_back(
                {base::PieceIndex{pieces[i].piece}, start + m_step * (static_cast<std::int64_t>(i) + 1)});
        }
        raiseLast(start);
    }

    // Deadlines by distance ahead of the reader: distance(logical offset) gives the bytes ahead.
    template <typename Distance>
    void appendByDistance(const std::vector<StreamSegment>& segments, std::int64_t from, std::int64_t to,
                          Distance distance) {
        // Distance rounds up to whole pieces. With 100-byte pieces, a segment at torrent offset 0
        // and the playhead at 250, pieces 2, 3 and 4 lie 0, 50 and 150 bytes ahead and get 0, 1
        // and 2 steps. A held piece leaves a gap and does not pull later ones forward.
        for (const auto& piece : collectPieces(segments, from, to)) {
            const std::int64_t d = distance(piece.logicalOffset);
            m_result.push_back(
                {base::PieceIndex{piece.piece}, m_base + m_step * (m_seq + (d + m_pieceLength - 1) / m_pieceLength)});
        }
        raiseLast(m_last);
    }

    std::vector<PieceDeadline> take() { return std::move(m_result); }

private:
    // Looks at the newest entry only; the floor keeps m_last from dropping when that entry is the
    // earlier one.
    void raiseLast(std::int64_t floor) {
        if (!m_result.empty()) m_last = std::max(floor, m_result.back().deadlineMs);
    }

    std::int64_t m_pieceLength;
    std::int64_t m_base;
    std::int64_t m_step;
    std::int64_t m_pieceCount;
    const PieceAvailability* m_have;
    std::vector<PieceDeadline> m_result;
    std::vector<PieceRange> m_visited;
    std::vector<CollectedPiece> m_collected;
    std::int64_t m_seq = 0;
    std::int64_t m_last;
};

}  // namespace

StreamPlan::StreamPlan(StreamMode mode, std::unordered_map<base::FileIndex, FilePriority> priorities,
                       std::int64_t pieceLength, std::int64_t torrentSize, StreamPlanOptions options,
                       std::optional<StreamUnit> current, std::optional<StreamUnit> next)
    : m_mode(std::move(mode)),
      m_priorities(std::move(priorities)),
      m_pieceLength(pieceLength),
      m_torrentSize(torrentSize),
      m_options(options),
      m_current(std::move(current)),
      m_next(std::move(next)) {}

std::vector<EpisodeRef> StreamPlan::currentEpisodes() const {
    return m_current ? m_current->refs : std::vector<EpisodeRef>{};
}
std::vector<EpisodeRef> StreamPlan::nextEpisodes() const { return m_next ? m_next->refs : std::vector<EpisodeRef>{}; }
std::vector<base::FileIndex> StreamPlan::currentFiles() const {
    return m_current ? m_current->fileIndexes : std::vector<base::FileIndex>{};
}
std::vector<base::FileIndex> StreamPlan::nextFiles() const {
    return m_next ? m_next->fileIndexes : std::vector<base::FileIndex>{};
}

std::vector<PieceDeadline> StreamPlan::replan(std::int64_t playhead, const std::optional<PieceAvailability>& have,
                                              bool includeContainer) const {
    // Without a playable current unit the next one gets no deadlines either.
    if (!m_current || m_current->length <= 0) return {};
    const StreamUnit& unit = *m_current;
    const std::int64_t length = unit.length;
    DeadlineBuilder builder(*this, have);
    // A playhead past the end becomes the length: the window is then empty, but the next unit can
    // still be scheduled.
    const std::int64_t p = playhead <= 0 ? 0 : std::min(playhead, length);

    if (includeContainer) {
        builder.appendSequential(unit.segments, 0, std::min(length, m_options.headBytes));
        builder.appendSequential(unit.segments, std::max<std::int64_t>(0, length - m_options.tailBytes), length);
    }

    const std::int64_t windowEnd = std::min(p + m_options.windowBytes, length);
    builder.appendByDistance(unit.segments, p, windowEnd,
                             [p](std::int64_t offset) { return std::max<std::int64_t>(0, offset - p); });

    if (m_next && m_next->length > 0 && m_options.rolloverBytes >= length - p) {
        const StreamUnit& next = *m_next;
        const std::int64_t remaining = length - p;
        // A window of 100 with 30 remaining spills 70 bytes into the next unit, whose first byte
        // counts as 30 ahead. At 0 or less the next head queues behind the last deadline instead.
        const std::int64_t over = m_options.windowBytes - remaining;
        if (over <= 0) {
            builder.appendTrailing(next.segments, 0, std::min(m_options.headBytes, next.length));
        } else {
            builder.appendByDistance(
                next.segments, 0, std::min(std::max(over, m_options.headBytes), next.length),
                [remaining](std::int64_t offset) { return remaining + std::max<std::int64_t>(0, offset); });
        }
        // Must follow the branch above, as it continues from the deadline left there; tail pieces
        // already listed with the head are skipped.
        builder.appendTrailing(next.segments, std::max<std::int64_t>(0, next.length - m_options.tailBytes),
                               next.length);
    }
    return builder.take();
}

std::vector<PieceDeadline> StreamPlan::deadlines() const { return replan(0, std::nullopt, true); }

}  // namespace pellora::core
