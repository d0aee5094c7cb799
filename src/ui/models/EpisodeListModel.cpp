/*
 * Turns episodes into rows for a keyed list: each episode's texts, flags and fractions are worked
 * out once, stored as separate role values and gathered again in one EpisodeRowValue. The base
 * model's applyRows compares these rows with the ones shown and signals the differences. The
 * episodes that got a row are then stored in row order, so one row number serves both the rows and
 * episodes().
 */
#include "ui/models/EpisodeListModel.hpp"

#include "ui/Localized.hpp"
#include "ui/models/CatalogueLayout.hpp"
#include "ui/models/PosterListModel.hpp"

namespace pellora::ui {

// The order is a contract with setEpisodes: a row holds its values in this order after a slot for
// the id, so "number" is column 1 and "episode" column 19. A value left out there would shift the
// later ones under the wrong names.
EpisodeListModel::EpisodeListModel(QObject* parent)
    : KeyedListModel({"number", "title", "titleLine", "metadataLine", "overview", "still", "watchKind", "watchFraction",
                      "watched", "availability", "downloadFraction", "quality", "showsQualityBadge", "playable",
                      "accessibleName", "accessibleValue", "toggleWatchedTitle", "toggleWatchedSymbol", "episode"},
                     parent) {}

void EpisodeListModel::setEpisodes(std::vector<EpisodeModel> episodes) {
    std::vector<QString> ids;
    std::vector<Row> rows;
    for (const EpisodeModel& e : episodes) {
        const bool watched = e.watch.kind() == WatchState::Kind::watched;
        const auto fraction = e.watch.fraction();
        ids.push_back(e.id);
        const EpisodeRowValue value{
            .itemId = e.id,
            .titleLine = layout::episodeTitleLine(e),
            .metadataLine = layout::episodeMetadataLine(e),
            .overview = e.overview,
            .still = ArtworkValue::of(e.still),
            .watchKind = watchKindName(e.watch),
            .watchFraction = fraction.value_or(0),
            .watched = watched,
            .availability = availabilityName(e.availability),
            .hasDownloadFraction = e.downloadFraction.has_value(),
            .downloadFraction = e.downloadFraction.value_or(0),
            .quality = qualityValue(e.quality),
            .showsQualityBadge = e.quality.has_value() &&
                                 (e.availability == Availability::local || e.availability == Availability::importing),
            .playable = e.availability != Availability::unaired,
            .accessibleName = layout::episodeAccessibilityLabel(e),
            .accessibleValue = layout::episodeAccessibilityValue(e),
            .toggleWatchedTitle = watched ? localized("Mark as Unwatched") : localized("Mark as Watched"),
            .toggleWatchedSymbol = watched ? QStringLiteral("eye.slash") : QStringLiteral("eye"),
        };
        // The first slot stays empty because diff writes the id into it. A missing fraction is
        // undefined in its own role, while `value` carries 0 for it.
        rows.push_back(Row{
            QVariant(),
            static_cast<qint64>(e.number),
            e.title,
            value.titleLine,
            value.metadataLine,
            value.overview,
            QVariant::fromValue(value.still),
            value.watchKind,
            fraction ? QVariant(*fraction) : QVariant(),
            value.watched,
            value.availability,
            e.downloadFraction ? QVariant(*e.downloadFraction) : QVariant(),
            value.quality,
            value.showsQualityBadge,
            value.playable,
            value.accessibleName,
            value.accessibleValue,
            value.toggleWatchedTitle,
            value.toggleWatchedSymbol,
            QVariant::fromValue(value),
        });
    }
    // Ids a, b, a give the kept positions 0 and 1, so the third episode is dropped below just as
    // its row was.
    const std::vector<std::size_t> kept = applyRows(ids, std::move(rows));
    std::vector<EpisodeModel> stored;
    stored.reserve(kept.size());
    for (const std::size_t i : kept) stored.push_back(std::move(episodes[i]));
    m_episodes = std::move(stored);
}

}  // namespace pellora::ui
