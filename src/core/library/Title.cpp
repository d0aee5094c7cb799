#include "core/library/Title.hpp"

#include <utility>

#include "base/text/Text.hpp"

namespace pellora::core {

Title Title::make(Fields f) {
    Title t;
    t.id = f.id;
    t.kind = f.kind;
    t.tmdbId = f.tmdbId;
    t.tvdbId = f.tvdbId;
    t.imdbId = std::move(f.imdbId);
    t.sortTitle = f.sortTitle ? std::move(*f.sortTitle) : defaultSortTitle(f.title);
    t.title = std::move(f.title);
    t.year = f.year;
    t.overview = std::move(f.overview);
    t.status = std::move(f.status);
    t.monitored = f.monitored;
    t.monitorMode = f.monitorMode.value_or(f.kind == TitleKind::movie ? MonitorMode::movieOnly : MonitorMode::all);
    t.minimumAvailability = f.minimumAvailability;
    t.qualityProfileId = f.qualityProfileId;
    t.rootFolderId = f.rootFolderId;
    t.path = std::move(f.path);
    t.seriesType = f.seriesType;
    if (!t.seriesType && f.kind == TitleKind::series) t.seriesType = SeriesType::standard;
    t.addedAt = f.addedAt;
    t.posterPath = std::move(f.posterPath);
    t.backdropPath = std::move(f.backdropPath);
    t.deletedAt = f.deletedAt;
    t.createdAt = f.createdAt;
    t.updatedAt = f.updatedAt;
    t.releaseDate = f.releaseDate;
    t.inCinemasDate = f.inCinemasDate;
    t.digitalReleaseDate = f.digitalReleaseDate;
    t.physicalReleaseDate = f.physicalReleaseDate;
    return t;
}

std::string Title::defaultSortTitle(std::string_view title) {
    std::string lowered = base::toLower(title);
    for (std::string_view article : {"the ", "an ", "a "}) {
        if (std::string_view(lowered).starts_with(article)) {
            return lowered.substr(article.size());
        }
    }
    return lowered;
}

}  // namespace pellora::core
