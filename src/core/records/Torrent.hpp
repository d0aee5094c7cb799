/*
 * Defines the torrent row as a plain value, the states it can store and its mapping to the table.
 * Generic record functions use the column list to read and write whole rows, and the name table
 * supplies the text for a state. SqlTorrentRepository also names some columns and states directly
 * in its SQL, so renaming one here means changing those statements as well.
 */
#pragma once
// A torrent the application downloads or streams (table `torrent`, keyed by its info hash as 40
// lower-case hexadecimal digits) and its stored state. `TorrentState` is what a row stores; the
// torrent engine reports states of its own type.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "base/Date.hpp"
#include "base/InfoHash.hpp"
#include "base/Uuid.hpp"
#include "core/records/db/Record.hpp"

namespace pellora::core {

// Each position is an index into the name table below, so a new state must be inserted at the same
// place in both.
enum class TorrentState { queued, checking, downloading, paused, seeding, finished, error };

}  // namespace pellora::core

namespace pellora::base {

template <>
struct RawValueNames<core::TorrentState> {
    // `error` is 6, the last of the seven. The repository's queries compare against the texts
    // "finished", "seeding" and "error", so these cannot be respelled on their own.
    static constexpr std::array<std::string_view, 7> names{"queued",  "checking", "downloading", "paused",
                                                           "seeding", "finished", "error"};
};

}  // namespace pellora::base

namespace pellora::core {

// `finished` and `seeding` count as complete.
constexpr bool isComplete(TorrentState state) {
    // The same pair is written out in the SQL of `updateProgress`, which sets `completedAt`; keep
    // the two in step.
    return state == TorrentState::finished || state == TorrentState::seeding;
}

struct Torrent {
    base::InfoHash infoHash;
    std::string name;
    TorrentState state = TorrentState::queued;
    std::string savePath;
    std::optional<std::int64_t> size;
    double progress = 0;  // completed fraction, 0 to 1
    // A torrent without a title is never returned by `inFlight`.
    std::optional<base::Uuid> titleId;
    // True keeps the row out of both `managedDownloads` and `inFlight`.
    bool isStreaming = false;
    bool keepAfterStream = true;
    // Redacted by the repository on its way in, so the text read back can differ from the one
    // passed to it.
    std::optional<std::string> lastError;
    base::Date addedAt;
    // `updateProgress` fills this only while it is absent, but a whole-row save passes on whatever
    // the caller holds, so a stale copy can undo it.
    std::optional<base::Date> completedAt;
    base::Date createdAt;
    // Overwritten by the repository's clock on each write of the row; a caller's value is not
    // kept.
    base::Date updatedAt;
    std::optional<base::Uuid> grabId;
    std::vector<base::Uuid> episodeIds;
    std::int64_t uploadedBytes = 0;
    // The three pause flags are separate columns beside `state`, so more than one can be set at a
    // time, and `updateProgress` changes none of them.
    bool pausedByUser = false;
    bool pausedByQueue = false;
    bool pausedForBattery = false;
    std::optional<double> seedRatioGoal;
    std::optional<std::int64_t> seedTimeGoalMinutes;
    std::optional<std::int64_t> downloadLimit;  // bytes per second
    std::optional<std::int64_t> uploadLimit;    // bytes per second
    std::optional<base::Date> importedAt;

    // Returns a reference into this object, so it must not outlive the torrent.
    const base::InfoHash& id() const noexcept { return infoHash; }

    friend bool operator==(const Torrent&, const Torrent&) = default;
};

template <>
struct RecordTraits<Torrent> {
    static constexpr std::string_view table = "torrent";
    // Only the first column, `infoHash`, forms the key.
    static constexpr std::size_t keyCount = 1;
    static constexpr auto fields = std::make_tuple(
        column("infoHash", &Torrent::infoHash), column("name", &Torrent::name), column("state", &Torrent::state),
        column("savePath", &Torrent::savePath), column("size", &Torrent::size), column("progress", &Torrent::progress),
        column("titleId", &Torrent::titleId), column("isStreaming", &Torrent::isStreaming),
        column("keepAfterStream", &Torrent::keepAfterStream), column("lastError", &Torrent::lastError),
        column("addedAt", &Torrent::addedAt), column("completedAt", &Torrent::completedAt),
        column("createdAt", &Torrent::createdAt), column("updatedAt", &Torrent::updatedAt),
        column("grabId", &Torrent::grabId), column("episodeIds", &Torrent::episodeIds),
        column("uploadedBytes", &Torrent::uploadedBytes), column("pausedByUser", &Torrent::pausedByUser),
        column("pausedByQueue", &Torrent::pausedByQueue), column("pausedForBattery", &Torrent::pausedForBattery),
        column("seedRatioGoal", &Torrent::seedRatioGoal), column("seedTimeGoalMinutes", &Torrent::seedTimeGoalMinutes),
        column("downloadLimit", &Torrent::downloadLimit), column("uploadLimit", &Torrent::uploadLimit),
        column("importedAt", &Torrent::importedAt));
};

}  // namespace pellora::core
