/*
 * Groups the playable files of a torrent into stream units, sorts them into play order, and
 * derives file priorities from that order. The constructor does the grouping once: episode
 * positions first, then units, then attached subtitles, then the sort. makePlan works from the
 * finished list: it sets a base priority for each file, finds the start unit, and lets the mode
 * overwrite the priorities of the units it covers. It changes no member, so one planner can make
 * many plans.
 */
#include "core/streaming/PackStreamPlanner.hpp"

#include <algorithm>
#include <limits>
#include <unordered_map>
#include <unordered_set>

namespace pellora::core {
namespace {

bool isPlayable(const PackFileAssignment& a) { return a.isPreferred && a.carriesEpisodes() && !a.episodes.empty(); }

// Regular seasons first by season and episode; the specials after every other season.
bool playOrderLess(const EpisodeRef& a, const EpisodeRef& b) {
    // When just one of the two is a special, the other comes first: season 0 against season 3 puts
    // season 3 ahead.
    const bool aSpecial = a.season == 0;
    const bool bSpecial = b.season == 0;
    if (aSpecial != bSpecial) return bSpecial;
    return a < b;
}

}  // namespace

PackStreamPlanner::PackStreamPlanner(const PackMappingResult& mapping, std::int64_t pieceLength,
                                     const std::optional<std::vector<EpisodeRef>>& order, StreamPlanOptions options)
    : m_pieceLength(pieceLength), m_options(options), m_assignments(mapping.assignments) {
    // The size is the furthest end of any listed file, playable or not: files at 0 and 100 with
    // sizes 100 and 50 give 150.
    for (const auto& a : mapping.assignments) m_torrentSize = std::max(m_torrentSize, a.offset + a.size);

    // Play order: the given order, then the remaining playable episodes in season order.
    std::vector<EpisodeRef> episodeOrder = order.value_or(std::vector<EpisodeRef>{});
    // Episodes already placed by the caller are left out of the remainder, and seen drops an
    // episode carried by two files.
    const std::unordered_set<EpisodeRef> given(episodeOrder.begin(), episodeOrder.end());
    std::vector<EpisodeRef> rest;
    std::unordered_set<EpisodeRef> seen;
    for (const auto& a : mapping.assignments) {
        if (!isPlayable(a)) continue;
        for (const auto& ref : a.episodes) {
            if (!given.contains(ref) && seen.insert(ref).second) rest.push_back(ref);
        }
    }
    std::sort(rest.begin(), rest.end(), playOrderLess);
    episodeOrder.insert(episodeOrder.end(), rest.begin(), rest.end());
    std::unordered_map<EpisodeRef, std::size_t> position;
    // try_emplace keeps the first position when the given order names an episode twice.
    for (std::size_t i = 0; i < episodeOrder.size(); ++i) position.try_emplace(episodeOrder[i], i);

    std::unordered_map<base::FileIndex, std::size_t> unitOfFile;
    std::unordered_map<std::string, std::size_t> unitOfArchive;
    for (const auto& a : mapping.assignments) {
        if (!isPlayable(a)) continue;
        // Files of one archive set share one unit. The first playable one creates it and supplies
        // the refs; later ones are just pointed at it.
        if (a.archiveSetID) {
            if (const auto found = unitOfArchive.find(*a.archiveSetID); found != unitOfArchive.end()) {
                unitOfFile[a.fileIndex] = found->second;
                continue;
            }
            const auto set = std::find_if(mapping.archiveSets.begin(), mapping.archiveSets.end(),
                                          [&](const ArchiveSet& s) { return s.id == *a.archiveSetID; });
            // A file whose archive set is not in the mapping gets no unit.
            if (set == mapping.archiveSets.end()) continue;
            StreamUnit unit{.refs = a.episodes};
            for (const auto& volume : set->volumes) {
                unit.fileIndexes.push_back(volume.fileIndex);
                // Segments are placed one after another: volumes of 100, 0 and 50 bytes give
                // segments starting at 0 and 100 and a length of 150. The empty volume keeps its
                // file index, so it still receives a priority.
                if (volume.size > 0) {
                    unit.segments.push_back({unit.length, volume.offset, volume.size});
                    unit.length += volume.size;
                }
            }
            const std::size_t index = m_units.size();
            m_units.push_back(std::move(unit));
            unitOfArchive.emplace(*a.archiveSetID, index);
            // Every volume is registered, including those that are not playable themselves, so a
            // subtitle attached to any of them finds the unit.
            for (const auto& volume : set->volumes) unitOfFile[volume.fileIndex] = index;
            continue;
        }
        StreamUnit unit{.refs = a.episodes, .fileIndexes = {a.fileIndex}, .length = a.size};
        // An empty file still forms a unit, but one without segments.
        if (a.size >= 1) unit.segments.push_back({0, a.offset, a.size});
        unitOfFile[a.fileIndex] = m_units.size();
        m_units.push_back(std::move(unit));
    }

    // Runs as a second pass because a subtitle may be listed before its video, and before the sort
    // because unitOfFile holds indexes that the sort would make stale.
    for (const auto& a : mapping.assignments) {
        if (a.role != PackRole::subtitle || !a.isPreferred || !a.attachedTo) continue;
        if (const auto found = unitOfFile.find(*a.attachedTo); found != unitOfFile.end()) {
            m_units[found->second].sidecars.push_back(a.fileIndex);
        }
    }

    // A unit with several episodes stands where its earliest one does: positions 4 and 2 give 2.
    auto firstPosition = [&](const StreamUnit& unit) {
        std::size_t best = std::numeric_limits<std::size_t>::max();
        for (const auto& ref : unit.refs) {
            if (const auto found = position.find(ref); found != position.end()) best = std::min(best, found->second);
        }
        return best;
    };
    std::stable_sort(m_units.begin(), m_units.end(), [&](const StreamUnit& a, const StreamUnit& b) {
        const auto pa = firstPosition(a);
        const auto pb = firstPosition(b);
        if (pa != pb) return pa < pb;
        // Two units with the same episode can tie on position; the first file index then decides.
        return a.fileIndexes.front() < b.fileIndexes.front();
    });
}

// An episode held by two units appears twice, and one from the given order that no unit holds does
// not appear.
std::vector<EpisodeRef> PackStreamPlanner::playableEpisodes() const {
    std::vector<EpisodeRef> episodes;
    for (const auto& unit : m_units) episodes.insert(episodes.end(), unit.refs.begin(), unit.refs.end());
    return episodes;
}

StreamPlan PackStreamPlanner::makePlan(const std::optional<EpisodeRef>& start, const StreamMode& mode) const {
    std::unordered_map<base::FileIndex, FilePriority> priorities;
    priorities.reserve(m_assignments.size());
    // Base priority for every file; files outside the units that the mode covers keep it.
    for (const auto& a : m_assignments) {
        priorities[a.fileIndex] =
            (m_options.downloadWholeTorrent && !a.isSuspicious) ? FilePriority::low : FilePriority::skip;
    }
    if (m_units.empty()) {
        return StreamPlan(mode, std::move(priorities), m_pieceLength, m_torrentSize, m_options, std::nullopt,
                          std::nullopt);
    }

    const std::size_t count = m_units.size();
    std::size_t s = 0;
    // Looks for the unit holding the start episode, then for the first unit with an episode not
    // before it, and otherwise stays at the first unit. With episodes 1, 2 and 5 of one season, a
    // start of 3 picks 5 and a start of 9 picks 1.
    if (start) {
        auto holds = [&](const StreamUnit& unit) {
            return std::find(unit.refs.begin(), unit.refs.end(), *start) != unit.refs.end();
        };
        auto reaches = [&](const StreamUnit& unit) {
            return std::any_of(unit.refs.begin(), unit.refs.end(), [&](const EpisodeRef& r) { return !(r < *start); });
        };
        if (const auto it = std::find_if(m_units.begin(), m_units.end(), holds); it != m_units.end()) {
            s = static_cast<std::size_t>(it - m_units.begin());
        } else if (const auto later = std::find_if(m_units.begin(), m_units.end(), reaches); later != m_units.end()) {
            s = static_cast<std::size_t>(later - m_units.begin());
        }
    }

    // Sidecars get the same priority as the unit they belong to.
    auto plan = [&](std::size_t unitIndex, FilePriority priority) {
        const StreamUnit& unit = m_units[unitIndex];
        for (const auto file : unit.fileIndexes) priorities[file] = priority;
        for (const auto file : unit.sidecars) priorities[file] = priority;
    };
    // Steps down from 7 and stops at 1: k of 0, 1, 6 and 9 gives 7, 6, 1 and 1. The signed cast
    // keeps 7 - 9 from wrapping.
    auto falling = [](std::size_t k) {
        return FilePriority(std::max<std::int64_t>(7 - static_cast<std::int64_t>(k), 1));
    };

    std::optional<std::size_t> next;
    switch (mode.kind) {
        case StreamMode::Kind::streamFromStart:
            // With five units and s = 2, units 2, 3 and 4 get 7, 6 and 5, units 0 and 1 get low,
            // and next is 3.
            for (std::size_t i = s; i < count; ++i) plan(i, falling(i - s));
            for (std::size_t i = 0; i < s; ++i) plan(i, FilePriority::low);
            if (s + 1 < count) next = s + 1;
            break;
        case StreamMode::Kind::downloadWholeSeason:
            for (std::size_t i = s; i < count; ++i) {
                plan(i, i == s ? FilePriority::top : i == s + 1 ? FilePriority::high : FilePriority::normal);
            }
            for (std::size_t i = 0; i < s; ++i) plan(i, FilePriority::normal);
            if (s + 1 < count) next = s + 1;
            break;
        case StreamMode::Kind::streamOnly: {
            // A negative lookahead counts as 0 and must be clamped before the cast to an unsigned
            // type. With 0, just the start unit is planned and there is no next.
            const auto lookahead = static_cast<std::size_t>(std::max<std::int64_t>(m_options.streamOnlyLookahead, 0));
            const std::size_t last = std::min(count - 1, s + lookahead);
            for (std::size_t i = s; i <= last; ++i) plan(i, falling(i - s));
            if (lookahead >= 1 && s + 1 < count) next = s + 1;
            break;
        }
        case StreamMode::Kind::onlySelected: {
            auto selected = [&](std::size_t i) {
                if (i == s) return true;
                const auto& refs = m_units[i].refs;
                return std::any_of(refs.begin(), refs.end(),
                                   [&](const EpisodeRef& r) { return mode.selected.contains(r); });
            };
            // k counts selected units, so gaps cost no priority: s = 1 with 3 and 4 selected gives
            // 7, 6 and 5, and next is 3. Selected units before the start get low and do not become
            // next.
            std::size_t k = 0;
            for (std::size_t i = s; i < count; ++i) {
                if (!selected(i)) continue;
                plan(i, falling(k++));
                if (i != s && !next) next = i;
            }
            for (std::size_t i = 0; i < s; ++i) {
                if (selected(i)) plan(i, FilePriority::low);
            }
            break;
        }
    }

    std::optional<StreamUnit> nextUnit;
    if (next) nextUnit = m_units[*next];
    return StreamPlan(mode, std::move(priorities), m_pieceLength, m_torrentSize, m_options, m_units[s],
                      std::move(nextUnit));
}

}  // namespace pellora::core
