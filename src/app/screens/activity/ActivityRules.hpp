#pragma once
// The activity screen's rules as plain values: the four lists an activity load is split into (by
// the day of the user's calendar), when a dismissed failure notice comes back, the set of (info
// hash, state) pairs the torrent watcher compares, and what one row shows for its item and live
// progress. Pure; any thread.

#include <optional>
#include <vector>

#include <QDateTime>
#include <QSet>
#include <QString>
#include <QTimeZone>

#include "core/records/Torrent.hpp"
#include "ui/components/ComponentRules.hpp"
#include "ui/models/TitleModels.hpp"

namespace pellora::app {

struct ActivitySections {
    std::vector<ui::ActivityItem> attention;   // failed, in the model's order
    std::vector<ui::ActivityItem> inProgress;  // searching, downloading, importing, subtitles
    std::vector<ui::ActivityItem> today;       // ready, dated within today in `zone`
    std::vector<ui::ActivityItem> earlier;     // ready, any other day

    friend bool operator==(const ActivitySections&, const ActivitySections&) = default;
};
ActivitySections activitySections(const std::vector<ui::ActivityItem>& items, const QDateTime& now,
                                  const QTimeZone& zone);

// The id of the first failed item, the one the notice shows.
std::optional<QString> firstFailedID(const std::vector<ui::ActivityItem>& items);
// A dismissed notice stays dismissed until the first failed item changes.
bool dismissedAfterLoad(bool dismissed, const std::optional<QString>& before, const std::optional<QString>& after);

// "infohash:state" per stored row.
QSet<QString> torrentStateKeys(const std::vector<core::Torrent>& rows);

// Remembers the first list it sees; after that, says whether a list changes the set of states
// (progress, sizes and times alone never do) and remembers it.
class TorrentStateWatch {
public:
    bool reloadFor(const std::vector<core::Torrent>& rows);

private:
    std::optional<QSet<QString>> m_seen;
};

// What one activity row shows.
struct ActivityRowDisplay {
    QString markerSymbol;
    enum class Tone { accent, green, orange } markerTone = Tone::accent;
    QString statusText;
    bool statusIsGreen = false;
    // The bar: none, determinate with `fraction`, or the indeterminate sweep.
    enum class Bar { none, determinate, indeterminate } bar = Bar::none;
    double fraction = 0;
    bool showsQuality = false;
    // Right side: the Watch button (and menu) while downloading, else a pill.
    bool showsWatch = false;
    bool watchEnabled = false;
    QString watchHint;
    QString pillText;
    QString pillSymbol;
    ui::chrome::StatusKind pillKind = ui::chrome::StatusKind::info;

    friend bool operator==(const ActivityRowDisplay&, const ActivityRowDisplay&) = default;
};
// `box` is the live progress under the item's id, when the tracker has one.
ActivityRowDisplay activityRowDisplay(const ui::ActivityItem& item, const std::optional<ui::ProgressUpdate>& box,
                                      const QDateTime& now);

// The fill of the row's bar: at least 5 points and never wider than the track.
double progressFillWidth(double trackWidth, double fraction);

}  // namespace pellora::app
