// The database-backed library over a real SQLite file: poster items, shelves, activity, title pages
// and season completion, with the streamed downloads and the metadata service scripted.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include <QCoreApplication>
#include <QThread>

#include "CatalogueText.hpp"
#include "app/catalogue/CatalogueRules.hpp"
#include "app/display/TitleArtwork.hpp"
#include "app/model/RealLibrary.hpp"
#include "base/async/Task.hpp"
#include "core/library/Episode.hpp"
#include "core/library/MediaFile.hpp"
#include "core/records/Grab.hpp"
#include "core/records/db/Record.hpp"
#include "support/LibraryTestSupport.hpp"
#include "support/TMDBTestSupport.hpp"
#include "support/TempDir.hpp"
#include "ui/MainExecutor.hpp"
#include "ui/Scheduler.hpp"

using namespace pellora;
using app::RealLibrary;
using app::StreamedDownloads;
using core::Title;
using core::TitleKind;
using ui::Availability;
using ui::Quality;
using ui::WatchState;

// GoogleTest finds PrintTo by argument-dependent lookup, so the overload has to sit in the
// namespace that holds QString. The two Qt macros open and close that namespace when Qt is built
// with one and expand to nothing otherwise. With it, a failed comparison prints the text itself.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }
QT_END_NAMESPACE

namespace {

// The clock handed to the library under test. Air dates, watch times and grab ages below are
// offsets from this noon, so the results do not depend on the day the tests run.
const base::Date kLibraryNow = test::day(2025, 6, 15, 12);

// Stands in for the download side of the library. The coroutines finish without suspending and
// copy whatever the public members hold at that moment, so a test changes the answer by assigning
// to a member between two calls.
class FakeDownloads final : public StreamedDownloads {
public:
    std::vector<Entry> entries;
    std::vector<Sample> sampled;
    ui::ProgressBatch batch;
    // Counts the polls, which lets the progress test show that polling has stopped and not merely
    // that no batch was delivered.
    int progressCalls = 0;

    asio::awaitable<std::vector<Entry>> activeEntries() override { co_return entries; }
    asio::awaitable<std::vector<Sample>> samples() override { co_return sampled; }
    asio::awaitable<ui::ProgressBatch> progressUpdates() override {
        ++progressCalls;
        co_return batch;
    }
};

// Routes metadata paths to bodies; a path without a body answers 404.
struct Metadata : pellora::test::ClientRig {
    // The handler captures this and looks into bodies on every request, so a test may add bodies
    // at any time before the request is made. The map is constructed after the ClientRig base, so
    // no request may be handled while the base is still being built.
    Metadata()
        : ClientRig([this](const core::MetadataHTTPRequest& request) {
              // Drops the leading "/3/", so "/3/movie/77" is looked up as "movie/77". Keys in
              // bodies therefore carry no leading slash, and a path shorter than three characters
              // would make substr throw.
              const std::string path = request.url.path.substr(std::string("/3/").size());
              const auto found = bodies.find(path);
              return found == bodies.end() ? pellora::test::respond(404, R"({"status_code":34})")
                                           : pellora::test::respond(200, found->second);
          }) {}
    std::map<std::string, std::string> bodies;
};

// Member order matters here. The database opens inside the temporary directory, the repository and
// the library refer to the database, and the library also uses the downloads and the scheduler.
// Members are destroyed in reverse, so the library goes before the things it was built from, and
// the directory goes last.
struct RealLibraryTest : ::testing::Test {
    test::TempDir dir;
    core::AppDatabase db = core::AppDatabase::onDisk(dir / "library.sqlite");
    core::SqlLibraryRepository repo{db};
    std::shared_ptr<FakeDownloads> downloads = std::make_shared<FakeDownloads>();
    Metadata metadata;
    // Read when the library asks for a metadata client, not when the fixture is built, so a test
    // can switch the service on and off midway. While false, the library gets a null client and
    // has to answer from the database.
    bool offerClient = false;
    std::shared_ptr<ui::VirtualScheduler> scheduler = std::make_shared<ui::VirtualScheduler>();
    // The library under test gets a client source, a virtual scheduler and a fixed clock, so
    // neither the network nor real time takes part.
    RealLibrary library{db, downloads,
                        [this]() -> asio::awaitable<std::shared_ptr<core::TMDBClient>> {
                            co_return offerClient ? metadata.client : nullptr;
                        },
                        scheduler, [] { return kLibraryNow; }};

    // Drives a library coroutine to its end on the metadata context. The waiting mode matters
    // because library reads leave the calling thread, so the context can run out of work while the
    // result is still on its way.
    template <class T>
    T run(asio::awaitable<T> work) {
        return pellora::test::runToEnd(metadata.context, std::move(work), pellora::test::Waiting::forOtherThreads);
    }

    // Lets the caller edit the title before it is stored and returns what the repository hands
    // back. Use the returned title for ids in later steps. A season draft is needed for a series
    // that should have episodes.
    Title add(TitleKind kind, std::string name, std::function<void(Title&)> edit = {},
              std::vector<core::SeasonDraft> seasons = {}) {
        Title title = test::makeTitle(kind, std::move(name));
        if (edit) edit(title);
        return test::runToEnd(repo.add(title, std::move(seasons)));
    }
    std::vector<core::Episode> episodes(const Title& title) { return test::runToEnd(repo.episodes(title.id)); }
    // Writes a watch state straight through the database writer. For a movie the first id is the
    // movie's own id; for a series it is the episode's id, with the series as titleId. Calling it
    // again with the same id changes the earlier state, which the resume checks rely on.
    void watch(base::Uuid id, base::Uuid titleId, double position, std::optional<double> duration, bool watched = false,
               base::Date updated = kLibraryNow) {
        db.writer()->writeNow([&](core::SqlConnection& c) {
            core::saveRecord(c, core::WatchState{id, titleId, position, duration, watched, updated});
        });
    }
    // Stores a media file that is tied to the title but names no episode. The random id keeps both
    // the record and its path distinct, so one title can have several files. A null resolution
    // stands for a file whose height is unknown.
    void file(const Title& title, std::optional<std::int64_t> resolution) {
        core::MediaFile f;
        f.id = base::Uuid::random();
        f.titleId = title.id;
        f.path = "/library/" + f.id.lowerText() + ".mkv";
        f.resolution = resolution;
        f.importedAt = f.createdAt = f.updatedAt = kLibraryNow;
        db.writer()->writeNow([&](core::SqlConnection& c) { core::insertRecord(c, f); });
    }
    // Takes a fresh snapshot on every call, so rows written just before it are seen. The static
    // posterItems then works from the title and that snapshot.
    ui::PosterItem poster(const Title& title) {
        const auto snapshot = run(library.snapshot());
        return RealLibrary::posterItems(title, snapshot);
    }
};

// Builds a tracked download that started at the fixed now. The callers pass 40-character hashes;
// progressIDs name the episodes being streamed, in the form "<series id>-s1e6".
StreamedDownloads::Entry entry(std::string hash, base::Uuid titleId, std::vector<std::string> progressIDs = {}) {
    StreamedDownloads::Entry e;
    e.id = base::InfoHash::from(std::move(hash));
    e.titleID = titleId;
    e.progressIDs = std::move(progressIDs);
    e.startedAt = kLibraryNow;
    return e;
}

// Page and poster ids are the upper-case form of the UUID, while lookups also accept lower case,
// as the movie detail test shows.
QString idText(const base::Uuid& id) { return QString::fromStdString(id.upperText()); }
using test::dot;

// Drafts a monitored season with episodes numbered from 1 to count. The edit callback runs after
// the number is set, so it can choose air dates or titles by episodeNumber. Number 0 makes a
// season of specials.
core::SeasonDraft season(std::int64_t number, int count, std::function<void(core::EpisodeDraft&)> edit = {}) {
    core::SeasonDraft draft{number, true, {}};
    for (int e = 1; e <= count; ++e) {
        core::EpisodeDraft episode{.episodeNumber = e, .monitored = true};
        if (edit) edit(episode);
        draft.episodes.push_back(episode);
    }
    return draft;
}

}  // namespace

