#pragma once
// The limits and rules the download manager runs its torrents by. A plain value; `make` clamps the
// three fields that have a floor. Rate limits are bytes per second; absent means unlimited.

#include <algorithm>
#include <cstdint>
#include <optional>

namespace pellora::engine {

struct DownloadManagerConfiguration {
    int maximumActiveDownloads = 3;  // at least 1
    int maximumActiveSeeds = 5;      // at least 0
    std::optional<std::int64_t> globalDownloadLimit;
    std::optional<std::int64_t> globalUploadLimit;
    std::int64_t reservedFreeSpaceBytes = 2147483648;  // at least 0; must stay free beyond a download's size
    bool pauseOnBattery = false;
    bool preventSleepWhileDownloading = true;
    bool removeAfterSeedGoal = false;  // remove an imported torrent (keeping its files) once its goal is met
    std::optional<double> defaultSeedRatioGoal = 2.0;
    std::optional<std::int64_t> defaultSeedTimeGoalMinutes;

    // The given values with the floors applied. The defaults above are the application's.
    static DownloadManagerConfiguration make(DownloadManagerConfiguration values) {
        values.maximumActiveDownloads = std::max(values.maximumActiveDownloads, 1);
        values.maximumActiveSeeds = std::max(values.maximumActiveSeeds, 0);
        values.reservedFreeSpaceBytes = std::max<std::int64_t>(values.reservedFreeSpaceBytes, 0);
        return values;
    }

    friend bool operator==(const DownloadManagerConfiguration&, const DownloadManagerConfiguration&) = default;
};

}  // namespace pellora::engine
