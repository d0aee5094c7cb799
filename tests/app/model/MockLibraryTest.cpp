// The sample catalogue is the data of the screenshots and of every screen's view tests, so its
// values are pinned here as golden tables.
#include <cmath>

#include <gtest/gtest.h>

#include "CatalogueText.hpp"
#include "app/model/MockLibrary.hpp"
#include "base/async/Task.hpp"
#include "ui/MainExecutor.hpp"
#include "ui/Scheduler.hpp"
#include "ui/models/CatalogueLayout.hpp"

using namespace pellora;
using app::MockLibrary;
using ui::Availability;
using ui::Quality;
using ui::WatchState;

namespace {

// Checks the sample catalogue against a fixed clock, so that relative times and date texts come
// out the same on each run. One list of sixty titles feeds the rest: shelves, title details and
// activity repeat its states, and the download table supplies both the activity rows and the
// starting points of the progress simulation. The expected numbers are therefore linked, and a
// change to a title or a download usually has to be followed through several cases. Progress is
// checked first as a plain calculation over a list of fractions, then as streams that run on the
// virtual clock.
const QDateTime kMockNow = QDateTime(QDate(2026, 3, 1), QTime(12, 0), Qt::UTC);

struct MockLibraryTest : ::testing::Test {
    // Declared before the library, which takes it in its initialiser: members are constructed in
    // order of declaration.
    std::shared_ptr<ui::VirtualScheduler> scheduler = std::make_shared<ui::VirtualScheduler>();
    MockLibrary library{kMockNow, scheduler};

    // Fills the cache on first use and does not refill it, so returned references stay valid for
    // the whole test. An index outside the catalogue throws from at().
    const ui::PosterItem& item(int index) {
        if (items.empty()) items = library.items();
        return items.at(static_cast<std::size_t>(index));
    }
    // Meant for ids that exist, and names the id when one is missing. Cases that expect no detail
    // ask the library directly.
    ui::TitleDetail detail(const char* id) {
        auto d = library.titleDetail(QString::fromUtf8(id));
        EXPECT_TRUE(d.has_value()) << id;
        return *d;
    }
    std::vector<ui::PosterItem> items;
};

using test::dot;

QStringList ids(const std::vector<ui::PosterItem>& items) {
    QStringList out;
    for (const auto& i : items) out << i.id;
    return out;
}

QStringList subtitles(const std::vector<ui::PosterItem>& items) {
    QStringList out;
    for (const auto& i : items) out << i.subtitle;
    return out;
}

// Splits on single spaces, which suits ids because they contain none.
QStringList split(const char* text) { return QString::fromUtf8(text).split(u' '); }

}  // namespace

