#include "ui/models/EpisodeListModel.hpp"

#include "ui/Localized.hpp"
#include "ui/models/CatalogueLayout.hpp"
#include "ui/models/PosterListModel.hpp"

namespace pellora::ui {

EpisodeListModel::EpisodeListModel(QObject* parent)
    : KeyedListModel({"number", "title", "titleLine", "metadataLine", "overview", "still", "watchKind", "watchFraction",
                      "watched", "availability", "downloadFraction", "quality", "showsQualityBadge", "playable",
                      "accessibleName", "accessibleValue", "toggleWatchedTitle", "toggleWatchedSymbol"},
                     parent) {}

void EpisodeListModel::setEpisodes(std::vector<EpisodeModel> episodes) {
    std::vector<QString> ids;
    std::vector<Row> rows;
    for (const EpisodeModel& e : episodes) {
        const bool watched = e.watch.kind() == WatchState::Kind::watched;
        const auto fraction = e.watch.fraction();
        ids.push_back(e.id);
        rows.push_back(Row{
            QVariant(),
            static_cast<qint64>(e.number),
            e.title,
            layout::episodeTitleLine(e),
            layout::episodeMetadataLine(e),
            e.overview,
            artworkValue(e.still),
            watchKindName(e.watch),
            fraction ? QVariant(*fraction) : QVariant(),
            watched,
            availabilityName(e.availability),
            e.downloadFraction ? QVariant(*e.downloadFraction) : QVariant(),
            qualityValue(e.quality),
            e.quality.has_value() &&
                (e.availability == Availability::local || e.availability == Availability::importing),
            e.availability != Availability::unaired,
            layout::episodeAccessibilityLabel(e),
            layout::episodeAccessibilityValue(e),
            watched ? localized("Mark as Unwatched") : localized("Mark as Watched"),
            watched ? QStringLiteral("eye.slash") : QStringLiteral("eye"),
        });
    }
    const std::vector<std::size_t> kept = applyRows(ids, std::move(rows));
    std::vector<EpisodeModel> stored;
    stored.reserve(kept.size());
    for (const std::size_t i : kept) stored.push_back(std::move(episodes[i]));
    m_episodes = std::move(stored);
}

}  // namespace pellora::ui