// Checks which image a title gets: a generated placeholder without any path, the poster when that
// is the only path, and the backdrop for wide use once there is one.
TEST_F(RealLibraryTest, ArtworkOfATitle) {
    // Pins the seed for a known text. The same 806 returns below as 806 / 997, the first value of
    // the placeholder, so a change to the seed would change the look of existing titles.
    EXPECT_EQ(app::placeholderArtSeed("abc", 7), 806);
    // The override is static and so shared by the whole process. Clearing it makes the URLs below
    // come from the default image settings, whatever an earlier test set.
    core::ImageConfiguration::setOverride(std::nullopt);
    const Title bare = test::makeTitle(TitleKind::movie, "abc");
    EXPECT_EQ(app::artworkForTitle(bare, false), ui::Artwork::generated({806 / 997.0, QStringLiteral("film"), 0}));

    Title series = test::makeTitle(TitleKind::series, "abc");
    series.posterPath = "/p.jpg";
    const ui::PlaceholderArt wide{806 / 997.0, QStringLiteral("tv"), 1};
    // With no backdrop, wide artwork falls back to the poster but asks for the w1280 size. The
    // placeholder travels with the remote image.
    EXPECT_EQ(app::artworkForTitle(series, true),
              ui::Artwork::remote(QUrl(QStringLiteral("https://image.tmdb.org/t/p/w1280/p.jpg")), wide));
    // The same poster for narrow use is requested at w342.
    EXPECT_EQ(*app::artworkForTitle(series, false).url(),
              QUrl(QStringLiteral("https://image.tmdb.org/t/p/w342/p.jpg")));
    series.backdropPath = "/b.jpg";
    EXPECT_EQ(*app::artworkForTitle(series, true).url(),
              QUrl(QStringLiteral("https://image.tmdb.org/t/p/w1280/b.jpg")));
}

// Follows the watch state on a poster from stored positions, for movies first and then for series,
// where several episodes combine into one state.
TEST_F(RealLibraryTest, PosterWatchStates) {
    struct MovieRow {
        double position;
        std::optional<double> duration;
        bool watched;
        WatchState expected;
    };
    // 600 of 3000 gives 0.2, while 2990 of 3000 is about 0.997 and is held at 0.98, so an
    // unfinished movie does not look complete. The watched flag wins over the position. Without a
    // duration there is no fraction, and position 0 counts as not started.
    const MovieRow movies[] = {
        {600, 3000, false, WatchState::inProgress(0.2)}, {2990, 3000, false, WatchState::inProgress(0.98)},
        {600, 3000, true, WatchState::watched()},        {600, std::nullopt, false, WatchState::unwatched()},
        {0, 3000, false, WatchState::unwatched()},
    };
    for (const MovieRow& row : movies) {
        // Every row adds its own movie with its own id, so states from earlier rows cannot leak
        // into this one.
        const Title movie = add(TitleKind::movie, "Movie");
        watch(movie.id, movie.id, row.position, row.duration, row.watched);
        EXPECT_EQ(poster(movie).watch, row.expected) << row.position;
    }
    EXPECT_EQ(poster(add(TitleKind::movie, "Never played")).watch, WatchState::unwatched());

    // A series of ten episodes in seasons 1 and 2, and one with specials only.
    struct SeriesRow {
        int watched;
        bool halfOfOne;
        WatchState expected;
    };
    // Four of ten watched gives 0.4. With another episode half played the result is 0.5, that
    // episode's own 1350 / 2700, and not the 0.45 that adding half an episode to the count would
    // give.
    const SeriesRow rows[] = {{10, false, WatchState::watched()},
                              {4, false, WatchState::inProgress(0.4)},
                              {4, true, WatchState::inProgress(0.5)},
                              {0, false, WatchState::unwatched()}};
    for (const SeriesRow& row : rows) {
        const Title series = add(TitleKind::series, "Series", {}, {season(1, 6), season(2, 4)});
        const auto all = episodes(series);
        for (int i = 0; i < row.watched; ++i) watch(all[i].id, series.id, 2700, 2700, true);
        // Index 9 is the fourth episode of season 2. The rows that reach this line have marked
        // only indexes 0 to 3, so the half-played episode is not also a watched one.
        if (row.halfOfOne) watch(all[9].id, series.id, 1350, 2700);
        EXPECT_EQ(poster(series).watch, row.expected) << row.watched;
    }
    // Specials do not count towards the progress of a series: one watched special of three still
    // reads as unwatched. A special that is partly played does show, with its own fraction of 25 /
    // 100.
    const Title specials = add(TitleKind::series, "Specials", {}, {season(0, 3)});
    const auto extra = episodes(specials);
    watch(extra[0].id, specials.id, 100, 100, true);
    EXPECT_EQ(poster(specials).watch, WatchState::unwatched());
    watch(extra[1].id, specials.id, 25, 100);
    EXPECT_EQ(poster(specials).watch, WatchState::inProgress(0.25));
}

