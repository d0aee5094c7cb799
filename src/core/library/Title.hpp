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

struct Title {
    base::Uuid id;
    TitleKind kind = TitleKind::movie;
    std::optional<std::int64_t> tmdbId;
    std::optional<std::int64_t> tvdbId;
    std::optional<std::string> imdbId;
    std::string title;
    std::string sortTitle;
    std::optional<std::int64_t> year;
    std::optional<std::string> overview;
    std::optional<std::string> status;  // the metadata service's status text, as received
    bool monitored = true;
    MonitorMode monitorMode = MonitorMode::all;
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

    // Every field of a title, with three that are filled in when absent: `sortTitle` from
    // defaultSortTitle(title), `monitorMode` as movieOnly for a movie and all for a series, and
    // `seriesType` as standard for a series (a movie keeps none). Given values stay unchanged.
    struct Fields {
        base::Uuid id;
        TitleKind kind = TitleKind::movie;
        std::optional<std::int64_t> tmdbId;
        std::optional<std::int64_t> tvdbId;
        std::optional<std::string> imdbId;
        std::string title;
        std::optional<std::string> sortTitle;
        std::optional<std::int64_t> year;
        std::optional<std::string> overview;
        std::optional<std::string> status;
        bool monitored = true;
        std::optional<MonitorMode> monitorMode;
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
    };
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
    static constexpr auto fields = std::make_tuple(
        column("id", &Title::id), column("kind", &Title::kind), column("tmdbId", &Title::tmdbId),
        column("tvdbId", &Title::tvdbId), column("imdbId", &Title::imdbId), column("title", &Title::title),
        column("sortTitle", &Title::sortTitle), column("year", &Title::year), column("overview", &Title::overview),
        column("status", &Title::status), column("monitored", &Title::monitored),
        column("monitorMode", &Title::monitorMode), column("minimumAvailability", &Title::minimumAvailability),
        column("qualityProfileId", &Title::qualityProfileId), column("rootFolderId", &Title::rootFolderId),
        column("path", &Title::path), column("seriesType", &Title::seriesType), column("addedAt", &Title::addedAt),
        column("posterPath", &Title::posterPath), column("backdropPath", &Title::backdropPath),
        column("deletedAt", &Title::deletedAt), column("createdAt", &Title::createdAt),
        column("updatedAt", &Title::updatedAt), column("releaseDate", &Title::releaseDate),
        column("inCinemasDate", &Title::inCinemasDate), column("digitalReleaseDate", &Title::digitalReleaseDate),
        column("physicalReleaseDate", &Title::physicalReleaseDate));
};

}  // namespace pellora::core
