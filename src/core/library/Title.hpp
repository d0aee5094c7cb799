#pragma once
// One movie or series in the user's library (table `title`). A plain value; whoever builds or saves
// it supplies its time stamps. A title is deleted softly by setting `deletedAt` and is live while
// that is absent; among live titles at most one of a kind has a given TMDB or TVDB id.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>

#include "base/Date.hpp"
#include "base/Uuid.hpp"
#include "core/library/MinimumAvailability.hpp"
#include "core/library/MonitorMode.hpp"
#include "core/library/SeriesType.hpp"
#include "core/library/TitleKind.hpp"
#include "core/records/db/Record.hpp"

namespace pellora::core {

namespace detail {

template <class T>
using Required = T;

template <class T>
inline constexpr bool isOptional = false;
template <class T>
inline constexpr bool isOptional<std::optional<T>> = true;

// A field's default in a stored title; none where the field may be left out.
template <class T, class V>
constexpr T storedDefault(V value) {
    if constexpr (isOptional<T>) {
        return std::nullopt;
    } else {
        return value;
    }
}

}  // namespace detail

// The fields of a title, declared once for its two forms: `Slot` is the plain type in a stored
// title and std::optional in `Title::Fields`, where `sortTitle` and `monitorMode` may be left out.
template <template <class> class Slot>
struct TitleFieldsOf {
    base::Uuid id;
    TitleKind kind = TitleKind::movie;
    std::optional<std::int64_t> tmdbId;
    std::optional<std::int64_t> tvdbId;
    std::optional<std::string> imdbId;
    std::string title;
    Slot<std::string> sortTitle;
    std::optional<std::int64_t> year;
    std::optional<std::string> overview;
    std::optional<std::string> status;  // the metadata service's status text, as received
    bool monitored = true;
    Slot<MonitorMode> monitorMode = detail::storedDefault<Slot<MonitorMode>>(MonitorMode::all);
    std::optional<MinimumAvailability> minimumAvailability;
    std::optional<base::Uuid> qualityProfileId;
    std::optional<base::Uuid> rootFolderId;
    std::optional<std::string> path;
    std::optional<SeriesType> seriesType;
    base::Date addedAt;
    std::optional<std::string> posterPath;
    std::optional<std::string> backdropPath;
    std::optional<base::Date> deletedAt;
    base::Date createdAt;
    base::Date updatedAt;
    std::optional<base::Date> releaseDate;
    std::optional<base::Date> inCinemasDate;
    std::optional<base::Date> digitalReleaseDate;
    std::optional<base::Date> physicalReleaseDate;

    // Every field under its column name, in column order.
    static constexpr auto columns() {
        using T = TitleFieldsOf;
        return std::make_tuple(
            column("id", &T::id), column("kind", &T::kind), column("tmdbId", &T::tmdbId), column("tvdbId", &T::tvdbId),
            column("imdbId", &T::imdbId), column("title", &T::title), column("sortTitle", &T::sortTitle),
            column("year", &T::year), column("overview", &T::overview), column("status", &T::status),
            column("monitored", &T::monitored), column("monitorMode", &T::monitorMode),
            column("minimumAvailability", &T::minimumAvailability), column("qualityProfileId", &T::qualityProfileId),
            column("rootFolderId", &T::rootFolderId), column("path", &T::path), column("seriesType", &T::seriesType),
            column("addedAt", &T::addedAt), column("posterPath", &T::posterPath),
            column("backdropPath", &T::backdropPath), column("deletedAt", &T::deletedAt),
            column("createdAt", &T::createdAt), column("updatedAt", &T::updatedAt),
            column("releaseDate", &T::releaseDate), column("inCinemasDate", &T::inCinemasDate),
            column("digitalReleaseDate", &T::digitalReleaseDate),
            column("physicalReleaseDate", &T::physicalReleaseDate));
    }

    friend bool operator==(const TitleFieldsOf&, const TitleFieldsOf&) = default;
};

struct Title : TitleFieldsOf<detail::Required> {
    // Every field of a title, with three that are filled in when absent: `sortTitle` from
    // defaultSortTitle(title), `monitorMode` as movieOnly for a movie and all for a series, and
    // `seriesType` as standard for a series (a movie keeps none). Given values stay unchanged.
    using Fields = TitleFieldsOf<std::optional>;
    static Title make(Fields fields);

    // The sort key of a title text: lower-cased (locale-free), then one leading "the ", "an " or
    // "a " removed. Nothing is trimmed.
    static std::string defaultSortTitle(std::string_view title);

    bool isLive() const noexcept { return !deletedAt.has_value(); }

    friend bool operator==(const Title&, const Title&) = default;
};

template <>
struct RecordTraits<Title> {
    static constexpr std::string_view table = "title";
    static constexpr std::size_t keyCount = 1;
    static constexpr auto fields = Title::columns();
};

}  // namespace pellora::core