TEST_F(MockLibraryTest, CatalogueEntries) {
    const auto all = library.items();
    ASSERT_EQ(all.size(), 60u);
    for (int i = 0; i < 60; ++i) {
        // Ids are padded to two digits, so index 7 gives "t07". Other cases rely on this fixed
        // width of three characters.
        EXPECT_EQ(all[i].id, QStringLiteral("t%1").arg(i, 2, 10, QLatin1Char('0')));
        // The kind depends on position alone: indexes 0 to 27 are series and 28 to 59 are movies.
        EXPECT_EQ(all[i].kind, i < 28 ? ui::MediaKind::series : ui::MediaKind::movie);
        EXPECT_FALSE(all[i].isInLibrary);
    }

    struct Row {
        int index;
        const char* title;
        // Written with " . " and passed through dot() before it is compared.
        const char* subtitle;
        Availability availability;
        WatchState watch;
        std::optional<Quality> quality;
        double hue;
        double backdropHue;
    };
    const std::vector<Row> rows = {
        {0, "Harbor Lights", "2014 . 1 Season", Availability::local, WatchState::inProgress(0.35), Quality::p1080, 0.03,
         0.05},
        {1, "Northern Static", "2021 . 2 Seasons", Availability::downloading, WatchState::unwatched(), std::nullopt,
         0.1161, 0.1361},
        {7, "Paper Kingdoms", "2015 . 4 Seasons", Availability::local, WatchState::watched(), Quality::uhdHDR, 0.6327,
         0.6527},
        {11, "Velvet Hours", "2019 . 4 Seasons", Availability::local, WatchState::inProgress(0.12), Quality::p1080,
         0.9771, 0.9971},
        {12, "Hollow Pines", "2014 . 1 Season", Availability::local, WatchState::unwatched(), Quality::p1080, 0.0632,
         0.0832},
        {14, "The Understudies", "2016 . 3 Seasons", Availability::queued, WatchState::unwatched(), std::nullopt,
         0.2354, 0.2554},
        {28, "Amber Skies", "2018 . 2h 6m", Availability::local, WatchState::inProgress(0.62), Quality::uhd, 0.4408,
         0.4608},
        {31, "Night Ferry", "2015 . 1h 45m", Availability::importing, WatchState::unwatched(), Quality::uhdHDR, 0.6991,
         0.7191},
        {36, "The Salt Road", "2014 . 1h 46m", Availability::queued, WatchState::unwatched(), std::nullopt, 0.1296,
         0.1496},
        {46, "Dust Bowl Hearts", "2024 . 1h 48m", Availability::local, WatchState::unwatched(), Quality::uhd, 0.9906,
         1.0106},
        {47, "Orchid Heist", "2019 . 1h 59m", Availability::missing, WatchState::unwatched(), std::nullopt, 0.0767,
         0.0967},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.index);
        const auto& it = item(row.index);
        EXPECT_EQ(it.title, QString::fromUtf8(row.title));
        EXPECT_EQ(it.subtitle, dot(row.subtitle));
        EXPECT_EQ(it.availability, row.availability);
        EXPECT_EQ(it.watch, row.watch);
        EXPECT_EQ(it.quality, row.quality);
        // The table's poster hues follow 0.03 + 0.0861 × index, keeping the fractional part. Index
        // 12 gives 1.0632, stored as 0.0632.
        EXPECT_NEAR(it.poster.placeholder().hue, row.hue, 1e-9);
        // The backdrop's hue is the poster's plus 0.02 and is not wrapped again. Index 46
        // therefore has 0.9906 for the poster and 1.0106, above 1, for the backdrop.
        EXPECT_NEAR(it.backdrop.placeholder().hue, row.backdropHue, 1e-9);
        EXPECT_EQ(it.poster.placeholder().variant, row.index);
        EXPECT_EQ(it.backdrop.placeholder().variant, row.index + 1);
    }
    EXPECT_EQ(item(0).addedAt, kMockNow.addSecs(-8 * 3600));
    EXPECT_EQ(item(0).year, 2014);
    EXPECT_EQ(item(1).genres, (std::vector<QString>{"Sci-Fi", "Mystery"}));
    // The same fraction from which the title's download starts in the download table.
    EXPECT_EQ(item(1).downloadFraction, 0.42);
    EXPECT_EQ(item(3).availability, Availability::unaired);
    EXPECT_EQ(item(3).quality, std::nullopt);
    // Ties the subtitle to the shared date formatter, while the literal below pins the formatter's
    // own output: 21 days after 1 March is 22 March.
    EXPECT_EQ(item(3).subtitle, QStringLiteral("Arrives ") + ui::layout::shortDateText(kMockNow.addDays(21)));
    EXPECT_EQ(item(3).subtitle, QStringLiteral("Arrives Mar 22"));
}

