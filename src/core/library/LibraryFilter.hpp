#pragma once
// A query over the library's titles: which kind, series type, monitoring and soft-deletion state,
// in which order and how many. Plain values.

#include <cstdint>
#include <optional>

#include "core/library/SeriesType.hpp"
#include "core/library/TitleKind.hpp"

namespace pellora::core {

enum class LibrarySort { sortTitle, recentlyAdded, year };

struct LibraryFilter {
    enum class Deleted { exclude, include, only };

    std::optional<TitleKind> kind;
    std::optional<SeriesType> seriesType;
    std::optional<bool> monitored;
    Deleted deleted = Deleted::exclude;
    LibrarySort sort = LibrarySort::sortTitle;
    std::optional<std::int64_t> limit;

    friend bool operator==(const LibraryFilter&, const LibraryFilter&) = default;
};

}  // namespace pellora::core
