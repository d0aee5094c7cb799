/*
 * Derives ids, headings and watch figures from the plain title values, and converts activity
 * phases to and from their text.
 */
#include "ui/models/TitleModels.hpp"

#include <algorithm>

#include <QCoreApplication>

#include "ui/TextConversion.hpp"

namespace pellora::ui {

// Numbers are not padded: title "t", season 1, episode 5 gives "t-s1e5". Progress is matched by
// this text, so its form must agree with EpisodeModel::id.
QString episodeProgressId(const QString& titleId, std::int64_t season, std::int64_t number) {
    return titleId + QStringLiteral("-s") + QString::number(season) + u'e' + QString::number(number);
}

QString SeasonModel::title() const {
    if (number == 0) return QCoreApplication::translate("Pellora", "Specials");
    return QCoreApplication::translate("Pellora", "Season %1").arg(number);
}

std::int64_t SeasonModel::watchedCount() const {
    return std::count_if(episodes.begin(), episodes.end(),
                         [](const EpisodeModel& e) { return e.watch.kind() == WatchState::Kind::watched; });
}

std::optional<EpisodeModel> SeasonModel::firstUnwatched() const {
    for (const auto& e : episodes) {
        // An episode in progress counts as not watched, and one whose availability is missing is
        // still returned; only unaired ones are passed over.
        if (e.watch.kind() != WatchState::Kind::watched && e.availability != Availability::unaired) return e;
    }
    return std::nullopt;
}

// Searches through rawValue instead of a second table, so the two directions cannot drift apart.
// The match is exact, including case; a new phase must also be added to kAllActivityPhases to be
// found.
std::optional<ActivityPhase> activityPhaseFromRaw(std::string_view raw) {
    for (const ActivityPhase phase : kAllActivityPhases) {
        if (ui::utf8(rawValue(phase)) == raw) return phase;
    }
    return std::nullopt;
}

QString rawValue(ActivityPhase phase) {
    switch (phase) {
        case ActivityPhase::searching:
            return QStringLiteral("searching");
        case ActivityPhase::downloading:
            return QStringLiteral("downloading");
        case ActivityPhase::importing:
            return QStringLiteral("importing");
        case ActivityPhase::subtitles:
            return QStringLiteral("subtitles");
        case ActivityPhase::ready:
            return QStringLiteral("ready");
        case ActivityPhase::failed:
            return QStringLiteral("failed");
    }
    return {};
}

}  // namespace pellora::ui