// Covers three parts of a poster: availability with its quality, the precedence of a running
// stream, and the subtitle text.
TEST_F(RealLibraryTest, PosterAvailabilityQualityAndSubtitle) {
    struct Row {
        std::vector<std::optional<std::int64_t>> files;
        std::optional<std::string> status;
        Availability availability;
        std::optional<Quality::Resolution> resolution;
    };
    using R = Quality::Resolution;
    // The tallest file decides, and each quality starts exactly at its height: 2159 is still
    // hd1080 and 719 is already sd. A height of 0 counts as sd, but an unknown height leaves the
    // title missing with no quality. Without files the status decides, compared without regard to
    // case, and "Ended" or no status reads as missing.
    const Row rows[] = {
        {{2160}, {}, Availability::local, R::uhd},
        {{720, 2159}, {}, Availability::local, R::hd1080},
        {{1080}, {}, Availability::local, R::hd1080},
        {{720}, {}, Availability::local, R::hd720},
        {{719}, {}, Availability::local, R::sd},
        {{0}, {}, Availability::local, R::sd},
        {{std::nullopt}, {}, Availability::missing, std::nullopt},
        {{}, "PLANNED", Availability::unaired, std::nullopt},
        {{}, "In Production", Availability::unaired, std::nullopt},
        {{}, "Ended", Availability::missing, std::nullopt},
        {{}, {}, Availability::missing, std::nullopt},
    };
    for (const Row& row : rows) {
        const Title movie = add(TitleKind::movie, "Movie", [&](Title& t) { t.status = row.status; });
        for (const auto& resolution : row.files) file(movie, resolution);
        const auto item = poster(movie);
        EXPECT_EQ(item.availability, row.availability) << row.status.value_or("files");
        if (row.resolution) {
            EXPECT_EQ(item.quality, (Quality{*row.resolution, false, false}));
        } else {
            EXPECT_FALSE(item.quality);
        }
    }

    // A tracked stream wins over files.
    const Title streamed = add(TitleKind::movie, "Streamed");
    // The 1080 file alone would make this title local, as in the table above. The entry added next
    // changes that to downloading.
    file(streamed, 1080);
    downloads->entries.push_back(entry(std::string(40, 'a'), streamed.id));
    EXPECT_EQ(poster(streamed).availability, Availability::downloading);

    struct Subtitle {
        TitleKind kind;
        std::optional<std::int64_t> year;
        int seasons;
        const char* text;
    };
    // A year of 0 is treated like no year, and the season count is singular for one. With neither
    // year nor seasons the subtitle is empty. The movie rows show the year alone.
    const Subtitle subtitles[] = {
        {TitleKind::series, 2019, 3, "2019 . 3 Seasons"},
        {TitleKind::series, 2019, 1, "2019 . 1 Season"},
        {TitleKind::series, {}, 3, "3 Seasons"},
        {TitleKind::series, {}, 0, ""},
        {TitleKind::series, 0, 2, "2 Seasons"},
        {TitleKind::movie, 2019, 0, "2019"},
        {TitleKind::movie, {}, 0, ""},
    };
    for (const Subtitle& row : subtitles) {
        // Every title also gets a season 0, so a subtitle of "3 Seasons" proves that specials are
        // left out of the count.
        std::vector<core::SeasonDraft> drafts = {season(0, 1)};
        for (int s = 1; s <= row.seasons; ++s) drafts.push_back(season(s, 2));
        const Title title = add(
            row.kind, "T", [&](Title& t) { t.year = row.year; }, drafts);
        const auto item = poster(title);
        EXPECT_EQ(item.subtitle, dot(row.text));
        EXPECT_EQ(item.year, row.year.value_or(0));
        EXPECT_EQ(item.id, idText(title.id));
        // posterItems leaves this flag false even though the title is stored in the library.
        EXPECT_FALSE(item.isInLibrary);
    }
}

TEST_F(RealLibraryTest, LibraryListsLiveTitlesBySortTitle) {
    EXPECT_TRUE(run(library.library()).empty());
    const Title b = add(TitleKind::movie, "The Beta");
    const Title a = add(TitleKind::series, "Alpha");
    // "Aardvark" would sort before both others, so finding "Alpha" at index 0 shows that a
    // soft-deleted title is dropped from the list.
    const Title gone = add(TitleKind::movie, "Aardvark");
    test::runToEnd(repo.softDelete(gone.id));
    const auto items = run(library.library());
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].id, idText(a.id));
    EXPECT_EQ(items[0].kind, ui::MediaKind::series);
    EXPECT_EQ(items[1].id, idText(b.id));
    EXPECT_EQ(items[1].title, QStringLiteral("The Beta"));
}