TEST_F(MockLibraryTest, Downloads) {
    struct Row {
        // Either a title's id for a whole download or that id with a season and episode added, as
        // in "t06-s2e3".
        const char* id;
        const char* label;
        double start;
        double total;
        double speed;
        int peers;
        Quality quality;
    };
    const std::vector<Row> rows = {
        {"t01", "Northern Static . S1 pack", 0.42, 5430, 9'400'000, 49, Quality::p1080},
        {"t06", "Midnight Cartographers . S2 pack", 0.36, 5580, 9'400'000, 54, Quality::p1080},
        {"t10", "Orbit House . S1 pack", 0.71, 5700, 9'400'000, 58, Quality::p1080},
        {"t30", "Static Bloom", 0.012, 4300, 14'200'000, 44, Quality::uhdHDR},
        {"t33", "A Quiet Departure", 0.58, 3060, 14'200'000, 47, Quality::p1080},
        {"t39", "Blue Meridian", 0.23, 3180, 14'200'000, 36, Quality::p1080},
        {"t01-s1e3", "Northern Static . S1E3", 0.52, 600, 8'100'000, 23, Quality::p1080},
        {"t01-s1e4", "Northern Static . S1E4", 0.32, 840, 6'200'000, 30, Quality::p1080},
        {"t06-s2e3", "Midnight Cartographers . S2E3", 0.46, 600, 8'100'000, 28, Quality::p1080},
        {"t06-s2e4", "Midnight Cartographers . S2E4", 0.26, 840, 6'200'000, 35, Quality::p1080},
        {"t10-s1e3", "Orbit House . S1E3", 0.81, 600, 8'100'000, 32, Quality::p1080},
        {"t10-s1e4", "Orbit House . S1E4", 0.61, 840, 6'200'000, 39, Quality::p1080},
    };
    const auto& downloads = library.downloads();
    ASSERT_EQ(downloads.size(), rows.size());
    for (std::size_t k = 0; k < rows.size(); ++k) {
        SCOPED_TRACE(rows[k].id);
        EXPECT_EQ(downloads[k].progressID, QString::fromUtf8(rows[k].id));
        // The first three characters are the title: "t06-s2e3" belongs to "t06", and "t30" to
        // itself.
        EXPECT_EQ(downloads[k].titleID, QString::fromUtf8(rows[k].id).left(3));
        EXPECT_EQ(downloads[k].label, dot(rows[k].label));
        // In the table, a pack's third episode starts 0.10 ahead of the pack and its fourth 0.10
        // behind. For t10 at 0.71 that gives 0.81 and 0.61.
        EXPECT_NEAR(downloads[k].startFraction, rows[k].start, 1e-12);
        EXPECT_EQ(downloads[k].totalSeconds, rows[k].total);
        EXPECT_EQ(downloads[k].baseSpeed, rows[k].speed);
        EXPECT_EQ(downloads[k].peers, rows[k].peers);
        EXPECT_EQ(downloads[k].quality, rows[k].quality);
        // The first six entries are whole titles or packs and the last six are single episodes.
        // Activity and progress batches keep this order.
        EXPECT_EQ(downloads[k].episode.has_value(), k >= 6);
    }
    EXPECT_EQ(downloads[10].episode, (MockLibrary::EpisodeRef{1, 3}));
}

