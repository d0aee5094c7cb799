#pragma once
// What streaming asks of the torrent session: a priority for every file of the torrent, the unit
// being played and the one expected next, and (by replan) the piece deadlines ahead of a playhead.
// Plain values, free of locks; any thread.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/TorrentIndex.hpp"
#include "core/packs/EpisodeRef.hpp"
#include "core/streaming/PieceAvailability.hpp"

namespace pellora::core {

// A torrent file's download priority, 0 (not downloaded) to 7.
class FilePriority {
public:
    static const FilePriority skip;
    static const FilePriority low;
    static const FilePriority normal;
    static const FilePriority high;
    static const FilePriority top;

    // Clamped into 0...7.
    constexpr explicit FilePriority(std::int64_t raw = 0) noexcept
        : m_rawValue(static_cast<int>(raw < 0   ? 0
                                      : raw > 7 ? 7
                                                : raw)) {}

    constexpr int rawValue() const noexcept { return m_rawValue; }
    std::string text() const { return std::to_string(m_rawValue); }

    friend constexpr auto operator<=>(const FilePriority&, const FilePriority&) = default;

private:
    int m_rawValue;
};

inline constexpr FilePriority FilePriority::skip{0};
inline constexpr FilePriority FilePriority::low{1};
inline constexpr FilePriority FilePriority::normal{4};
inline constexpr FilePriority FilePriority::high{6};
inline constexpr FilePriority FilePriority::top{7};

// A relative deadline for one piece of the torrent; smaller is more urgent.
struct PieceDeadline {
    base::PieceIndex piece;
    std::int64_t deadlineMs = 0;

    friend bool operator==(const PieceDeadline&, const PieceDeadline&) = default;
};

// Which files of a torrent a stream fetches.
struct StreamMode {
    enum class Kind { streamFromStart, downloadWholeSeason, onlySelected, streamOnly };

    Kind kind = Kind::streamFromStart;
    std::set<EpisodeRef> selected;  // onlySelected only

    static StreamMode streamFromStart() { return {Kind::streamFromStart, {}}; }
    static StreamMode downloadWholeSeason() { return {Kind::downloadWholeSeason, {}}; }
    static StreamMode onlySelected(std::set<EpisodeRef> episodes) { return {Kind::onlySelected, std::move(episodes)}; }
    static StreamMode streamOnly() { return {Kind::streamOnly, {}}; }

    friend bool operator==(const StreamMode& a, const StreamMode& b) {
        return a.kind == b.kind && (a.kind != Kind::onlySelected || a.selected == b.selected);
    }
};

struct StreamPlanOptions {
    std::int64_t windowBytes = 0;       // read-ahead past the playhead, in the unit's logical bytes
    std::int64_t baseDeadlineMs = 0;    // deadline of the most urgent piece
    std::int64_t pieceStepMs = 0;       // added per piece of distance
    std::int64_t headBytes = 0;         // start of a unit, scheduled first with the container
    std::int64_t tailBytes = 0;         // end of a unit, scheduled first with the container
    std::int64_t rolloverBytes = 0;     // this close to the unit's end, the next unit gets deadlines
    bool downloadWholeTorrent = false;  // files outside the plan get low instead of skip
    std::int64_t streamOnlyLookahead = 0;

    friend bool operator==(const StreamPlanOptions&, const StreamPlanOptions&) = default;
};

// A stretch of a unit's logical stream laid over the torrent's payload.
struct StreamSegment {
    std::int64_t logicalStart = 0;
    std::int64_t torrentOffset = 0;
    std::int64_t length = 0;  // always > 0

    friend bool operator==(const StreamSegment&, const StreamSegment&) = default;
};

// One playable episode file, or one multi-volume archive holding an episode, with its subtitles.
struct StreamUnit {
    std::vector<EpisodeRef> refs;
    std::vector<base::FileIndex> fileIndexes;  // playback order; never empty
    std::vector<base::FileIndex> sidecars;     // attached subtitle files
    std::vector<StreamSegment> segments;       // logical starts from 0 without gaps
    std::int64_t length = 0;

    friend bool operator==(const StreamUnit&, const StreamUnit&) = default;
};

class StreamPlan {
public:
    StreamPlan(StreamMode mode, std::unordered_map<base::FileIndex, FilePriority> priorities, std::int64_t pieceLength,
               std::int64_t torrentSize, StreamPlanOptions options, std::optional<StreamUnit> current,
               std::optional<StreamUnit> next);

    const StreamMode& mode() const noexcept { return m_mode; }
    // One entry per file of the mapping.
    const std::unordered_map<base::FileIndex, FilePriority>& priorities() const noexcept { return m_priorities; }
    std::int64_t pieceLength() const noexcept { return m_pieceLength; }
    std::int64_t torrentSize() const noexcept { return m_torrentSize; }
    const StreamPlanOptions& options() const noexcept { return m_options; }
    const std::optional<StreamUnit>& current() const noexcept { return m_current; }
    const std::optional<StreamUnit>& next() const noexcept { return m_next; }

    std::vector<EpisodeRef> currentEpisodes() const;
    std::vector<EpisodeRef> nextEpisodes() const;
    std::vector<base::FileIndex> currentFiles() const;
    std::vector<base::FileIndex> nextFiles() const;
    std::int64_t currentLength() const noexcept { return m_current ? m_current->length : 0; }
    std::int64_t pieceCount() const noexcept { return (m_torrentSize + m_pieceLength - 1) / m_pieceLength; }

    // Deadlines for the pieces not held: with includeContainer the current unit's head and tail
    // first, then the window ahead of the playhead (a logical offset in the current unit), then,
    // near the unit's end, the next unit's start and tail. No piece is listed twice.
    std::vector<PieceDeadline> replan(std::int64_t playhead, const std::optional<PieceAvailability>& have,
                                      bool includeContainer) const;
    // replan(0, none, true).
    std::vector<PieceDeadline> deadlines() const;

private:
    StreamMode m_mode;
    std::unordered_map<base::FileIndex, FilePriority> m_priorities;
    std::int64_t m_pieceLength;
    std::int64_t m_torrentSize;
    StreamPlanOptions m_options;
    std::optional<StreamUnit> m_current;
    std::optional<StreamUnit> m_next;
};

}  // namespace pellora::core
