/*
 * Tests the two queries that turn a library title into search targets: missing() for what has
 * aired or been released without a file, and cutoffUnmet() for files that should be upgraded. Both
 * yield WantedTarget values carrying the item to search for and a reason. A series is worked out
 * episode by episode, while a movie is a single target without an episode. The current time is
 * passed in, so the date rules can be tested to the minute.
 */
#include "core/decisions/WantedQuery.hpp"

#include <gtest/gtest.h>

namespace pellora::core {
namespace {

using std::chrono::hours;
using std::chrono::minutes;

// The tests need this to be the start of a UTC day: 23:30 later is still the same day, and 24
// hours later is the next one.
const base::Date kDay = base::kReferenceDate + std::chrono::days(8000);

// Each call draws a fresh id. The movie tests also start from this and change the kind.
Title series() {
    Title t;
    t.id = base::Uuid::random();
    t.kind = TitleKind::series;
    t.title = "Harbor Lights";
    return t;
}

Episode episode(std::int64_t season, std::int64_t number, std::optional<base::Date> airDate) {
    Episode e;
    e.id = base::Uuid::random();
    e.seasonNumber = season;
    e.episodeNumber = number;
    e.airDate = airDate;
    e.runtime = 45;
    return e;
}

QualityProfileConfig wantedProfile() {
    QualityProfileConfig p;
    // Groups run from worst to best, and that order is what places a tier below or above the
    // cutoff.
    p.groups = {{"720p", {QualityTier::hdtv720p}, true},
                {"1080p", {QualityTier::webDL1080p}, true},
                {"2160p", {QualityTier::webDL2160p}, true}};
    p.cutoff = QualityTier::webDL1080p;
    p.upgradeUntilFormatScore = 50;
    return p;
}

TEST(WantedQueryTest, MissingEpisodesByUtcDay) {
    const Title title = series();
    // Dates are compared by UTC day, not by the minute: at ten past midnight this episode already
    // counts as aired, though its time is 23 hours away.
    const auto lateSameDay = episode(1, 1, kDay + hours(23) + minutes(30));
    const auto nextDay = episode(1, 2, kDay + hours(24));
    const auto special = episode(0, 1, kDay - hours(48));
    const auto undated = episode(1, 3, std::nullopt);
    auto unmonitored = episode(1, 4, kDay - hours(48));
    unmonitored.monitored = false;
    const auto held = episode(1, 5, kDay - hours(48));
    // Apart from lateSameDay, each entry is left out for one reason: not aired yet, season 0, no
    // date, unmonitored, or already held.
    const std::vector<Episode> all{lateSameDay, nextDay, special, undated, unmonitored, held};

    auto early = WantedQuery::missing(title, all, {held.id}, true, kDay + minutes(10));
    ASSERT_EQ(early.size(), 1u);
    EXPECT_EQ(early[0].episode, lateSameDay);
    // The item carries season, number and runtime but no air date, so matching goes by S01E01.
    EXPECT_EQ(early[0].item, WantedItem::episode("Harbor Lights", 1, {1}, {}, std::nullopt, 45.0));
    EXPECT_EQ(early[0].reason, WantedTarget::Reason::missing);
    // The fourth argument makes no difference for a series here; in MissingMovie below, true
    // empties the result.
    EXPECT_EQ(WantedQuery::missing(title, all, {held.id}, false, kDay + hours(23) + minutes(59)).size(), 1u);

    Title gone = title;
    gone.deletedAt = kDay;
    // A day later and with nothing held, several episodes would qualify, so the empty result comes
    // from the title alone.
    EXPECT_TRUE(WantedQuery::missing(gone, all, {}, false, kDay + hours(24)).empty());
    Title off = title;
    off.monitored = false;
    EXPECT_TRUE(WantedQuery::missing(off, all, {}, false, kDay + hours(24)).empty());
}

TEST(WantedQueryTest, CutoffRule) {
    const QualityProfileConfig p = wantedProfile();
    const struct {
        CurrentFile file;
        bool below;
    } cases[] = {{{QualityTier::sdtv, 999}, true},       {{QualityTier::hdtv720p, 999}, true},
                 {{QualityTier::webDL1080p, 50}, false}, {{QualityTier::webDL1080p, 49}, true},
                 {{QualityTier::webDL2160p, 49}, true},  {{QualityTier::webDL2160p, 50}, false}};
    for (const auto& c : cases)
        EXPECT_EQ(WantedQuery::isBelowCutoff(c.file, p), c.below) << base::rawValue(c.file.tier);
}

TEST(WantedQueryTest, CutoffUnmetTargets) {
    const Title title = series();
    const auto special = episode(0, 1, std::nullopt);
    const auto fine = episode(1, 1, std::nullopt);
    const auto noEntry = episode(1, 2, std::nullopt);
    // noEntry has no file here, which makes it a matter for missing(), not for an upgrade. The
    // special is returned, although missing() skips season 0.
    const std::map<base::Uuid, CurrentFile> files{{special.id, {QualityTier::hdtv720p, 0}},
                                                  {fine.id, {QualityTier::webDL1080p, 60}}};
    const auto targets = WantedQuery::cutoffUnmet(title, {special, fine, noEntry}, files, wantedProfile());
    ASSERT_EQ(targets.size(), 1u);
    EXPECT_EQ(targets[0].episode, special);
    EXPECT_EQ(targets[0].currentFile, (CurrentFile{QualityTier::hdtv720p, 0}));
    EXPECT_EQ(targets[0].reason, WantedTarget::Reason::cutoffUnmet);

    QualityProfileConfig locked = wantedProfile();
    // Switching upgrades off silences the query even for a file well below the cutoff.
    locked.upgradeAllowed = false;
    const std::map<base::Uuid, CurrentFile> nowhere{{special.id, {QualityTier::sdtv, 0}}};
    EXPECT_TRUE(WantedQuery::cutoffUnmet(title, {special}, nowhere, locked).empty());

    Title movie = series();
    movie.kind = TitleKind::movie;
    movie.year = 2011;
    const auto movieTargets =
        WantedQuery::cutoffUnmet(movie, {}, {{movie.id, {QualityTier::hdtv720p, 0}}}, wantedProfile());
    ASSERT_EQ(movieTargets.size(), 1u);
    EXPECT_EQ(movieTargets[0].episode, std::nullopt);
    EXPECT_TRUE(movieTargets[0].item.isMovie());
    EXPECT_TRUE(
        WantedQuery::cutoffUnmet(movie, {}, {{movie.id, {QualityTier::webDL1080p, 60}}}, wantedProfile()).empty());
}

TEST(WantedQueryTest, MissingMovie) {
    Title movie = series();
    movie.kind = TitleKind::movie;
    movie.releaseDate = kDay;
    // The release day itself counts as released. One hour before midnight is the previous day and
    // gives nothing.
    EXPECT_EQ(WantedQuery::missing(movie, {}, {}, false, kDay).size(), 1u);
    EXPECT_TRUE(WantedQuery::missing(movie, {}, {}, true, kDay).empty());
    EXPECT_TRUE(WantedQuery::missing(movie, {}, {}, false, kDay - hours(1)).empty());
}

}  // namespace
}  // namespace pellora::core
