#pragma once
// The library data source over the user's real library: the titles, episodes, files, watch states,
// torrents and grabs of the application database, the downloads that streaming tracks, and the
// metadata service for title pages. Every operation reads afresh (one snapshot per call, its
// queries in one read transaction on the database's own threads) and keeps nothing between calls;
// callers resume on their own executor, so the application model awaits it from the main thread.
// Copies share the same services. The progress streams run on the main executor, paced by the
// given scheduler (a virtual one in tests).

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include <QString>

#include "app/services/DownloadMonitor.hpp"
#include "base/Date.hpp"
#include "base/Uuid.hpp"
#include "core/library/SeasonDraft.hpp"
#include "core/library/SqlLibraryRepository.hpp"
#include "core/library/SqlWatchStateRepository.hpp"
#include "core/library/Title.hpp"
#include "core/library/WatchState.hpp"
#include "core/metadata/SeriesRecords.hpp"
#include "core/records/AppDatabase.hpp"
#include "core/records/SqlTorrentRepository.hpp"
#include "ui/models/LibraryDataSource.hpp"

namespace pellora::core {
class TMDBClient;
}

namespace pellora::ui {
class Scheduler;
}

namespace pellora::app {

// What the library reads of the downloads that playback streams: the download monitor's entries,
// sampling passes and progress updates. The monitor answers through `RealLibrary`'s own adapter;
// tests script it. Its operations never fail; they resume their caller.
class StreamedDownloads {
public:
    using Entry = DownloadMonitor::Entry;
    using Sample = DownloadMonitor::Sample;

    virtual ~StreamedDownloads() = default;
    // The tracked downloads, earliest start first.
    virtual asio::awaitable<std::vector<Entry>> activeEntries() = 0;
    virtual asio::awaitable<std::vector<Sample>> samples() = 0;
    virtual asio::awaitable<ui::ProgressBatch> progressUpdates() = 0;
};

class RealLibrary final : public ui::LibraryDataSource {
public:
    // The metadata client when one can be built, else none.
    using MetadataClient = std::function<asio::awaitable<std::shared_ptr<core::TMDBClient>>()>;
    using Now = std::function<base::Date()>;
    // Episode metadata by season number, then episode number.
    using EpisodeInfoTable = std::map<std::int64_t, std::map<std::int64_t, core::EpisodeInfo>>;

    // Per-title aggregates of one moment; a title without data has no key.
    struct Snapshot {
        std::unordered_map<base::Uuid, std::int64_t> seasonCount;
        std::unordered_map<base::Uuid, std::int64_t> episodeCount;
        std::unordered_map<base::Uuid, std::int64_t> watchedCount;
        std::unordered_map<base::Uuid, double> progress;
        std::unordered_map<base::Uuid, std::int64_t> fileResolution;
        std::unordered_map<base::Uuid, core::WatchState> movieWatch;
        std::unordered_set<base::Uuid> downloading;
    };

    // Over the service container's database, download monitor and metadata client. `tmdb` none:
    // pages come from the database alone. `scheduler` none: a Qt timer scheduler made on first use.
    // `now` dates the failed grabs of the activity and the unaired episodes of a page.
    RealLibrary(core::AppDatabase database, std::shared_ptr<DownloadMonitor> monitor, MetadataClient tmdb,
                std::shared_ptr<ui::Scheduler> scheduler = nullptr, Now now = base::currentDate);
    // The same over any source of streamed downloads (none: nothing is being streamed).
    RealLibrary(core::AppDatabase database, std::shared_ptr<StreamedDownloads> downloads, MetadataClient tmdb,
                std::shared_ptr<ui::Scheduler> scheduler = nullptr, Now now = base::currentDate);
    ~RealLibrary() override;

    asio::awaitable<std::vector<ui::ShelfModel>> homeShelves() override;
    asio::awaitable<std::vector<ui::PosterItem>> library() override;
    asio::awaitable<std::optional<ui::TitleDetail>> detail(QString id) override;
    asio::awaitable<std::vector<ui::ActivityItem>> activity() override;
    base::AsyncQueue<ui::ProgressBatch> progressUpdates() override;

    asio::awaitable<Snapshot> snapshot() const;
    // The seasons of a series page (specials first), with each episode's watch state and availability.
    asio::awaitable<std::vector<ui::SeasonModel>> seasonModels(core::Title title, EpisodeInfoTable episodeInfo) const;
    // Fetches every season the details list, merges them into the library and returns their
    // episode metadata. Never fails: a failed season is left out, a failed merge is dropped.
    asio::awaitable<EpisodeInfoTable> completeSeasons(core::Title title, core::SeriesDetails details,
                                                      std::shared_ptr<core::TMDBClient> client) const;

    // The poster item of one title from a snapshot.
    static ui::PosterItem posterItems(const core::Title& title, const Snapshot& snapshot);
    // The activity item of one sampled stream of a library title.
    static ui::ActivityItem streamActivityItem(const StreamedDownloads::Sample& sample, const core::Title& title);

    struct Parts;

private:
    std::shared_ptr<Parts> m_parts;
};

}  // namespace pellora::app