TEST_F(MockLibraryTest, HomeShelves) {
    const auto shelves = library.shelves();
    ASSERT_EQ(shelves.size(), 5u);
    EXPECT_EQ(shelves[0].id, "continue");
    EXPECT_EQ(shelves[0].style, ui::ShelfStyle::wide);
    // Series come before movies here, which is why the first four subtitles name an episode and
    // the last three give only the minutes.
    EXPECT_EQ(ids(shelves[0].items), split("t00 t04 t11 t17 t28 t34 t40"));
    // Minutes left are cut, not rounded: t28 runs 2h 6m and is 0.62 watched, so 126 × 0.38 = 47.88
    // is shown as 47.
    EXPECT_EQ(subtitles(shelves[0].items),
              (QStringList{dot("S1 . E2 . 24 min left"), dot("S1 . E6 . 14 min left"), dot("S3 . E3 . 51 min left"),
                           dot("S1 . E4 . 8 min left"), "47 min left", "100 min left", "9 min left"}));
    EXPECT_EQ(shelves[1].id, "nextup");
    EXPECT_EQ(shelves[1].subtitle, QStringLiteral("New episodes of shows you follow"));
    EXPECT_EQ(ids(shelves[1].items), split("t02 t05 t08 t12 t15 t19 t22 t24"));
    EXPECT_EQ(subtitles(shelves[1].items),
              (QStringList{dot("Up next . S3 . E3"), dot("Up next . S2 . E2"), dot("Up next . S1 . E1"),
                           dot("Up next . S1 . E1"), dot("Up next . S4 . E4"), dot("Up next . S4 . E4"),
                           dot("Up next . S3 . E3"), dot("Up next . S1 . E1")}));
    EXPECT_EQ(shelves[2].id, "downloading");
    // Queued titles belong here too: t14 and t36 wait among the ones that are running, in
    // catalogue order.
    EXPECT_EQ(ids(shelves[2].items), split("t01 t06 t10 t14 t30 t33 t36 t39"));
    // The shelf carries the catalogue's item unchanged, whereas the first two shelves put their
    // own subtitles on theirs.
    EXPECT_EQ(shelves[2].items[0], item(1));
    EXPECT_EQ(shelves[3].id, "recent");
    EXPECT_TRUE(shelves[3].showsSeeAll);
    EXPECT_EQ(ids(shelves[3].items), split("t00 t56 t22 t05 t44 t27 t49 t32 t15 t59 t08 t13 t52 t35"));
    EXPECT_EQ(shelves[4].id, "soon");
    EXPECT_EQ(ids(shelves[4].items), split("t03 t20 t42 t50 t57 t58"));
    // Among shelves 1 to 4, only the recent one at index 3 may offer to show all. Shelf 0 is not
    // covered by this check.
    for (std::size_t s = 1; s < 5; ++s) EXPECT_FALSE(s != 3 && shelves[s].showsSeeAll);
}