// Builds the shelves up from an empty database. The order of the three shelves is fixed and they
// are present even when empty, so the checks below can address them by index.
TEST_F(RealLibraryTest, HomeShelves) {
    auto shelves = run(library.homeShelves());
    ASSERT_EQ(shelves.size(), 3u);
    EXPECT_EQ(shelves[0].id, QStringLiteral("continue"));
    EXPECT_EQ(shelves[0].title, QStringLiteral("Continue Watching"));
    EXPECT_EQ(shelves[0].style, ui::ShelfStyle::wide);
    EXPECT_EQ(shelves[1].id, QStringLiteral("downloading"));
    EXPECT_EQ(shelves[1].subtitle, QStringLiteral("Playing while it downloads"));
    EXPECT_EQ(shelves[2].id, QStringLiteral("recent"));
    EXPECT_TRUE(shelves[2].showsSeeAll);
    for (const auto& shelf : shelves) EXPECT_TRUE(shelf.items.empty());

    // Continue watching, most recently updated first.
    const Title show = add(TitleKind::series, "Show", {}, {season(1, 3)});
    const Title nearEnd = add(TitleKind::series, "Near End", {}, {season(1, 3)});
    const Title orphan = add(TitleKind::series, "Orphan", {}, {season(1, 3)});
    const Title shortLeft = add(TitleKind::movie, "Short Left");
    const Title noDuration = add(TitleKind::movie, "No Duration");
    const Title deleted = add(TitleKind::movie, "Deleted");
    // Index 2 is the third episode of season 1, which is where the "E3" in the expected subtitles
    // comes from.
    const auto showEpisodes = episodes(show);
    // 1800 of 2700 seconds remain, which reads as 30 minutes left. This is the newest state, so
    // the show leads the shelf; its older state for the first episode adds no second item.
    watch(showEpisodes[2].id, show.id, 900, 2700, false, kLibraryNow);
    watch(showEpisodes[0].id, show.id, 100, 2700, false, kLibraryNow - std::chrono::hours(1));  // older: skipped
    // Only 50 seconds remain, less than a full minute, so the subtitle names the episode without a
    // time left.
    watch(episodes(nearEnd)[2].id, nearEnd.id, 2650, 2700, false, kLibraryNow - std::chrono::hours(2));
    // The state still counts for its series although no stored episode has this id. The item keeps
    // the 30 minutes left but cannot show a season and episode.
    watch(base::Uuid::random(), orphan.id, 900, 2700, false,
          kLibraryNow - std::chrono::hours(3));  // no such episode
    // 59 seconds remain, so no minutes are shown, and a movie has no episode label either. That
    // leaves an empty subtitle.
    watch(shortLeft.id, shortLeft.id, 941, 1000, false, kLibraryNow - std::chrono::hours(4));
    // A started movie without a duration is still listed here, though its poster state would be
    // unwatched, as the poster test shows.
    watch(noDuration.id, noDuration.id, 50, std::nullopt, false, kLibraryNow - std::chrono::hours(5));
    // This state would qualify for the shelf; deleting the title afterwards takes it off.
    watch(deleted.id, deleted.id, 50, 1000, false, kLibraryNow - std::chrono::hours(6));
    test::runToEnd(repo.softDelete(deleted.id));

    shelves = run(library.homeShelves());
    QStringList ids;
    QStringList subtitles;
    for (const auto& item : shelves[0].items) {
        ids << item.id;
        subtitles << item.subtitle;
    }
    EXPECT_EQ(ids, (QStringList{idText(show.id), idText(nearEnd.id), idText(orphan.id), idText(shortLeft.id),
                                idText(noDuration.id)}));
    EXPECT_EQ(subtitles, (QStringList{dot("S1 . E3 . 30 min left"), dot("S1 . E3"), QStringLiteral("30 min left"),
                                      QString(), QString()}));
    // The poster keeps the fraction of the state that placed the title on the shelf, 900 / 2700.
    EXPECT_EQ(shelves[0].items[0].watch, WatchState::inProgress(900.0 / 2700));

    // Recently added: the 14 newest of the live titles; downloading now: the tracked ones.
    for (int i = 0; i < 14; ++i) {
        // One hour apart, so "Newer 13" is the newest. With the five live titles from above there
        // are now 19 for 14 places, and the checks below find all 14 taken by these.
        add(TitleKind::movie, "Newer " + std::to_string(i),
            [&](Title& t) { t.addedAt = test::day(2025, 3, 1) + std::chrono::hours(i); });
    }
    downloads->entries.push_back(entry(std::string(40, 'a'), show.id));
    // This entry points at a title the database does not hold, so it yields no item and the shelf
    // ends up with one.
    downloads->entries.push_back(entry(std::string(40, 'c'), base::Uuid::random()));
    shelves = run(library.homeShelves());
    ASSERT_EQ(shelves[2].items.size(), 14u);
    EXPECT_EQ(shelves[2].items[0].title, QStringLiteral("Newer 13"));
    EXPECT_EQ(shelves[2].items[13].title, QStringLiteral("Newer 0"));
    for (const auto& shelf : shelves)
        for (const auto& item : shelf.items) EXPECT_NE(item.id, idText(deleted.id));
    ASSERT_EQ(shelves[1].items.size(), 1u);
    EXPECT_EQ(shelves[1].items[0].id, idText(show.id));
    EXPECT_EQ(shelves[1].items[0].availability, Availability::downloading);
}

