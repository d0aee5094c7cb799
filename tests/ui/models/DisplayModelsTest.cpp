/*
 * Checks the value types that the views show: how their spoken and badge texts are put together,
 * how raw values are parsed, and what counts as equal. Two small helpers build posters and
 * episodes that differ only in the fields under test. Equality gets the closest look, down to NaN,
 * signed zero, absent values and item order, since two models that differ in a single field must
 * not pass for the same.
 */
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "ui/models/DisplayModels.hpp"
#include "ui/models/TitleModels.hpp"

using namespace pellora::ui;

namespace {

// Id and title stay fixed, so differences in the spoken state come from the four arguments alone.
PosterItem item(QString subtitle, Availability availability, std::optional<double> download, WatchState watch) {
    return PosterItem({.id = QStringLiteral("t1"),
                       .title = QStringLiteral("Alpha"),
                       .subtitle = std::move(subtitle),
                       .watch = watch,
                       .availability = availability,
                       .downloadFraction = download});
}

}  // namespace

TEST(PosterItem, SpokenStateJoinsSubtitleAvailabilityAndWatchPhrases) {
    struct Row {
        QString subtitle;
        Availability availability;
        std::optional<double> download;
        WatchState watch;
        QString spoken;
    };
    // Phrases are joined in the order subtitle, availability, watch state, and a part with nothing
    // to say leaves no stray comma. The fraction is spoken only while downloading: 0.42 becomes
    // 42%, but the 0.5 given to the queued, importing and local rows is ignored. A download
    // without a fraction keeps its phrase and drops the percentage.
    const Row rows[] = {
        {{}, Availability::local, std::nullopt, WatchState::unwatched(), {}},
        {QStringLiteral("2019"), Availability::downloading, 0.42, WatchState::inProgress(0.1),
         QStringLiteral("2019, Downloading, 42%, 10% watched")},
        {QStringLiteral("2019"), Availability::downloading, std::nullopt, WatchState::inProgress(0.1),
         QStringLiteral("2019, Downloading, 10% watched")},
        {{}, Availability::missing, std::nullopt, WatchState::watched(), QStringLiteral("Not downloaded, Watched")},
        {{}, Availability::queued, 0.5, WatchState::unwatched(), QStringLiteral("Queued")},
        {{}, Availability::importing, 0.5, WatchState::unwatched(), QStringLiteral("Importing")},
        {{}, Availability::local, 0.5, WatchState::unwatched(), {}},
        {{}, Availability::unaired, std::nullopt, WatchState::unwatched(), QStringLiteral("Not released yet")},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(item(row.subtitle, row.availability, row.download, row.watch).spokenState(), row.spoken)
            << row.spoken.toStdString();
    }
}

TEST(PosterItem, BackdropDefaultsToPosterAndEqualityCoversEveryField) {
    const auto poster =
        Artwork::remote(QUrl(QStringLiteral("https://img.example/p.jpg")), {0.3, QStringLiteral("film"), 1});
    PosterItem a({.id = QStringLiteral("x"), .poster = poster});
    // No backdrop was passed, so the constructor fills it from the poster; b below shows that one
    // passed explicitly is kept.
    EXPECT_EQ(a.backdrop, poster);
    const auto wide = Artwork::generated({0.5, QStringLiteral("tv"), 2});
    PosterItem b({.id = QStringLiteral("x"), .poster = poster, .backdrop = wide});
    EXPECT_EQ(b.backdrop, wide);

    PosterItem changed = a;
    changed.watch = WatchState::watched();
    // The spoken text does not follow a watch state assigned after construction. Comparing that
    // text would miss the change, so equality has to look at the field itself.
    EXPECT_EQ(changed.spokenState(), a.spokenState());
    EXPECT_NE(changed, a);

    PosterItem downloading = a;
    downloading.downloadFraction = 0.5;
    // The same id marks the same title, not the same content, so a new download fraction still
    // makes the items unequal.
    EXPECT_EQ(downloading.id, a.id);
    EXPECT_NE(downloading, a);
}

TEST(DisplayModels, DoublesCompareAsFloatingPointNumbers) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // These are the IEEE rules: NaN differs even from itself, and −0.0 equals 0.0. Comparing the
    // bytes would get both cases wrong.
    EXPECT_NE(WatchState::inProgress(nan), WatchState::inProgress(nan));
    EXPECT_EQ(WatchState::inProgress(-0.0), WatchState::inProgress(0.0));
    EXPECT_EQ(WatchState::watched(), WatchState::watched());
    EXPECT_NE(WatchState::watched(), WatchState::unwatched());

    PosterItem a({.id = QStringLiteral("x"), .downloadFraction = nan});
    // An item holding NaN is unequal to itself, so a shortcut that treats the same address as
    // equal would break this.
    EXPECT_NE(a, a);
    PosterItem zero({.id = QStringLiteral("x"), .downloadFraction = 0.0});
    PosterItem negativeZero({.id = QStringLiteral("x"), .downloadFraction = -0.0});
    EXPECT_EQ(zero, negativeZero);
    PosterItem absent({.id = QStringLiteral("x")});
    // No fraction and a fraction of zero are different states.
    EXPECT_NE(zero, absent);

    EXPECT_NE((PlaceholderArt{nan, QStringLiteral("film"), 0}), (PlaceholderArt{nan, QStringLiteral("film"), 0}));
    ProgressUpdate u{QStringLiteral("a"), 0.0, -0.0, std::nullopt};
    EXPECT_EQ(u, (ProgressUpdate{QStringLiteral("a"), -0.0, 0.0, std::nullopt}));
}