TEST_F(MockLibraryTest, SeriesDetail) {
    // One past the last title, t59. The line after it shows that a download's episode id is not
    // accepted as a title id.
    EXPECT_FALSE(library.titleDetail(QStringLiteral("t60")).has_value());
    EXPECT_FALSE(library.titleDetail(QStringLiteral("t01-s1e3")).has_value());
    EXPECT_FALSE(library.titleDetail(QString()).has_value());

    const auto t00 = detail("t00");
    ASSERT_EQ(t00.seasons.size(), 1u);
    const auto& eps = t00.seasons[0].episodes;
    ASSERT_EQ(eps.size(), 8u);
    EXPECT_EQ(eps[0].watch, WatchState::watched());
    EXPECT_EQ(eps[1].watch, WatchState::watched());
    // The title's own fraction of 0.35 reappears on one episode: those before it are watched and
    // the next one is untouched.
    EXPECT_EQ(eps[2].watch, WatchState::inProgress(0.35));
    EXPECT_EQ(eps[3].watch, WatchState::unwatched());
    EXPECT_EQ(eps[2].runtimeMinutes, 36);
    EXPECT_EQ(eps[2].id, "t00-s1e3");
    EXPECT_EQ(eps[7].airDate, kMockNow);
    // Seven weeks before the eighth episode, which airs at the mock time itself: one episode a
    // week gives 7 × 7 = 49 days.
    EXPECT_EQ(eps[0].airDate, kMockNow.addDays(-49));
    EXPECT_EQ(eps[0].still.placeholder().variant, 2);
    for (const auto& e : eps) {
        EXPECT_EQ(e.availability, Availability::local);
        EXPECT_EQ(e.quality, Quality::p1080);
    }
    // Uses the episode's own 36 minutes, not the show's 38: 36 × 0.65 = 23.4, cut to 23.
    EXPECT_EQ(t00.resume, (ui::ResumePoint{dot("S1 . E3"), 0.35, 23}));
    EXPECT_EQ(t00.tagline, std::nullopt);
    EXPECT_EQ(t00.runtimeMinutes, 38);
    EXPECT_EQ(t00.cast.size(), 5u);
    EXPECT_TRUE(t00.fileInfo.empty());
    EXPECT_EQ(t00.certification, "TV-14");

    const auto t02 = detail("t02");
    // No episode is part-way through, so resuming points at the first unwatched one. After 12
    // watched in season 1 and 6 in season 2 that is S2 E7, with fraction 0 and all 52 minutes
    // left.
    EXPECT_EQ(t02.resume, (ui::ResumePoint{dot("S2 . E7"), 0.0, 52}));
    EXPECT_EQ(t02.seasons[0].watchedCount(), 12);
    EXPECT_EQ(t02.seasons[1].watchedCount(), 6);
    // Compared exactly, so the last digits produced by the floating-point arithmetic are part of
    // the expected value. A score rounded to 7.8 would fail.
    EXPECT_EQ(t02.score, 7.800000000000001);

    const auto t01 = detail("t01");
    EXPECT_EQ(t01.score, 7.1000000000000005);
    EXPECT_EQ(t01.resume, std::nullopt);
    const auto& pack = t01.seasons[0].episodes;
    // A season pack caught part-way through: two episodes have arrived, two are downloading, two
    // are queued and four are missing.
    const std::vector<Availability> packStates = {
        Availability::local,   Availability::local,  Availability::downloading, Availability::downloading,
        Availability::queued,  Availability::queued, Availability::missing,     Availability::missing,
        Availability::missing, Availability::missing};
    ASSERT_EQ(pack.size(), packStates.size());
    for (std::size_t e = 0; e < pack.size(); ++e) EXPECT_EQ(pack[e].availability, packStates[e]) << e;
    EXPECT_EQ(pack[0].quality, Quality::p1080);
    // Episodes 3 and 4 carry the fractions of the downloads t01-s1e3 and t01-s1e4, so the detail
    // and the download table must change together.
    EXPECT_NEAR(*pack[2].downloadFraction, 0.52, 1e-12);
    EXPECT_NEAR(*pack[3].downloadFraction, 0.32, 1e-12);
    EXPECT_EQ(pack[4].downloadFraction, std::nullopt);
    // The pack covers season 1 alone and leaves the second season complete.
    for (const auto& e : t01.seasons[1].episodes) EXPECT_EQ(e.availability, Availability::local);

    const auto t14 = detail("t14");
    ASSERT_EQ(t14.seasons.size(), 3u);
    EXPECT_EQ(t14.seasons[0].episodes[0].availability, Availability::local);
    EXPECT_EQ(t14.seasons[1].episodes[0].availability, Availability::local);
    // A queued title waits for its latest season only. The earlier seasons are present, and the
    // queued episode has no quality yet.
    EXPECT_EQ(t14.seasons[2].episodes[0].availability, Availability::queued);
    EXPECT_EQ(t14.seasons[2].episodes[0].quality, std::nullopt);

    const auto t07 = detail("t07");
    // A title marked as watched has every episode of every season watched, which leaves no point
    // to resume from.
    for (const auto& s : t07.seasons) EXPECT_EQ(s.watchedCount(), static_cast<std::int64_t>(s.episodes.size()));
    EXPECT_EQ(t07.resume, std::nullopt);

    const auto t03 = detail("t03");
    ASSERT_EQ(t03.seasons.size(), 4u);
    for (const auto& s : t03.seasons)
        for (const auto& e : s.episodes) {
            // The state comes from the title and not from the date: each episode is unaired
            // although its date is no later than the mock time.
            EXPECT_EQ(e.availability, Availability::unaired);
            EXPECT_LE(*e.airDate, kMockNow);
        }
    EXPECT_EQ(t03.resume, std::nullopt);
}

TEST_F(MockLibraryTest, MovieDetail) {
    const auto t28 = detail("t28");
    EXPECT_EQ(t28.tagline, QStringLiteral("Some stories find you."));
    EXPECT_TRUE(t28.seasons.empty());
    // A movie has no episode to name, so the label is empty. The 47 minutes agree with the text on
    // the home shelf.
    EXPECT_EQ(t28.resume, (ui::ResumePoint{QString(), 0.62, 47}));
    // The order is fixed as picture, codec, sound and size, and the checks on t35 below read the
    // entries by position.
    EXPECT_EQ(t28.fileInfo, (std::vector<QString>{"2160p", "HEVC", "5.1", "16.8 GB"}));
    EXPECT_EQ(detail("t43").fileInfo, (std::vector<QString>{"2160p HDR10", "HEVC", "Atmos", "17.2 GB"}));
    EXPECT_EQ(detail("t35").fileInfo[0], "1080p");
    EXPECT_EQ(detail("t35").fileInfo[1], "H.264");
    // This title is still importing, so there is no finished file to describe.
    EXPECT_TRUE(detail("t31").fileInfo.empty());
    EXPECT_EQ(detail("t29").resume, std::nullopt);
}

