/*
 * Fills numbers into short label patterns; the episode label alone does not go through
 * ui::localized.
 */
#include "app/display/LibraryTexts.hpp"

#include "ui/Localized.hpp"

namespace pellora::app {

QString seasonsText(std::int64_t seasons) {
    if (seasons == 1) return ui::localized("1 Season");
    // Zero also lands here and reads "0 Seasons".
    return ui::localized("%1 Seasons").arg(seasons);
}

QString minutesLeftText(std::int64_t minutes) { return ui::localized("%1 min left").arg(minutes); }

QString episodeLabel(std::int64_t season, std::int64_t episode) {
    return QStringLiteral("S%1 \u00B7 E%2").arg(season).arg(episode);
}

}  // namespace pellora::app
