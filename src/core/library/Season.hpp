#pragma once
// One season of a series in the library (table `season`); number 0 holds the specials. A title has
// at most one season of a given number. A plain value; its writer supplies the time stamps.

#include <cstdint>
#include <tuple>

#include "base/Date.hpp"
#include "base/Uuid.hpp"
#include "core/records/db/Record.hpp"

namespace pellora::core {

struct Season {
    base::Uuid id;
    base::Uuid titleId;
    std::int64_t seasonNumber = 0;
    bool monitored = true;
    base::Date createdAt;
    base::Date updatedAt;

    friend bool operator==(const Season&, const Season&) = default;
};

template <>
struct RecordTraits<Season> {
    static constexpr std::string_view table = "season";
    static constexpr std::size_t keyCount = 1;
    static constexpr auto fields =
        std::make_tuple(column("id", &Season::id), column("titleId", &Season::titleId),
                        column("seasonNumber", &Season::seasonNumber), column("monitored", &Season::monitored),
                        column("createdAt", &Season::createdAt), column("updatedAt", &Season::updatedAt));
};

}  // namespace pellora::core
