#pragma once
// One decision to download, stream or skip a release for a title (table `grab`): what led to it,
// how it ended, the release's score and the decision log that explains it.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <tuple>

#include "base/Date.hpp"
#include "base/InfoHash.hpp"
#include "base/JSONValue.hpp"
#include "base/Uuid.hpp"
#include "core/records/db/Record.hpp"

namespace pellora::core {

struct Grab {
    enum class Origin { interactive, rss, search, stream, upgrade };
    enum class Outcome { grabbed, rejected, failed };

    base::Uuid id;
    base::Uuid titleId;
    std::optional<base::Uuid> episodeId;
    std::optional<base::Uuid> releaseId;
    std::string releaseTitle;
    std::optional<base::InfoHash> infoHash;  // stored as given
    Origin origin = Origin::interactive;
    Outcome outcome = Outcome::grabbed;
    std::optional<std::int64_t> score;
    base::JSONValue reason;  // the decision log
    base::Date createdAt;
    base::Date updatedAt;

    friend bool operator==(const Grab&, const Grab&) = default;
};

}  // namespace pellora::core

namespace pellora::base {

template <>
struct RawValueNames<core::Grab::Origin> {
    static constexpr std::array<std::string_view, 5> names{"interactive", "rss", "search", "stream", "upgrade"};
};

template <>
struct RawValueNames<core::Grab::Outcome> {
    static constexpr std::array<std::string_view, 3> names{"grabbed", "rejected", "failed"};
};

}  // namespace pellora::base

namespace pellora::core {

template <>
struct RecordTraits<Grab> {
    static constexpr std::string_view table = "grab";
    static constexpr std::size_t keyCount = 1;
    static constexpr auto fields = std::make_tuple(
        column("id", &Grab::id), column("titleId", &Grab::titleId), column("episodeId", &Grab::episodeId),
        column("releaseId", &Grab::releaseId), column("releaseTitle", &Grab::releaseTitle),
        column("infoHash", &Grab::infoHash), column("origin", &Grab::origin), column("outcome", &Grab::outcome),
        column("score", &Grab::score), column("reason", &Grab::reason), column("createdAt", &Grab::createdAt),
        column("updatedAt", &Grab::updatedAt));
};

}  // namespace pellora::core
