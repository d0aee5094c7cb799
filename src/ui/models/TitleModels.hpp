#pragma once
// The values of a title page, its seasons and episodes, the activity list and one live sample of
// download progress. Plain values like the display models: any thread, equality over every field.

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include <QDateTime>
#include <QString>

#include "ui/models/DisplayModels.hpp"

namespace pellora::ui {

struct EpisodeModel {
    QString id;  // the title's UUID text, "-s", the season and "e" with the episode number
    std::int64_t season = 0;
    std::int64_t number = 0;
    QString title;
    QString overview;
    std::int64_t runtimeMinutes = 0;
    std::optional<QDateTime> airDate;
    Artwork still = Artwork::generated({});
    WatchState watch = WatchState::unwatched();
    Availability availability = Availability::missing;
    std::optional<double> downloadFraction;
    std::optional<Quality> quality;

    friend bool operator==(const EpisodeModel&, const EpisodeModel&) = default;
};

// The live-progress id of an episode of a title.
QString episodeProgressId(const QString& titleId, std::int64_t season, std::int64_t number);

struct SeasonModel {
    std::int64_t number = 0;
    std::vector<EpisodeModel> episodes;

    std::int64_t id() const { return number; }
    // "Specials" for season 0, otherwise "Season N".
    QString title() const;
    std::int64_t watchedCount() const;
    // The first episode, in list order, that is neither watched nor unaired.
    std::optional<EpisodeModel> firstUnwatched() const;

    friend bool operator==(const SeasonModel&, const SeasonModel&) = default;
};

struct ResumePoint {
    QString label;
    double fraction = 0;
    std::int64_t remainingMinutes = 0;

    friend bool operator==(const ResumePoint&, const ResumePoint&) = default;
};

struct TitleDetail {
    PosterItem item;
    std::optional<QString> tagline;
    QString overview;
    QString certification;
    std::optional<double> score;
    std::optional<std::int64_t> runtimeMinutes;
    std::vector<QString> cast;
    std::vector<SeasonModel> seasons;
    std::optional<ResumePoint> resume;
    std::vector<QString> fileInfo;

    const QString& id() const { return item.id; }

    friend bool operator==(const TitleDetail&, const TitleDetail&) = default;
};

enum class ActivityPhase { searching, downloading, importing, subtitles, ready, failed };
inline constexpr ActivityPhase kAllActivityPhases[] = {ActivityPhase::searching, ActivityPhase::downloading,
                                                       ActivityPhase::importing, ActivityPhase::subtitles,
                                                       ActivityPhase::ready,     ActivityPhase::failed};
std::optional<ActivityPhase> activityPhaseFromRaw(std::string_view raw);
QString rawValue(ActivityPhase phase);

struct ActivityItem {
    QString id;  // for a running download: its info hash, also its live-progress id
    QString titleID;
    QString title;
    QString detail;
    Artwork poster = Artwork::generated({});
    ActivityPhase phase = ActivityPhase::searching;
    double fraction = 0;
    std::optional<double> totalSeconds;
    std::optional<double> bytesPerSecond;
    std::optional<std::int64_t> peers;
    std::optional<Quality> quality;
    QDateTime date;
    std::optional<QString> failureMessage;

    bool isActive() const { return phase <= ActivityPhase::subtitles; }

    friend bool operator==(const ActivityItem&, const ActivityItem&) = default;
};

struct ProgressUpdate {
    QString id;
    double fraction = 0;
    std::optional<double> etaSeconds;
    std::optional<double> bytesPerSecond;

    friend bool operator==(const ProgressUpdate&, const ProgressUpdate&) = default;
};

using ProgressBatch = std::vector<ProgressUpdate>;

}  // namespace pellora::ui
