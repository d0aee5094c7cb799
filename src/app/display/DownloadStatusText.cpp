/*
 * Turns raw download progress into the texts and the bounded fraction a download is shown with.
 * Fractions and amounts are cleaned first, so NaN, infinite or negative input never reaches the
 * arithmetic or the formatters. The headline and activity line then switch on one readiness
 * threshold, which also decides when the remaining wait becomes zero.
 */
#include "app/display/DownloadStatusText.hpp"

#include <algorithm>
#include <cmath>

#include <QStringList>

#include "ui/Formatters.hpp"
#include "ui/Localized.hpp"

namespace pellora::app {

namespace {

const QString kSeparator = QStringLiteral("  \u00B7  ");

}  // namespace

double shownFraction(double fraction) {
    if (!(fraction > 0)) return 0;  // NaN as well
    return std::min(fraction, 1.0);
}

// Zero is a valid amount and is kept; negative, NaN and infinite values become none.
std::optional<double> shownAmount(std::optional<double> value) {
    if (!value || !std::isfinite(*value) || *value < 0) return std::nullopt;
    return value;
}

double readyInSeconds(double fraction, double etaSeconds) {
    const double f = shownFraction(fraction);
    const double eta = shownAmount(etaSeconds).value_or(0);
    if (f >= kReadyToWatchFraction) return 0;
    // The ETA covers the remaining 1 - f, so the wait is the share of it up to the threshold. The
    // 0.01 floor keeps the divisor away from zero.
    return (kReadyToWatchFraction - f) * eta / std::max(1 - f, 0.01);
}

// A usable live ETA wins, even zero; otherwise the total is scaled by what remains: 0.25 of 3600 s
// leaves 2700 s.
double activityEtaSeconds(std::optional<double> liveEtaSeconds, double fraction, std::optional<double> totalSeconds) {
    if (const auto live = shownAmount(liveEtaSeconds)) return *live;
    const auto total = shownAmount(totalSeconds);
    if (!total) return 0;
    return (1 - shownFraction(fraction)) * *total;
}

DownloadStatus downloadStatusText(const DownloadProgress& progress) {
    DownloadStatus status;
    status.fraction = shownFraction(progress.fraction);
    status.readyToWatch = status.fraction >= kReadyToWatchFraction;
    const auto eta = shownAmount(progress.etaSeconds);
    const auto speed = shownAmount(progress.bytesPerSecond);

    status.headline = status.readyToWatch ? ui::localized("Downloading \u00B7 ready to watch now")
                                          : ui::localized("Downloading \u00B7 almost ready to watch");

    const QString percent = ui::formatters::percent(status.fraction);
    QStringList detail{percent};
    if (eta) detail << ui::localized("%1 left").arg(ui::formatters::approximate(*eta));
    if (speed) detail << ui::formatters::speed(*speed);
    status.detail = detail.join(kSeparator);

    QStringList parts{percent};
    if (speed) parts << ui::formatters::speed(*speed);
    const QString joined = parts.join(kSeparator);
    const double etaOrZero = eta.value_or(0);
    // Both texts are passed to one arg() call, so a percent sign inside them is not read as a
    // placeholder.
    if (status.readyToWatch) {
        status.activityLine = ui::localized("Ready to watch  \u00B7  %1 left  \u00B7  %2")
                                  .arg(ui::formatters::approximate(etaOrZero), joined);
    } else {
        status.activityLine = ui::localized("Ready to watch in %1  \u00B7  %2")
                                  .arg(ui::formatters::approximate(readyInSeconds(status.fraction, etaOrZero)), joined);
    }
    return status;
}

}  // namespace pellora::app