// Merges three sources into one list: running streams, stored torrents and failed grabs. The
// expected order is streams first, then stored torrents, then the finished download, then
// failures.
TEST_F(RealLibraryTest, ActivityOfStreamsTorrentsAndFailedGrabs) {
    const Title movie = add(TitleKind::movie, "Movie");
    const Title gone = add(TitleKind::movie, "Gone");
    test::runToEnd(repo.softDelete(gone.id));

    // The time left comes from the wanted bytes: 250,000,000 remaining at 2,500,000 per second is
    // 100 seconds. The progress of 0.25 disagrees with the bytes on purpose here, so a calculation
    // based on it would give another number.
    torrent::TorrentStatus fast;
    fast.progress = 0.25;
    fast.totalWanted = 1'000'000'000;
    fast.totalWantedDone = 750'000'000;
    fast.downloadRate = 2'500'000;
    fast.peerCount = 12;
    torrent::TorrentStatus slow = fast;
    slow.downloadRate = 1000;
    const std::string hashA(40, 'a');
    const std::string hashB(40, 'b');
    StreamedDownloads::Entry tracked = entry(hashA, movie.id);
    tracked.label = "Movie";
    tracked.releaseName = "Movie.2019.1080p";
    tracked.startedAt = kLibraryNow - std::chrono::minutes(3);
    const std::string hashG(40, 'f');
    // The samples are copies, so the later changes to slow do not reach them. The second one
    // belongs to a deleted title and must not appear in the list.
    downloads->sampled = {
        {tracked, fast}, {entry(std::string(40, '0'), gone.id), slow}, {entry(hashG, movie.id), slow}};
    const auto streamItem = RealLibrary::streamActivityItem(downloads->sampled[0], movie);
    EXPECT_EQ(streamItem.totalSeconds, 100.0);
    EXPECT_EQ(streamItem.bytesPerSecond, 2'500'000.0);
    EXPECT_EQ(streamItem.peers, 12);
    // At 1000 bytes per second there is no estimate at all. The next case uses 1001 and gets one,
    // so the limit lies just above 1000.
    EXPECT_EQ(RealLibrary::streamActivityItem({downloads->sampled[0].entry, slow}, movie).totalSeconds, std::nullopt);
    // More bytes done than wanted would give a negative time; the result is held at 0 instead.
    slow.totalWantedDone = slow.totalWanted + 5;
    slow.downloadRate = 1001;
    EXPECT_EQ(RealLibrary::streamActivityItem({downloads->sampled[0].entry, slow}, movie).totalSeconds, 0.0);

    // Stores a torrent row for the movie. The progress is 0.5 whatever the state, so the 1.0
    // expected of the finished download must come from its state.
    const auto torrentRow = [&](const std::string& hash, core::TorrentState state, base::Date added,
                                std::optional<std::string> error = {}) {
        core::Torrent row;
        row.infoHash = base::InfoHash::from(hash);
        row.name = "Release " + hash.substr(0, 1);
        row.state = state;
        row.titleId = movie.id;
        row.progress = 0.5;
        row.lastError = error;
        row.addedAt = row.createdAt = row.updatedAt = added;
        test::runToEnd(core::SqlTorrentRepository(db).upsert(row));
    };
    // The same hash is also a running stream, so it is listed twice: once under the bare hash and
    // once as "done-" plus the hash. The prefix keeps the two ids distinct.
    torrentRow(hashA, core::TorrentState::finished, kLibraryNow - std::chrono::hours(1));  // tracked and complete
    torrentRow(std::string(40, 'c'), core::TorrentState::error, kLibraryNow - std::chrono::hours(2));
    torrentRow(std::string(40, 'd'), core::TorrentState::paused, kLibraryNow - std::chrono::hours(5));
    torrentRow(std::string(40, 'e'), core::TorrentState::error, kLibraryNow - std::chrono::hours(3), "Disk full");
    torrentRow(hashG, core::TorrentState::downloading, kLibraryNow - std::chrono::hours(9));  // tracked: listed once

    // Inserts a grab and returns its id, from which the expected "fail-" ids are built. Callers
    // choose the age, the reason and the outcome.
    const auto grab = [&](base::Date created, base::JSONValue reason, core::Grab::Outcome outcome) {
        core::Grab g;
        g.id = base::Uuid::random();
        g.titleId = movie.id;
        g.releaseTitle = "Grab";
        g.origin = core::Grab::Origin::stream;
        g.outcome = outcome;
        g.reason = std::move(reason);
        g.createdAt = g.updatedAt = created;
        db.writer()->writeNow([&](core::SqlConnection& c) { core::insertRecord(c, g); });
        return g.id;
    };
    std::vector<base::Uuid> recent;
    for (int i = 0; i < 6; ++i) {
        // The grabs are 1 to 6 hours old, newest first. Only the newest carries a failure text;
        // the others have to fall back to the general message.
        recent.push_back(grab(kLibraryNow - std::chrono::hours(1 + i),
                              i == 0 ? base::JSONValue::object({{"failure", "No peers came."}}) : base::JSONValue(),
                              core::Grab::Outcome::failed));
    }
    // Neither this 25-hour-old failure nor the successful grab on the next line may show up, even
    // though the latter is the newest of them.
    grab(kLibraryNow - std::chrono::hours(25), {}, core::Grab::Outcome::failed);
    grab(kLibraryNow, {}, core::Grab::Outcome::grabbed);

    const auto items = run(library.activity());
    QStringList ids;
    for (const auto& item : items) ids << item.id;
    // Stored torrents come oldest first: d was added 5 hours ago, e 3 hours ago and c 2 hours ago.
    // The row for the second stream's hash adds nothing, since the stream already stands for it.
    QStringList expected = {QString::fromStdString(hashA),
                            QString::fromStdString(hashG),
                            QString(40, u'd'),
                            QString(40, u'e'),
                            QString(40, u'c'),
                            QStringLiteral("done-") + QString(40, u'a')};
    // Six recent failures exist but five are listed, newest first, so the sixth is cut off.
    for (int i = 0; i < 5; ++i) expected << QStringLiteral("fail-") + idText(recent[static_cast<std::size_t>(i)]);
    EXPECT_EQ(ids, expected);

    EXPECT_EQ(items[0].phase, ui::ActivityPhase::downloading);
    EXPECT_EQ(items[0].title, QStringLiteral("Movie"));
    EXPECT_EQ(items[0].detail, QStringLiteral("Movie.2019.1080p"));
    EXPECT_EQ(items[0].titleID, idText(movie.id));
    EXPECT_EQ(items[0].date.toMSecsSinceEpoch(), base::unixMilliseconds(tracked.startedAt));
    // A paused torrent is shown in the downloading phase and without a failure message.
    EXPECT_EQ(items[2].phase, ui::ActivityPhase::downloading);
    EXPECT_EQ(items[2].failureMessage, std::nullopt);
    EXPECT_EQ(items[3].phase, ui::ActivityPhase::failed);
    EXPECT_EQ(items[3].failureMessage, QStringLiteral("Disk full"));
    // This torrent is in the error state but stored no error text, so a general sentence takes its
    // place.
    EXPECT_EQ(items[4].failureMessage, QStringLiteral("The download ran into a problem."));
    EXPECT_EQ(items[5].phase, ui::ActivityPhase::ready);
    EXPECT_EQ(items[5].fraction, 1.0);
    // Taken from the "failure" key of the grab's reason. The next item has an empty reason and
    // gets the general sentence.
    EXPECT_EQ(items[6].failureMessage, QStringLiteral("No peers came."));
    EXPECT_EQ(items[7].failureMessage,
              QStringLiteral("That release couldn't be played. Pellora tried the next best one."));
    EXPECT_EQ(items[7].detail, QStringLiteral("Grab"));
}

// Runs the polling loop on virtual time. Nothing happens until the scheduler is told to run or
// advance, so the waits between polls can be checked exactly and without delay.
TEST_F(RealLibraryTest, ProgressStreamPollsEverySecondWhileThereIsProgress) {
    auto queue = library.progressUpdates();
    std::vector<ui::ProgressBatch> got;
    // A named lambda: the coroutine reads its captures after the statement that started it.
    const auto read = [&]() -> asio::awaitable<void> {
        for (;;) {
            // An empty result from the queue ends the reader. Otherwise the batches are collected
            // in the order they arrive.
            auto batch = co_await queue.next();
            if (!batch) co_return;
            got.push_back(std::move(*batch));
        }
    };
    auto reader = base::spawnTask(ui::mainExecutor(), read());
    // Runs what is due without moving time, so the first batch arrives at once even when it is
    // empty.
    scheduler->runDue();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_TRUE(got[0].empty());
    // After an empty batch nothing more is delivered for 2.9 seconds. The batch set next arrives
    // when the last 100 milliseconds complete the third second.
    scheduler->advance(std::chrono::milliseconds(2900));
    EXPECT_EQ(got.size(), 1u);
    downloads->batch = {ui::ProgressUpdate{QStringLiteral("ab"), 0.5, std::nullopt, std::nullopt}};
    scheduler->advance(std::chrono::milliseconds(100));
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[1], downloads->batch);
    // Once a batch holds progress the wait drops to one second, and the next batch is delivered
    // even though its content has not changed.
    scheduler->advance(std::chrono::seconds(1));
    EXPECT_EQ(got.size(), 3u);

    reader.cancel();
    queue.stop();
    // Lets the cancelled work unwind before the count is taken. Ten more seconds then bring no
    // poll, and no timer stays behind in the scheduler.
    scheduler->runDue();
    const int calls = downloads->progressCalls;
    scheduler->advance(std::chrono::seconds(10));
    EXPECT_EQ(downloads->progressCalls, calls);
    EXPECT_EQ(scheduler->pendingCount(), 0u);
}

