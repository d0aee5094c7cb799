/*
 * Defines a playback session as a plain value and maps it to its row. The enum, its name table and
 * the column list work together: the record layer reads the mapping from RecordTraits, and the
 * state's text comes from RawValueNames. A change to a field or a state has to be carried through
 * to them.
 */
#pragma once
// One playback of one file of a torrent (table `streamSession`).

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <tuple>

#include "base/Date.hpp"
#include "base/InfoHash.hpp"
#include "base/TorrentIndex.hpp"
#include "base/Uuid.hpp"
#include "core/records/db/Record.hpp"

namespace pellora::core {

struct StreamSession {
    // The order matters: each value's position selects its text in the name table below.
    enum class State { preparing, buffering, playing, ended, failed };

    base::Uuid id;
    base::InfoHash infoHash;
    base::Uuid titleId;
    std::optional<base::Uuid> episodeId;  // absent for a movie
    base::FileIndex fileIndex;
    State state = State::preparing;
    base::Date startedAt;
    std::optional<base::Date> endedAt;
    std::optional<std::int64_t> firstFrameMs;
    std::int64_t stallCount = 0;
    base::Date createdAt;
    base::Date updatedAt;

    // Compares the dates too, so a session differs from its saved copy once `save` has stamped a
    // new `updatedAt`.
    friend bool operator==(const StreamSession&, const StreamSession&) = default;
};

}  // namespace pellora::core

namespace pellora::base {

template <>
struct RawValueNames<core::StreamSession::State> {
    // Listed in enum order, `playing` being 2 and names[2].
    static constexpr std::array<std::string_view, 5> names{"preparing", "buffering", "playing", "ended", "failed"};
};

}  // namespace pellora::base

namespace pellora::core {

template <>
struct RecordTraits<StreamSession> {
    static constexpr std::string_view table = "streamSession";
    // The key is the first column listed, `id`, so it must stay at the front.
    static constexpr std::size_t keyCount = 1;
    static constexpr auto fields = std::make_tuple(
        column("id", &StreamSession::id), column("infoHash", &StreamSession::infoHash),
        column("titleId", &StreamSession::titleId), column("episodeId", &StreamSession::episodeId),
        column("fileIndex", &StreamSession::fileIndex), column("state", &StreamSession::state),
        column("startedAt", &StreamSession::startedAt), column("endedAt", &StreamSession::endedAt),
        column("firstFrameMs", &StreamSession::firstFrameMs), column("stallCount", &StreamSession::stallCount),
        column("createdAt", &StreamSession::createdAt), column("updatedAt", &StreamSession::updatedAt));
};

}  // namespace pellora::core