TEST(DisplayModels, RawValuesAndOrders) {
    EXPECT_EQ(mediaKindFromRaw("series"), MediaKind::series);
    // Raw names match by exact case, and a near synonym is not accepted either.
    EXPECT_EQ(mediaKindFromRaw("Series"), std::nullopt);
    EXPECT_EQ(mediaKindFromRaw("tv"), std::nullopt);
    EXPECT_EQ(Quality::resolutionFromRaw(1080), Quality::Resolution::hd1080);
    // Only exact heights are known: 1000 is not rounded to 1080, nor 2161 down to the step below
    // it.
    EXPECT_EQ(Quality::resolutionFromRaw(1000), std::nullopt);
    EXPECT_EQ(Quality::resolutionFromRaw(2161), std::nullopt);
    EXPECT_LT(Quality::Resolution::hd720, Quality::Resolution::hd1080);
    EXPECT_FALSE(isActive(Availability::unaired));
    EXPECT_FALSE(isActive(Availability::missing));
    EXPECT_TRUE(isActive(Availability::importing));
    // Only a title in progress carries a fraction; watched does not report 1, nor unwatched 0.
    EXPECT_FALSE(WatchState::watched().fraction());
    EXPECT_FALSE(WatchState::unwatched().fraction());
    EXPECT_FALSE(Artwork::generated({}).url());
    const PlaceholderArt art{0.2, QStringLiteral("tv"), 3};
    // A remote artwork keeps the placeholder it was given along with its address.
    EXPECT_EQ(Artwork::remote(QUrl(QStringLiteral("https://a/b")), art).placeholder(), art);
    EXPECT_EQ(activityPhaseFromRaw("Searching"), std::nullopt);
    EXPECT_EQ(activityPhaseFromRaw("subtitles"), ActivityPhase::subtitles);
    // One kind of quality has two wordings: the spoken label says 4K and a lower-case remux, the
    // badge writes REMUX in capitals.
    EXPECT_EQ(spokenQualityLabel(Quality{Quality::Resolution::uhd, true, true}), QStringLiteral("4K HDR remux"));
    EXPECT_EQ(qualityBadgeText(Quality{Quality::Resolution::hd1080, true, true}), QStringLiteral("1080p HDR REMUX"));
}

TEST(DisplayModels, ShelvesCompareItemsInOrder) {
    PosterItem a({.id = QStringLiteral("a")});
    PosterItem b({.id = QStringLiteral("b")});
    ShelfModel one{QStringLiteral("s"), QStringLiteral("Shelf"), std::nullopt, ShelfStyle::poster, {a, b}, true};
    ShelfModel two = one;
    // The same two items in another order, with all other fields copied, must already make the
    // shelves unequal.
    two.items = {b, a};
    EXPECT_NE(one, two);
}

namespace {
// The id comes from episodeProgressId with a fixed title and season 1, so episodes with different
// numbers get different ids.
EpisodeModel episode(std::int64_t n, WatchState watch, Availability availability) {
    EpisodeModel e;
    e.id = episodeProgressId(QStringLiteral("T"), 1, n);
    e.season = 1;
    e.number = n;
    e.watch = watch;
    e.availability = availability;
    return e;
}
}  // namespace

TEST(TitleModels, SeasonTitlesCountsAndNextEpisode) {
    // Season 0 has a name of its own instead of a number.
    EXPECT_EQ((SeasonModel{0, {}}.title()), QStringLiteral("Specials"));
    EXPECT_EQ((SeasonModel{1, {}}.title()), QStringLiteral("Season 1"));
    EXPECT_EQ((SeasonModel{12, {}}.title()), QStringLiteral("Season 12"));
    EXPECT_EQ(episodeProgressId(QStringLiteral("T"), 2, 5), QStringLiteral("T-s2e5"));

    const SeasonModel empty{1, {}};
    EXPECT_EQ(empty.watchedCount(), 0);
    EXPECT_FALSE(empty.firstUnwatched());

    // The only episode not yet watched has not aired, so there is nothing to play next and
    // firstUnwatched() is empty.
    const SeasonModel done{1,
                           {episode(1, WatchState::watched(), Availability::local),
                            episode(2, WatchState::unwatched(), Availability::unaired)}};
    EXPECT_EQ(done.watchedCount(), 1);
    EXPECT_FALSE(done.firstUnwatched());

    // Episode 1 is passed over because it has not aired. Episode 2 is partly watched, which still
    // counts as unwatched, so it is chosen ahead of the missing episode 3.
    const SeasonModel mixed{1,
                            {episode(1, WatchState::unwatched(), Availability::unaired),
                             episode(2, WatchState::inProgress(0.3), Availability::local),
                             episode(3, WatchState::unwatched(), Availability::missing)}};
    // Must stop the test on failure, since the next line dereferences the result.
    ASSERT_TRUE(mixed.firstUnwatched());
    EXPECT_EQ(mixed.firstUnwatched()->number, 2);

    auto other = mixed;
    // Only the still image changes here, so equality has to cover it too.
    other.episodes[0].still = Artwork::generated({0.9, QStringLiteral("tv"), 0});
    EXPECT_NE(other.episodes[0], mixed.episodes[0]);
    EXPECT_EQ(SeasonModel(mixed), mixed);

    ActivityItem activity;
    activity.phase = ActivityPhase::subtitles;
    EXPECT_TRUE(activity.isActive());
    activity.phase = ActivityPhase::ready;
    // Ready and failed both end the activity, so a failure is not counted as work in progress.
    EXPECT_FALSE(activity.isActive());
    activity.phase = ActivityPhase::failed;
    EXPECT_FALSE(activity.isActive());
}