// Covers a movie page from the lookup of its id through stored details and service details to the
// resume point.
TEST_F(RealLibraryTest, MovieDetail) {
    // Text that is not a UUID gives no page, the same result as a valid id that no title has.
    EXPECT_EQ(run(library.detail(QStringLiteral("abc"))), std::nullopt);
    EXPECT_EQ(run(library.detail(idText(base::Uuid::random()))), std::nullopt);

    // A removed title reads as not found until it is restored.
    const Title bare = add(TitleKind::movie, "Bare");
    test::runToEnd(repo.softDelete(bare.id));
    EXPECT_EQ(run(library.detail(idText(bare.id))), std::nullopt);
    test::runToEnd(repo.restore(bare.id));
    // Looks the title up by the lower-case id, while the page reports the upper-case one.
    const auto page = run(library.detail(QString::fromStdString(bare.id.lowerText())));
    ASSERT_TRUE(page);
    EXPECT_EQ(page->item.id, idText(bare.id));
    // A title without an overview shows this fixed sentence in its place.
    EXPECT_EQ(page->overview, QStringLiteral("No synopsis yet."));
    EXPECT_EQ(page->certification, QString());
    EXPECT_FALSE(page->tagline || page->score || page->runtimeMinutes || page->resume);
    EXPECT_TRUE(page->cast.empty() && page->seasons.empty() && page->fileInfo.empty());

    // Details from the metadata service.
    offerClient = true;
    std::string cast;
    // Builds nine cast members so that the page's limit of six can be seen.
    for (int i = 1; i <= 9; ++i)
        cast += (i > 1 ? "," : "") + std::string(R"({"id":)") + std::to_string(i) + R"(,"name":"Actor )" +
                std::to_string(i) + R"("})";
    // The tagline and the overview are empty, and the only certification is for GB. The checks
    // below expect no tagline, the fixed synopsis sentence and an empty certification.
    metadata.bodies["movie/77"] = R"({"id":77,"title":"Film","tagline":"","overview":"","runtime":101,
        "vote_average":7.5,"credits":{"cast":[)" +
                                  cast + R"(]},
        "release_dates":{"results":[{"iso_3166_1":"GB","release_dates":[{"certification":"15","type":3}]}]}})";
    const Title film = add(TitleKind::movie, "Film", [](Title& t) {
        t.tmdbId = 77;
        t.overview = "Stored overview";
    });
    auto detail = run(library.detail(idText(film.id)));
    ASSERT_TRUE(detail);
    EXPECT_EQ(detail->tagline, std::nullopt);
    // The service's empty overview replaces the stored one, so the page shows the fixed sentence
    // and not "Stored overview".
    EXPECT_EQ(detail->overview, QStringLiteral("No synopsis yet."));
    EXPECT_EQ(detail->certification, QString());
    EXPECT_EQ(detail->score, 7.5);
    EXPECT_EQ(detail->runtimeMinutes, 101);
    ASSERT_EQ(detail->cast.size(), 6u);
    EXPECT_EQ(detail->cast[5], QStringLiteral("Actor 6"));

    // A failing request keeps the stored overview.
    const Title unknown = add(TitleKind::movie, "Unknown", [](Title& t) {
        // No body is registered for movie/78, so the request answers 404.
        t.tmdbId = 78;
        t.overview = "Stored overview";
    });
    detail = run(library.detail(idText(unknown.id)));
    EXPECT_EQ(detail->overview, QStringLiteral("Stored overview"));
    EXPECT_EQ(detail->score, std::nullopt);

    struct Resume {
        double position;
        std::optional<double> duration;
        bool watched;
        std::optional<ui::ResumePoint> expected;
    };
    // 600 of 6000 seconds gives 0.1 with 90 minutes left. A position of exactly 5 seconds is too
    // early to resume but 5.5 is enough; its 5994.5 remaining seconds are rounded down to 99
    // minutes. A duration of zero, no duration or the watched flag gives no resume point.
    const Resume rows[] = {
        {600, 6000, false, ui::ResumePoint{QString(), 0.1, 90}},
        {5, 6000, false, std::nullopt},
        {5.5, 6000, false, ui::ResumePoint{QString(), 5.5 / 6000, 99}},
        {600, 0, false, std::nullopt},
        {600, std::nullopt, false, std::nullopt},
        {600, 6000, true, std::nullopt},
    };
    // Resume points come from the stored watch state, so the service is switched off for these
    // rows.
    offerClient = false;
    for (const Resume& row : rows) {
        const Title movie = add(TitleKind::movie, "Resumable");
        watch(movie.id, movie.id, row.position, row.duration, row.watched);
        EXPECT_EQ(run(library.detail(idText(movie.id)))->resume, row.expected) << row.position;
    }
}