TEST_F(MockLibraryTest, Activity) {
    const auto items = library.activityItems();
    ASSERT_EQ(items.size(), 24u);
    QStringList got;
    for (const auto& a : items) got << a.id;
    // Twelve downloads in table order, three items in other phases, eight finished and one failed
    // make 24. The checks below address rows by these positions.
    EXPECT_EQ(got, split("t01 t06 t10 t30 t33 t39 t01-s1e3 t01-s1e4 t06-s2e3 t06-s2e4 t10-s1e3 t10-s1e4 act-search "
                         "act-import act-sub done-0 done-4 done-11 done-28 done-38 done-17 done-48 done-2 fail-1"));
    // A whole-title download shows the catalogue subtitle as its detail, while an episode from a
    // pack, such as row 6, shows a sentence about the pack.
    EXPECT_EQ(items[0].detail, item(1).subtitle);
    EXPECT_EQ(items[6].detail, QStringLiteral("Season pack, episodes import as they finish"));
    EXPECT_EQ(items[6].titleID, "t01");
    EXPECT_EQ(items[11].date, kMockNow.addSecs(-77 * 60));
    EXPECT_EQ(items[0].bytesPerSecond, 9'400'000.0);
    EXPECT_EQ(items[0].peers, 49);
    EXPECT_EQ(items[12].title, dot("Kite Season . S1E1"));
    EXPECT_EQ(items[12].phase, ui::ActivityPhase::searching);
    EXPECT_EQ(items[12].date, kMockNow.addSecs(-20));
    EXPECT_EQ(items[13].phase, ui::ActivityPhase::importing);
    EXPECT_EQ(items[14].phase, ui::ActivityPhase::subtitles);
    EXPECT_EQ(items[15].date, kMockNow.addSecs(-2 * 3600));
    EXPECT_EQ(items[22].date, kMockNow.addSecs(-37 * 3600));
    EXPECT_EQ(items[15].detail, "Imported to your library");
    EXPECT_EQ(items[16].detail, "Imported, subtitles added");
    EXPECT_EQ(items[16].quality, Quality::uhd);
    EXPECT_EQ(items[23].phase, ui::ActivityPhase::failed);
    EXPECT_EQ(items[23].titleID, "t49");
    EXPECT_TRUE(items[23].failureMessage->startsWith("None of the 14 releases"));
    EXPECT_EQ(items[23].totalSeconds, std::nullopt);
    int active = 0;
    for (const auto& a : items) active += a.isActive() ? 1 : 0;
    // The twelve downloads plus the search, the import and the subtitles item. Finished and failed
    // rows do not count as active.
    EXPECT_EQ(active, 15);
}

