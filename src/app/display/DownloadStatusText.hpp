#pragma once
// The status texts of a running download, shared by the activity row and the title page's download
// line so both word readiness the same way. Inputs may come straight from a torrent sample: a
// fraction or time that is not finite or is negative never reaches a text. Localisable; any thread.

#include <optional>

#include <QString>

namespace pellora::app {

// A download at or above this done fraction can be watched while it continues.
inline constexpr double kReadyToWatchFraction = 0.04;

// What a download's texts are built from. `etaSeconds` is the time left when known.
struct DownloadProgress {
    double fraction = 0;
    std::optional<double> etaSeconds;
    std::optional<double> bytesPerSecond;
};

struct DownloadStatus {
    double fraction = 0;        // the done fraction as drawn: 0 for NaN or below, 1 above 1
    bool readyToWatch = false;  // fraction >= kReadyToWatchFraction
    QString headline;           // "Downloading · ready to watch now" / "Downloading · almost ready to watch"
    QString detail;             // percentage, then the time left and the speed when known
    QString activityLine;       // the activity row's line: "Ready to watch  ·  ~12 min left  ·  …"
                                // or "Ready to watch in …  ·  …"; an unknown time counts as 0
};

DownloadStatus downloadStatusText(const DownloadProgress& progress);

// The done fraction as drawn: not-a-number and negatives are 0, anything above 1 is 1.
double shownFraction(double fraction);
// A time, speed or size that can be shown: finite and not negative, else none.
std::optional<double> shownAmount(std::optional<double> value);

// Seconds until the ready fraction is reached at the current pace, for a download below it.
double readyInSeconds(double fraction, double etaSeconds);

// The activity row's time left: the live estimate when there is one, else the rest of the item's
// total time, else 0.
double activityEtaSeconds(std::optional<double> liveEtaSeconds, double fraction, std::optional<double> totalSeconds);

}  // namespace pellora::app
