/*
 * Fills the catalogue's view models with fixed titles and episodes, without a library or a
 * download behind them. samplePosters() is the common source: the constructor, the search and the
 * hero header each build the list afresh, and the ids come from row order, so they agree between
 * calls. The episodes and the tracker's seeded progress refer to the second row by its id,
 * "sample-1", so moving rows breaks that link. The tracker gets a source that answers with empty
 * results and sends no progress, which leaves the seeded numbers standing.
 */
#include "previews/SampleCatalogue.hpp"

#include <vector>

#include <QTimeZone>

namespace pellora::previews {

using namespace pellora::ui;

namespace {

// A source with no library; its progress streams stay open and quiet.
class QuietSource final : public LibraryDataSource {
public:
    asio::awaitable<std::vector<ShelfModel>> homeShelves() override { co_return std::vector<ShelfModel>{}; }
    asio::awaitable<std::vector<PosterItem>> library() override { co_return std::vector<PosterItem>{}; }
    // No value means that the title is unknown; a request for details ends normally instead of
    // failing.
    asio::awaitable<std::optional<TitleDetail>> detail(QString) override { co_return std::nullopt; }
    asio::awaitable<std::vector<ActivityItem>> activity() override { co_return std::vector<ActivityItem>{}; }
    // Each call opens a separate queue and stores its producer for as long as the source lives, so
    // the reader waits instead of seeing the stream end.
    base::AsyncQueue<ProgressBatch> progressUpdates() override {
        auto [queue, producer] = base::AsyncQueue<ProgressBatch>::create();
        m_producers.push_back(std::move(producer));
        // A structured binding is not moved implicitly on return, so the move has to be written
        // out.
        return std::move(queue);
    }

private:
    std::vector<base::AsyncQueue<ProgressBatch>::Producer> m_producers;
};

// One row of the poster table. Texts are UTF-8 literals, since some hold a middle dot, and an
// empty download means that no fraction is shown for the title.
struct Sample {
    const char* title;
    const char* subtitle;
    MediaKind kind;
    double hue;
    Availability availability;
    WatchState watch;
    std::optional<double> download;
    bool inLibrary;
};

// The rows differ on purpose in what a poster has to draw: watched, part-watched and unwatched
// titles, several availabilities, an overlong title with no subtitle, and one title that is
// missing but in the library. Only the two downloading rows carry a fraction, 0.42 and 0.07.
std::vector<PosterItem> samplePosters() {
    const Sample samples[] = {
        {"The Long Orbit",
         "2024",
         MediaKind::movie,
         0.58,
         Availability::local,
         WatchState::inProgress(0.35),
         {},
         false},
        {"Harbour Lights", "2021 · 3 seasons", MediaKind::series, 0.08, Availability::downloading,
         WatchState::unwatched(), 0.42, false},
        {"Quiet Meridian", "2019", MediaKind::movie, 0.33, Availability::local, WatchState::watched(), {}, false},
        {"Paper Tigers", "2023", MediaKind::movie, 0.92, Availability::queued, WatchState::unwatched(), {}, false},
        {"Northbound",
         "2020 · 2 seasons",
         MediaKind::series,
         0.72,
         Availability::importing,
         WatchState::unwatched(),
         {},
         false},
        {"A Very Long Title That Does Not Fit On One Line",
         "",
         MediaKind::movie,
         0.15,
         Availability::missing,
         WatchState::unwatched(),
         {},
         false},
        {"Saltwater", "2018", MediaKind::movie, 0.47, Availability::missing, WatchState::unwatched(), {}, true},
        {"Glass Garden", "2022", MediaKind::movie, 0.25, Availability::unaired, WatchState::unwatched(), {}, false},
        {"Ember Street",
         "2017 · 5 seasons",
         MediaKind::series,
         0.02,
         Availability::local,
         WatchState::inProgress(0.8),
         {},
         false},
        {"Low Tide", "2016", MediaKind::movie, 0.64, Availability::downloading, WatchState::inProgress(0.1), 0.07,
         false},
        {"Winter Signal", "2015", MediaKind::movie, 0.84, Availability::local, WatchState::unwatched(), {}, false},
        {"Cinder & Ash", "2025", MediaKind::movie, 0.4, Availability::missing, WatchState::unwatched(), {}, false},
    };
    std::vector<PosterItem> items;
    // Counts rows from 0 and serves as both id and artwork variant: the first row is "sample-0"
    // and the twelfth "sample-11". New rows belong at the end, since one put earlier shifts the
    // ids that other code here spells out.
    int variant = 0;
    for (const Sample& s : samples) {
        const QString symbol = s.kind == MediaKind::movie ? QStringLiteral("film") : QStringLiteral("tv");
        // The backdrop keeps the poster's hue and symbol but takes the next variant, so row 1 uses
        // variants 1 and 2. The added date is the same for all rows, so it cannot be used to tell
        // their order.
        items.emplace_back(PosterItem::Fields{
            .id = QStringLiteral("sample-%1").arg(variant),
            .kind = s.kind,
            .title = QString::fromUtf8(s.title),
            .subtitle = QString::fromUtf8(s.subtitle),
            .addedAt = QDateTime(QDate(2024, 1, 1), QTime(12, 0), QTimeZone::utc()),
            .poster = Artwork::generated({.hue = s.hue, .symbol = symbol, .variant = variant}),
            .backdrop = Artwork::generated({.hue = s.hue, .symbol = symbol, .variant = variant + 1}),
            .watch = s.watch,
            .availability = s.availability,
            .downloadFraction = s.download,
            .quality = Quality::p1080,
            .isInLibrary = s.inLibrary,
        });
        ++variant;
    }
    return items;
}

// Builds the first season of "sample-1", the series in the second poster row. The six rows include
// an empty overview, one long enough to be cut, a runtime of 0 and episodes without a quality, so
// the list's optional parts are seen both present and absent.
std::vector<EpisodeModel> sampleEpisodes() {
    const QString title = QStringLiteral("sample-1");
    // The day is only the day of the month; month and year are chosen in the loop below from the
    // episode number.
    struct Row {
        const char* title;
        const char* overview;
        std::int64_t runtime;
        int day;
        WatchState watch;
        Availability availability;
        std::optional<double> download;
        std::optional<Quality> quality;
    };
    const Row rows[] = {
        {"Arrival",
         "A ferry captain finds a letter that was never posted, and the harbour starts to talk.",
         52,
         3,
         WatchState::watched(),
         Availability::local,
         {},
         Quality::p1080},
        {"Low Water",
         "The tide goes out further than anyone remembers.",
         48,
         10,
         WatchState::inProgress(0.25),
         Availability::local,
         {},
         Quality::uhdHDR},
        {"Lanterns", "", 47, 17, WatchState::unwatched(), Availability::downloading, 0.3, Quality::p1080},
        {"The Breakwater",
         "Storm season arrives early; an old rivalry resurfaces on the pier.",
         50,
         24,
         WatchState::unwatched(),
         Availability::queued,
         {},
         {}},
        {"Salt and Iron",
         "A long overview that runs on for a while so that it has to wrap onto a second line and "
         "then be cut short before it reaches a third line of text.",
         0,
         31,
         WatchState::unwatched(),
         Availability::missing,
         {},
         {}},
        {"Homecoming",
         "The season ends where it began.",
         55,
         7,
         WatchState::unwatched(),
         Availability::unaired,
         {},
         {}},
    };
    std::vector<EpisodeModel> episodes;
    std::int64_t number = 1;
    for (const Row& r : rows) {
        // Episodes 1 to 5 fall in March 2024 and the sixth on 7 April 2031, which keeps the
        // unaired one later than the rest. The day must exist in the chosen month: 31 is valid for
        // the fifth row in March but would give an invalid date in April.
        const QDate date = number < 6 ? QDate(2024, 3, r.day) : QDate(2031, 4, r.day);
        // The id is made from title, season and number by the same function that the tracker's
        // seed uses, so live progress can be matched to an episode. The hue rises by 0.05 a row,
        // from 0.13 for the first to 0.38 for the sixth, to tell the stills apart. Noon UTC keeps
        // the calendar day the same in most time zones.
        episodes.push_back(EpisodeModel{
            .id = episodeProgressId(title, 1, number),
            .season = 1,
            .number = number,
            .title = QString::fromUtf8(r.title),
            .overview = QString::fromUtf8(r.overview),
            .runtimeMinutes = r.runtime,
            .airDate = QDateTime(date, QTime(12, 0), QTimeZone::utc()),
            .still = Artwork::generated(
                {.hue = 0.08 + 0.05 * static_cast<double>(number), .symbol = QStringLiteral("tv"), .variant = number}),
            .watch = r.watch,
            .availability = r.availability,
            .downloadFraction = r.download,
            .quality = r.quality,
        });
        ++number;
    }
    return episodes;
}

}  // namespace

// The models and the tracker are children of the catalogue, so Qt deletes them with it and the raw
// pointers stay valid for its whole life.
SampleCatalogue::SampleCatalogue(QObject* parent)
    : QObject(parent),
      m_posters(new PosterListModel(this)),
      m_shelf(new ShelfViewModel(this)),
      m_wideShelf(new ShelfViewModel(this)),
      m_episodes(new EpisodeListModel(this)),
      m_tracker(new DownloadTracker(std::make_shared<QuietSource>(), nullptr, this)) {
    const std::vector<PosterItem> items = samplePosters();
    m_posters->setItems(items);
    // Every poster gets Play, and the local ones, rows 0, 2, 8 and 10, also get Remove. The
    // callbacks are empty, so choosing an action changes nothing. The poster list and the first
    // shelf share this function; the wide shelf is given none.
    const auto actions = [](const PosterItem& item) {
        std::vector<PosterAction> list{
            {QStringLiteral("play"), QStringLiteral("Play"), QStringLiteral("play.fill"), false, [] {}}};
        if (item.availability == Availability::local) {
            list.push_back({QStringLiteral("remove"), QStringLiteral("Remove from Library"), QStringLiteral("trash"),
                            true, [] {}});
        }
        return list;
    };
    m_posters->setActions(actions);
    // The list is copied in here, not moved, because the wide shelf below still takes its items
    // from it.
    m_shelf->setShelf({.id = QStringLiteral("continue"),
                       .title = QStringLiteral("Continue Watching"),
                       .subtitle = QStringLiteral("Pick up where you left off"),
                       .style = ShelfStyle::poster,
                       .items = items,
                       .showsSeeAll = true});
    m_shelf->items()->setActions(actions);
    // Takes the first six rows, so the sample table must never hold fewer than six.
    m_wideShelf->setShelf({.id = QStringLiteral("recent"),
                           .title = QStringLiteral("Recently Added"),
                           .style = ShelfStyle::wide,
                           .items = std::vector<PosterItem>(items.begin(), items.begin() + 6),
                           .showsSeeAll = false});
    m_episodes->setEpisodes(sampleEpisodes());
    // The live numbers differ from the models' own, as they do while a download runs.
    m_tracker->seed({{QStringLiteral("sample-1"), 0.61, 840.0, 2.4e6},
                     {episodeProgressId(QStringLiteral("sample-1"), 1, 3), 0.42, 300.0, 1.2e6}});
}

// Filters a fresh full list each time, so a search never narrows the result of the one before and
// an empty text brings all twelve back. Ids are given before the filter and survive it: "LONG"
// keeps "sample-0" and "sample-5". The shelves are left as they are.
void SampleCatalogue::showPosters(const QString& text) {
    std::vector<PosterItem> items = samplePosters();
    std::erase_if(items, [&](const PosterItem& item) { return !item.title.contains(text, Qt::CaseInsensitive); });
    m_posters->setItems(std::move(items));
}

// Title and backdrop come from the first row; the other values are written out here and do not
// follow it. The year repeats that row's subtitle, so change both together, while the quality
// differs from the 1080p that the poster list gives every title.
SampleHeroValue SampleCatalogue::hero() const {
    const std::vector<PosterItem> items = samplePosters();
    // Refers into the local list, which lives until the returned value has been built.
    const PosterItem& item = items.front();
    return {
        .title = item.title,
        .eyebrow = QStringLiteral("Continue Watching"),
        .metadata = {QStringLiteral("2024"), QStringLiteral("2h 10m"), QStringLiteral("Science Fiction")},
        .quality = qualityValue(Quality::uhdHDR),
        .overview = QStringLiteral("A salvage crew drifting at the edge of the system picks up a signal that should "
                                   "not exist, and has to decide how far from home it is willing to go."),
        .backdrop = ui::ArtworkValue::of(item.backdrop)};
}

}  // namespace pellora::previews