TEST_F(MockLibraryTest, ProgressBatches) {
    const auto& downloads = library.downloads();
    std::vector<double> fractions;
    for (const auto& d : downloads) fractions.push_back(d.startFraction);
    // Advances the fractions in place as well as returning them, so the next call carries on from
    // here. The last argument is the number of the tick.
    auto first = MockLibrary::progressBatch(downloads, fractions, 0);
    ASSERT_EQ(first.size(), 12u);
    EXPECT_EQ(first[0].id, "t01");
    // A step is 14 simulated seconds, scaled by 1 + 0.35 × sin(row + tick / 3). Row 0 at tick 0
    // has a factor of 1, so exactly 14 of the 5430 seconds are added.
    EXPECT_NEAR(first[0].fraction, 0.42 + 14.0 / 5430, 1e-12);
    // The time left at normal speed: (1 - 0.422578) × 5430 is about 3135.4 seconds.
    EXPECT_NEAR(*first[0].etaSeconds, 3135.4, 0.05);
    EXPECT_EQ(*first[0].bytesPerSecond, 9'400'000.0);
    EXPECT_NEAR(first[1].fraction, 0.363248, 1e-6);
    // The row shifts the wave, so downloads do not speed up together. Row 1 gets 1 + 0.35 × sin(1)
    // = 1.2945, and 9.4 million times that is the expected speed.
    EXPECT_NEAR(*first[1].bytesPerSecond, 12'168'439.5, 0.1);
    auto second = MockLibrary::progressBatch(downloads, fractions, 1);
    // Builds on the first result: 0.422578 plus 14 × 1.1145 / 5430 gives 0.425452. The same factor
    // of 1.1145 scales the speed below.
    EXPECT_NEAR(second[0].fraction, 0.425452, 1e-6);
    EXPECT_NEAR(*second[0].bytesPerSecond, 10'476'470.6, 0.1);

    // t10-s1e3 starts at 0.81 over 600 s: 0.9737 in the ninth batch, then it wraps to 0.02.
    for (std::size_t k = 0; k < downloads.size(); ++k) fractions[k] = downloads[k].startFraction;
    std::vector<double> e3;
    // Row 10 is t10-s1e3. The fractions are put back to their starts first, because the two
    // batches above have already moved them.
    for (int t = 0; t < 11; ++t) e3.push_back(MockLibrary::progressBatch(downloads, fractions, t)[10].fraction);
    EXPECT_NEAR(e3[8], 0.9737, 1e-4);
    // The next step would add about 0.0268 to 0.9737 and pass 1, so the download starts over at
    // 0.02. The batch after it goes on from there by about 0.029.
    EXPECT_EQ(e3[9], 0.02);
    EXPECT_NEAR(e3[10], 0.049, 1e-3);
}

TEST_F(MockLibraryTest, ProgressStreamsAreIndependentAndStopWithTheirConsumer) {
    auto a = library.progressUpdates();
    auto b = library.progressUpdates();
    std::vector<ui::ProgressBatch> gotA;
    std::vector<ui::ProgressBatch> gotB;
    // Reads up to count batches and ends early once the queue is finished. Both references are
    // used across suspension points, so the queue and the vector have to outlive the task.
    const auto reader = [](base::AsyncQueue<ui::ProgressBatch>& queue, std::vector<ui::ProgressBatch>& out,
                           int count) -> asio::awaitable<void> {
        for (int i = 0; i < count; ++i) {
            auto batch = co_await queue.next();
            if (!batch) co_return;
            out.push_back(std::move(*batch));
        }
    };
    auto readA = base::spawnTask(ui::mainExecutor(), reader(a, gotA, 3));
    // The first batch is due at once, before the clock has moved. After that one comes each
    // second, so advancing by two seconds completes the three that were asked for.
    scheduler->runDue();
    ASSERT_EQ(gotA.size(), 1u);
    scheduler->advance(std::chrono::seconds(2));
    ASSERT_EQ(gotA.size(), 3u);
    // Row 0 after three steps, with factors for ticks 0, 1 and 2 added up. Each tick grows from
    // the previous fraction, so the steps sum over the one total of 5430.
    EXPECT_NEAR(gotA[2][0].fraction,
                0.42 + (14 + 14 * (1 + 0.35 * std::sin(1.0 / 3)) + 14 * (1 + 0.35 * std::sin(2.0 / 3))) / 5430, 1e-12);
    // The second stream buffered its own batches from the start fractions.
    auto readB = base::spawnTask(ui::mainExecutor(), reader(b, gotB, 1));
    scheduler->runDue();
    ASSERT_EQ(gotB.size(), 1u);
    // Stream b is first read two seconds late, yet it yields the batch of tick 0. Batches wait in
    // order for their reader, and what a has consumed does not move b.
    EXPECT_EQ(gotB[0], gotA[0]);

    a.stop();
    b.stop();
    // Lets both producers notice the stop. A timer still pending afterwards would mean that a
    // stream kept running without a consumer.
    scheduler->runDue();
    EXPECT_EQ(scheduler->pendingCount(), 0u);
}
