/*
 * Decides what the activity screen lists, when it reloads and how a row looks, from values passed
 * in, the current time included. An item's phase drives much of it: it helps pick the section in
 * activitySections and selects the marker, pill or bar in activityRowDisplay. torrentStateKeys
 * feeds TorrentStateWatch, the one piece here that keeps state between calls, and firstFailedID
 * supplies ids of the kind that dismissedAfterLoad compares.
 */
#include "app/screens/activity/ActivityRules.hpp"

#include <algorithm>
#include <cmath>

#include "app/display/DownloadStatusText.hpp"
#include "base/RawValue.hpp"
#include "ui/Formatters.hpp"
#include "ui/Localized.hpp"
#include "ui/TextConversion.hpp"

namespace pellora::app {

// Each item lands in exactly one list, by the first test that matches, and keeps its relative
// order there. Failure is tested first, so a failed item never counts as in progress.
ActivitySections activitySections(const std::vector<ui::ActivityItem>& items, const QDateTime& now,
                                  const QTimeZone& zone) {
    ActivitySections sections;
    // Both days are taken in the same zone: 23:30 UTC is already tomorrow at UTC+2, so comparing
    // UTC dates would misplace items near midnight.
    const QDate today = now.toTimeZone(zone).date();
    for (const auto& item : items) {
        if (item.phase == ui::ActivityPhase::failed) {
            sections.attention.push_back(item);
        } else if (item.isActive()) {
            sections.inProgress.push_back(item);
        } else if (item.date.isValid() && item.date.toTimeZone(zone).date() == today) {
            sections.today.push_back(item);
        } else {
            // Items without a valid date end up here too, whatever today is.
            sections.earlier.push_back(item);
        }
    }
    return sections;
}

std::optional<QString> firstFailedID(const std::vector<ui::ActivityItem>& items) {
    for (const auto& item : items) {
        if (item.phase == ui::ActivityPhase::failed) return item.id;
    }
    return std::nullopt;
}

bool dismissedAfterLoad(bool dismissed, const std::optional<QString>& before, const std::optional<QString>& after) {
    // Ids "a" and "a" keep the flag; "a" to "b", or "a" to none, clears it, so the next failure
    // shows.
    return before == after ? dismissed : false;
}

QSet<QString> torrentStateKeys(const std::vector<core::Torrent>& rows) {
    QSet<QString> keys;
    keys.reserve(static_cast<qsizetype>(rows.size()));
    for (const auto& row : rows) {
        // State is part of the key, so one torrent changing state replaces its key and makes the
        // sets differ, while the order of rows makes no difference.
        keys.insert(
            ui::qtext(row.infoHash.hex()) + u':' +
            QLatin1String(base::rawValue(row.state).data(), static_cast<qsizetype>(base::rawValue(row.state).size())));
    }
    return keys;
}

bool TorrentStateWatch::reloadFor(const std::vector<core::Torrent>& rows) {
    QSet<QString> keys = torrentStateKeys(rows);
    const bool reload = m_seen && *m_seen != keys;
    m_seen = std::move(keys);
    return reload;
}

namespace {

QString relativeToNow(const QDateTime& date, const QDateTime& now) { return ui::formatters::relativeDate(date, now); }

}  // namespace

ActivityRowDisplay activityRowDisplay(const ui::ActivityItem& item, const std::optional<ui::ProgressUpdate>& box,
                                      const QDateTime& now) {
    using Phase = ui::ActivityPhase;
    using Bar = ActivityRowDisplay::Bar;
    using Tone = ActivityRowDisplay::Tone;
    ActivityRowDisplay row;
    row.showsQuality = item.quality.has_value() && item.phase != Phase::searching;
    // The default text; the ready and downloading cases replace it below.
    row.statusText = item.detail;
    const auto pill = [&row](const char* text, const char* symbol, ui::chrome::StatusKind kind) {
        row.pillText = ui::localized(text);
        row.pillSymbol = QString::fromUtf8(symbol);
        row.pillKind = kind;
    };
    switch (item.phase) {
        case Phase::searching:
            row.markerSymbol = QStringLiteral("magnifyingglass");
            row.bar = Bar::indeterminate;
            pill("Searching", "magnifyingglass", ui::chrome::StatusKind::info);
            break;
        case Phase::importing:
            row.markerSymbol = QStringLiteral("tray.and.arrow.down");
            row.bar = Bar::indeterminate;
            pill("Importing", "tray.and.arrow.down", ui::chrome::StatusKind::info);
            break;
        case Phase::subtitles:
            row.markerSymbol = QStringLiteral("captions.bubble");
            row.bar = Bar::indeterminate;
            pill("Subtitles", "captions.bubble", ui::chrome::StatusKind::info);
            break;
        case Phase::ready:
            row.markerSymbol = QStringLiteral("checkmark");
            row.markerTone = Tone::green;
            row.statusText = item.detail + QStringLiteral("  \u00B7  ") + relativeToNow(item.date, now);
            pill("Ready", "checkmark", ui::chrome::StatusKind::success);
            break;
        case Phase::failed:
            row.markerSymbol = QStringLiteral("exclamationmark");
            row.markerTone = Tone::orange;
            pill("Needs attention", "exclamationmark.triangle", ui::chrome::StatusKind::warning);
            break;
        case Phase::downloading: {
            row.markerSymbol = QStringLiteral("arrow.down");
            row.bar = Bar::determinate;
            row.showsWatch = true;
            // Live progress wins over the stored item where there is a box; its speed is used only
            // if shownAmount accepts it, else the item's.
            const double fraction = box ? box->fraction : item.fraction;
            const double eta = activityEtaSeconds(box ? box->etaSeconds : std::nullopt, fraction, item.totalSeconds);
            std::optional<double> speed = box ? box->bytesPerSecond : std::nullopt;
            if (!shownAmount(speed)) speed = item.bytesPerSecond;
            const DownloadStatus status =
                downloadStatusText({.fraction = fraction, .etaSeconds = eta, .bytesPerSecond = speed});
            row.statusText = status.activityLine;
            row.statusIsGreen = status.readyToWatch;
            // NaN becomes 0: since NaN is unequal to itself, a row holding it would differ from an
            // identical row at every comparison.
            row.fraction = std::isnan(fraction) ? 0 : fraction;
            row.watchEnabled = status.readyToWatch;
            row.watchHint =
                status.readyToWatch ? ui::localized("Starts streaming") : ui::localized("Not buffered enough yet");
            break;
        }
    }
    return row;
}

double progressFillWidth(double trackWidth, double fraction) {
    if (!(trackWidth > 0)) return 0;
    // On a track of 200, 0.5 fills 100, 0.01 gives 2 and is raised to 5, and 1.3 is held at 200.
    const double shown = std::isnan(fraction) ? 0 : (fraction < 1 ? trackWidth * fraction : trackWidth);
    return std::min(std::max(5.0, shown), std::max(trackWidth, 5.0));
}

}  // namespace pellora::app
