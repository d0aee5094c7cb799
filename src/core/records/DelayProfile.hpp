#pragma once
// A stored delay profile (table `delayProfile`; names need not be unique): how long to wait after
// a release is published before taking it, and when not to wait.

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>

#include "base/Date.hpp"
#include "base/Uuid.hpp"
#include "core/records/db/Record.hpp"

namespace pellora::core {

struct DelayProfile {
    base::Uuid id;
    std::string name;
    std::int64_t sortOrder = 0;
    std::int64_t delayMinutes = 0;
    bool bypassIfHighestQuality = true;
    std::optional<std::int64_t> bypassIfScoreAtLeast;
    base::Date createdAt;
    base::Date updatedAt;

    friend bool operator==(const DelayProfile&, const DelayProfile&) = default;
};

template <>
struct RecordTraits<DelayProfile> {
    static constexpr std::string_view table = "delayProfile";
    static constexpr std::size_t keyCount = 1;
    static constexpr auto fields = std::make_tuple(
        column("id", &DelayProfile::id), column("name", &DelayProfile::name),
        column("sortOrder", &DelayProfile::sortOrder), column("delayMinutes", &DelayProfile::delayMinutes),
        column("bypassIfHighestQuality", &DelayProfile::bypassIfHighestQuality),
        column("bypassIfScoreAtLeast", &DelayProfile::bypassIfScoreAtLeast),
        column("createdAt", &DelayProfile::createdAt), column("updatedAt", &DelayProfile::updatedAt));
};

}  // namespace pellora::core