// Builds one series in which the episodes differ in air date, watch state and download, then reads
// the page back and changes watch states to see when resuming is offered.
TEST_F(RealLibraryTest, SeriesDetailSeasonsEpisodesAndResume) {
    const base::Date yesterday = kLibraryNow - std::chrono::hours(24);
    const base::Date tomorrow = kLibraryNow + std::chrono::hours(24);
    // The seasons are handed over as 2, 0, 1 to show that the page sorts them. In season 1,
    // episodes 1 to 4 aired yesterday, 5 and 6 air tomorrow, and 7 has neither an air date nor a
    // title.
    const Title series = add(
        TitleKind::series, "Series", {},
        {season(2, 1, [&](core::EpisodeDraft& e) { e.airDate = yesterday; }),
         season(0, 1, [&](core::EpisodeDraft& e) { e.airDate = yesterday; }), season(1, 7, [&](core::EpisodeDraft& e) {
             e.airDate = e.episodeNumber <= 4   ? std::optional(yesterday)
                         : e.episodeNumber <= 6 ? std::optional(tomorrow)
                                                : std::nullopt;
             if (e.episodeNumber != 7) e.title = "Title " + std::to_string(e.episodeNumber);
             if (e.episodeNumber == 2) e.runtime = 44;
         })});
    const auto all = episodes(series);  // S0E1, S1E1..S1E7, S2E1
    ASSERT_EQ(all.size(), 9u);
    const auto& special = all[0];
    // The special takes index 0, so an episode number of season 1 is also its index in the list.
    const auto s1 = [&](int e) { return all[static_cast<std::size_t>(e)]; };
    // This file names no episode, so it makes no single episode local: the aired ones still read
    // as missing below.
    file(series, 1080);
    const QString id = idText(series.id);
    const std::string progress = id.toStdString();
    // Episode 6 has not aired, yet it must read as downloading, so a running download takes
    // precedence over the air date.
    downloads->entries.push_back(entry(std::string(40, 'a'), series.id, {progress + "-s1e6"}));
    downloads->entries.push_back(entry(std::string(40, 'c'), series.id, {progress + "-s2e1"}));
    // The progress id names episode 3 of this series, but the entry belongs to another title.
    // Episode 3 must therefore stay missing.
    downloads->entries.push_back(entry(std::string(40, 'e'), base::Uuid::random(), {progress + "-s1e3"}));

    watch(special.id, series.id, 10, 10, true);
    watch(s1(1).id, series.id, 10, 10, true);
    // 660 of 2640 seconds is 0.25, and the remaining 1980 seconds are the 33 minutes in the resume
    // point.
    watch(s1(2).id, series.id, 660, 2640);
    // 5900 of 6000 is about 0.983 and is held at 0.98.
    watch(s1(3).id, series.id, 5900, 6000);
    watch(s1(4).id, series.id, 0, 6000);

    auto page = run(library.detail(id));
    ASSERT_TRUE(page);
    ASSERT_EQ(page->seasons.size(), 3u);
    EXPECT_EQ(page->seasons[0].number, 0);
    EXPECT_EQ(page->seasons[1].number, 1);
    EXPECT_EQ(page->seasons[2].number, 2);
    EXPECT_EQ(page->certification, QString());

    const auto& episodes1 = page->seasons[1].episodes;
    ASSERT_EQ(episodes1.size(), 7u);
    EXPECT_EQ(episodes1[1].id, id + QStringLiteral("-s1e2"));
    EXPECT_EQ(episodes1[1].title, QStringLiteral("Title 2"));
    EXPECT_EQ(episodes1[1].runtimeMinutes, 44);
    // Without a stored title the page names the episode by its number, and a missing runtime
    // becomes 0.
    EXPECT_EQ(episodes1[6].title, QStringLiteral("Episode 7"));
    EXPECT_EQ(episodes1[6].runtimeMinutes, 0);
    EXPECT_EQ(episodes1[1].watch, WatchState::inProgress(0.25));
    EXPECT_EQ(episodes1[2].watch, WatchState::inProgress(0.98));
    EXPECT_EQ(episodes1[3].watch, WatchState::unwatched());
    // Episode 5 airs tomorrow and is unaired. Episode 7 has no air date at all and counts as
    // missing, not as unaired.
    const Availability expected[] = {Availability::missing, Availability::missing, Availability::missing,
                                     Availability::missing, Availability::unaired, Availability::downloading,
                                     Availability::missing};
    for (std::size_t i = 0; i < 7; ++i) EXPECT_EQ(episodes1[i].availability, expected[i]) << i;
    EXPECT_EQ(page->seasons[2].episodes[0].availability, Availability::downloading);
    // An episode without a still gets the series placeholder shifted by 0.012 per episode number,
    // here twice for episode 2, so neighbouring episodes differ slightly.
    EXPECT_EQ(episodes1[1].still, ui::Artwork::generated({app::placeholderArtSeed("Series", 7) / 997.0 + 2 * 0.012,
                                                          QStringLiteral("tv"), 2}));
    // The special and episode 1 are watched, which makes episode 2 the first aired episode still
    // open. It is resumable because it is partly played; episode 3 is also in progress but comes
    // later.
    EXPECT_EQ(page->resume, (ui::ResumePoint{dot("S1 . E2"), 0.25, 33}));

    // An aired, unwatched special comes first and so there is nothing to resume.
    watch(special.id, series.id, 0, 10, false);
    EXPECT_EQ(run(library.detail(id))->resume, std::nullopt);
    // Nor when an aired episode before the one in progress is unwatched.
    watch(special.id, series.id, 10, 10, true);
    // Episode 2 is still partly played, but episode 1 is now the first open one and has not been
    // started, so no resume point is given.
    watch(s1(1).id, series.id, 0, 10, false);
    EXPECT_EQ(run(library.detail(id))->resume, std::nullopt);

    const Title empty = add(TitleKind::series, "Empty");
    page = run(library.detail(idText(empty.id)));
    EXPECT_TRUE(page->seasons.empty());
    EXPECT_EQ(page->resume, std::nullopt);
}

// The service lists seasons 0 to 3 while the database knows one episode. Completing the seasons
// fetches them, merges the new episodes into the database and returns a table of episode details
// by season and episode number. One failed season must not spoil the rest.
TEST_F(RealLibraryTest, SeasonCompletionWithAFailedSeason) {
    offerClient = true;
    metadata.bodies["tv/500"] = R"({"id":500,"name":"Grown","overview":"From the service","tagline":"Tag",
        "episode_run_time":[42],"vote_average":8.1,"credits":{"cast":[{"id":1,"name":"Lead"}]},
        "seasons":[{"id":1,"season_number":0,"name":"Specials"},{"id":2,"season_number":1,"name":"S1"},
                   {"id":3,"season_number":2,"name":"S2"},{"id":4,"season_number":3,"name":"S3"}]})";
    // Wraps ready-made episode objects in a season reply. An empty string gives a season that
    // exists but has no episodes.
    const auto seasonBody = [](int number, std::string episodes) {
        return R"({"id":)" + std::to_string(90 + number) + R"(,"season_number":)" + std::to_string(number) +
               R"(,"name":"S","episodes":[)" + episodes + "]}";
    };
    // Writes one episode object. The extra text goes in before the closing brace, so it has to
    // start with a comma.
    const auto ep = [](int season, int number, const char* name, const char* extra = "") {
        return R"({"id":)" + std::to_string(season * 100 + number) + R"(,"season_number":)" + std::to_string(season) +
               R"(,"episode_number":)" + std::to_string(number) + R"(,"name":")" + name + R"(")" + extra + "}";
    };
    metadata.bodies["tv/500/season/0"] = seasonBody(0, ep(0, 1, "Special"));
    // Episode 1 is already stored, 2 is new, 3 is absent, and 4 appears twice to test how
    // duplicates are handled.
    metadata.bodies["tv/500/season/1"] =
        seasonBody(1, ep(1, 1, "Known", R"(,"overview":"First","runtime":50,"still_path":"/still.jpg")") + "," +
                          ep(1, 2, "Added") + "," + ep(1, 4, "Four A") + "," + ep(1, 4, "Four B"));
    metadata.bodies["tv/500/season/3"] = seasonBody(3, "");  // season 2 fails with 404

    const Title series = add(TitleKind::series, "Grown", [](Title& t) { t.tmdbId = 500; },
                             {season(1, 1, [](core::EpisodeDraft& e) { e.title = "Stored name"; })});
    const auto table = run(library.completeSeasons(series, run(metadata.client->seriesDetails(500)), metadata.client));
    // Season 2 has no entry because its request failed, whereas season 3 answered and has an empty
    // entry. Callers can tell the two apart.
    ASSERT_EQ(table.size(), 3u);
    EXPECT_TRUE(table.contains(0) && table.contains(1) && table.contains(3));
    EXPECT_TRUE(table.at(3).empty());
    // Of two episodes with the same number, the first one in the reply is kept.
    EXPECT_EQ(table.at(1).at(4).name, "Four A");

    auto stored = episodes(series);
    QStringList numbers;
    for (const auto& e : stored) numbers << QStringLiteral("%1x%2").arg(e.seasonNumber).arg(e.episodeNumber);
    // The stored episode is not added a second time, the duplicate 4 is stored once, and the
    // failed season leaves nothing behind.
    EXPECT_EQ(numbers, (QStringList{"0x1", "1x1", "1x2", "1x4"}));

    const auto page = run(library.detail(idText(series.id)));
    ASSERT_TRUE(page);
    EXPECT_EQ(page->overview, QStringLiteral("From the service"));
    EXPECT_EQ(page->tagline, QStringLiteral("Tag"));
    EXPECT_EQ(page->runtimeMinutes, 42);
    EXPECT_EQ(page->cast, (std::vector<QString>{QStringLiteral("Lead")}));
    // Seasons 2 and 3 have no stored episodes and do not appear on the page, so index 1 is season
    // 1.
    ASSERT_EQ(page->seasons.size(), 2u);
    const auto& first = page->seasons[1].episodes[0];
    EXPECT_EQ(first.overview, QStringLiteral("First"));
    EXPECT_EQ(first.runtimeMinutes, 50);
    EXPECT_EQ(*first.still.url(), QUrl(QStringLiteral("https://image.tmdb.org/t/p/w300/still.jpg")));
    // Episode 2 came without a still path, so it has a generated picture.
    EXPECT_FALSE(page->seasons[1].episodes[1].still.isRemote());

    // A title the database does not hold: the merge fails quietly and the table still comes back.
    const Title stray = test::makeTitle(TitleKind::series, "Stray", 500);
    EXPECT_EQ(run(library.completeSeasons(stray, run(metadata.client->seriesDetails(500)), metadata.client)).size(),
              3u);
}

