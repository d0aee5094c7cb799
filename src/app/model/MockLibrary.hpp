#pragma once
// The simulated library: a fixed sample catalogue of 28 series and 32 movies with watch states,
// availability, qualities, generated artwork and simulated downloads, built once from a seed table
// and the moment of construction. It stands in for the real library when sample data is asked for
// or the library cannot be opened, and it is the data of the screenshots and the views' tests.
// Immutable after construction; every operation may run on any thread. The progress streams run
// on the main executor with the given scheduler (a virtual one in tests).

#include <memory>
#include <optional>
#include <vector>

#include <QDateTime>
#include <QString>

#include "ui/models/LibraryDataSource.hpp"

namespace pellora::ui {
class Scheduler;
}

namespace pellora::app {

class MockLibrary final : public ui::LibraryDataSource {
public:
    struct EpisodeRef {
        int season = 0;
        int number = 0;
        friend bool operator==(const EpisodeRef&, const EpisodeRef&) = default;
    };

    // One simulated download; its progress samples and activity item carry `progressID`.
    struct Download {
        QString progressID;
        QString titleID;
        QString label;
        double startFraction = 0;
        double totalSeconds = 0;
        double baseSpeed = 0;
        int peers = 0;
        ui::Quality quality;
        std::optional<EpisodeRef> episode;  // only the single episodes inside a season pack
    };

    // `scheduler` paces the progress streams; none: a Qt timer scheduler made on first use.
    explicit MockLibrary(QDateTime now, std::shared_ptr<ui::Scheduler> scheduler = nullptr);
    ~MockLibrary() override;

    asio::awaitable<std::vector<ui::ShelfModel>> homeShelves() override;
    asio::awaitable<std::vector<ui::PosterItem>> library() override;
    asio::awaitable<std::optional<ui::TitleDetail>> detail(QString id) override;
    asio::awaitable<std::vector<ui::ActivityItem>> activity() override;
    base::AsyncQueue<ui::ProgressBatch> progressUpdates() override;

    // The synchronous forms of the operations above (the data is immutable).
    std::vector<ui::PosterItem> items() const;
    std::vector<ui::ShelfModel> shelves() const;
    std::optional<ui::TitleDetail> titleDetail(const QString& id) const;
    std::vector<ui::ActivityItem> activityItems() const;

    // One batch of the progress stream, advancing `fractions` (one per download, in order) by
    // tick `t`. The stream starts from the start fractions with t = 0.
    static ui::ProgressBatch progressBatch(const std::vector<Download>& downloads, std::vector<double>& fractions,
                                           double t);

    const QDateTime& now() const { return m_now; }
    const std::vector<Download>& downloads() const { return m_downloads; }

    struct Seed;
    struct Entry;

private:
    std::vector<ui::SeasonModel> seasonModels(const Entry& entry) const;

    std::vector<Entry> m_entries;
    QDateTime m_now;
    std::vector<Download> m_downloads;
    std::shared_ptr<ui::Scheduler> m_scheduler;
};

}  // namespace pellora::app