// The conversion keeps both episodes numbered 4, in order; dropping duplicates is left to later
// steps. The flag passed in applies to the season and to its episodes alike, and details without
// episodes give an empty draft.
TEST(SeasonDraftFromDetails, CarriesEveryEpisodeAndTheMonitoredFlags) {
    core::SeasonDetails special;
    special.seasonNumber = 0;
    special.episodes = {core::EpisodeInfo{.episodeNumber = 4, .name = "A", .airDate = kLibraryNow, .runtime = 30},
                        core::EpisodeInfo{.episodeNumber = 4, .name = "B"}};
    const auto draft = app::seasonDraftFromDetails(special, false);
    EXPECT_EQ(draft.seasonNumber, 0);
    EXPECT_FALSE(draft.monitored);
    ASSERT_EQ(draft.episodes.size(), 2u);
    EXPECT_EQ(draft.episodes[0].title, "A");
    EXPECT_EQ(draft.episodes[0].airDate, kLibraryNow);
    EXPECT_EQ(draft.episodes[0].runtime, 30);
    EXPECT_FALSE(draft.episodes[0].monitored);
    EXPECT_EQ(draft.episodes[1].title, "B");

    core::SeasonDetails regular;
    regular.seasonNumber = 2;
    regular.episodes = {core::EpisodeInfo{.episodeNumber = 1}};
    const auto monitored = app::seasonDraftFromDetails(regular, true);
    EXPECT_TRUE(monitored.monitored);
    EXPECT_TRUE(monitored.episodes[0].monitored);
    EXPECT_TRUE(app::seasonDraftFromDetails(core::SeasonDetails{}, true).episodes.empty());
}

// Runs the library on the real DownloadMonitor in place of the scripted downloads, with no client
// source either. One registered entry has to show up in the library list, on the downloading shelf
// and in the activity list.
TEST_F(RealLibraryTest, OverTheDownloadMonitor) {
    // No torrent session yet: the monitor still knows its entries and the stored downloads.
    auto torrents = std::make_shared<core::SqlTorrentRepository>(db);
    auto monitor = app::DownloadMonitor::create(
        metadata.context.get_executor(), [] { return nullptr; }, torrents);
    RealLibrary real{db, monitor, nullptr, scheduler, [] { return kLibraryNow; }};
    const Title movie = add(TitleKind::movie, "Streaming");
    file(movie, 2160);
    // The lambda is a temporary, but run finishes the coroutine before the full expression ends,
    // so its captures stay valid throughout.
    run([&]() -> asio::awaitable<bool> {
        co_await monitor->registerEntry(entry(std::string(40, 'f'), movie.id), "/downloads");
        co_return true;
    }());
    const auto items = run(real.library());
    ASSERT_EQ(items.size(), 1u);
    // The stream decides the availability, while the quality still comes from the stored 2160
    // file.
    EXPECT_EQ(items[0].availability, Availability::downloading);
    EXPECT_EQ(items[0].quality, Quality::uhd);
    const auto shelves = run(real.homeShelves());
    ASSERT_EQ(shelves[1].items.size(), 1u);
    const auto activity = run(real.activity());
    ASSERT_EQ(activity.size(), 1u);
    EXPECT_EQ(activity[0].id, QString(40, u'f'));
    EXPECT_EQ(activity[0].phase, ui::ActivityPhase::downloading);
}

// Checks that a coroutine started on the main executor is back on the main thread after awaiting
// the library, which interface code depends on when it touches its objects.
TEST_F(RealLibraryTest, ReadsOffTheMainThreadAndResumesOnIt) {
    add(TitleKind::movie, "Anything");
    bool onMain = false;
    std::size_t count = 0;
    const auto read = [&]() -> asio::awaitable<void> {
        const auto items = co_await library.library();
        count = items.size();
        // Evaluated right after the await, so it records the thread on which the coroutine was
        // resumed.
        onMain = QThread::currentThread() == QCoreApplication::instance()->thread();
    };
    // The resumption needs the main thread's event loop, so the loop below keeps processing events
    // until the task is done; simply blocking here would leave the coroutine waiting. The locals
    // it captures by reference outlive it for the same reason.
    auto task = base::spawnTask(ui::mainExecutor(), read());
    while (!task.isDone()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
    EXPECT_EQ(count, 1u);
    EXPECT_TRUE(onMain);
}
