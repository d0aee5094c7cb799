/*
 * Checks the rules that decide which episodes are monitored and when a movie counts as available.
 * The rules are called directly with drafts, a fixed time and stored flags, so no database is
 * needed. Results come back as a map from season to episode flags, which a helper flattens to
 * short texts for comparison. The later tests cover the gates, calendar days, repeated drafts and
 * movie dates.
 */
#include "core/library/MonitoringRules.hpp"

#include <gtest/gtest.h>

#include "support/LibraryTestSupport.hpp"

namespace pellora::core {
namespace {

using test::day;

// The monitored episodes of a result as "SxE" texts, sorted.
std::vector<std::string> monitored(const SeasonEpisodeFlags& flags) {
    std::vector<std::string> out;
    for (const auto& [season, episodes] : flags) {
        for (const auto& [key, flag] : episodes) {
            // Each key repeats its season number, which must agree with the season it is filed
            // under.
            EXPECT_EQ(key.season, season);
            if (flag) out.push_back(std::to_string(key.season) + "x" + std::to_string(key.episode));
        }
    }
    // The order is that of text, so "1x10" would come before "1x2"; expected lists must follow it.
    std::sort(out.begin(), out.end());
    return out;
}

TEST(MonitoringRules, ModesOverSeasonsZeroOneTwo) {
    const auto seasons = test::makeSeasons({0, 1, 2}, 2);
    using V = std::vector<std::string>;
    // Season 0 counts for all and specific, but is skipped when the first, latest or pilot season
    // is sought. Here specific matches all only because every draft is marked monitored.
    const std::pair<MonitorMode, V> cases[] = {
        {MonitorMode::all, V{"0x1", "0x2", "1x1", "1x2", "2x1", "2x2"}},
        {MonitorMode::firstSeason, V{"1x1", "1x2"}},
        {MonitorMode::latestSeason, V{"2x1", "2x2"}},
        {MonitorMode::pilot, V{"1x1"}},
        {MonitorMode::specific, V{"0x1", "0x2", "1x1", "1x2", "2x1", "2x2"}},
        {MonitorMode::none, V{}},
        {MonitorMode::movieOnly, V{}},
        {MonitorMode::future, V{}},  // no air dates
    };
    for (const auto& [mode, expected] : cases) {
        const auto flags = MonitoringRules::episodeFlags(mode, true, seasons, day(2025, 6, 1), {});
        // All three seasons appear in the result even when nothing in them is monitored.
        EXPECT_EQ(flags.size(), 3U) << base::rawValue(mode);
        EXPECT_EQ(monitored(flags), expected) << base::rawValue(mode);
    }
}

TEST(MonitoringRules, RegularSeasonsAndGates) {
    const base::Date now = day(2025, 6, 1);
    EXPECT_TRUE(MonitoringRules::episodeFlags(MonitorMode::all, true, {}, now, {}).empty());

    // Only specials: no first, latest or pilot season.
    const auto specials = test::makeSeasons({0}, 2);
    for (MonitorMode mode : {MonitorMode::firstSeason, MonitorMode::latestSeason, MonitorMode::pilot}) {
        EXPECT_TRUE(monitored(MonitoringRules::episodeFlags(mode, true, specials, now, {})).empty());
    }

    // The latest season counts even without episodes; a season without episodes has an empty map.
    auto seasons = test::makeSeasons({1, 2}, 2);
    seasons.push_back(SeasonDraft{.seasonNumber = 3, .monitored = true, .episodes = {}});
    const auto latest = MonitoringRules::episodeFlags(MonitorMode::latestSeason, true, seasons, now, {});
    EXPECT_TRUE(monitored(latest).empty());
    // Stops the test if season 3 is missing, since at() would otherwise throw.
    ASSERT_TRUE(latest.contains(3));
    EXPECT_TRUE(latest.at(3).empty());

    // First season is 2 when season 1 is missing; pilot then monitors nothing.
    const auto fromTwo = test::makeSeasons({3, 2}, 1);
    EXPECT_EQ(monitored(MonitoringRules::episodeFlags(MonitorMode::firstSeason, true, fromTwo, now, {})),
              std::vector<std::string>{"2x1"});
    EXPECT_TRUE(monitored(MonitoringRules::episodeFlags(MonitorMode::pilot, true, fromTwo, now, {})).empty());

    // Closed gates beat stored flags; an open gate takes the stored flag over the mode.
    const EpisodeFlags stored{{{1, 1}, true}, {{1, 2}, false}};
    const auto one = test::makeSeasons({1}, 2);
    EXPECT_TRUE(monitored(MonitoringRules::episodeFlags(MonitorMode::all, false, one, now, stored)).empty());
    auto unmonitoredSeason = one;
    unmonitoredSeason[0].monitored = false;
    EXPECT_TRUE(
        monitored(MonitoringRules::episodeFlags(MonitorMode::all, true, unmonitoredSeason, now, stored)).empty());
    // Mode none acts as a closed gate too, so the stored true for 1x1 has no effect.
    EXPECT_TRUE(monitored(MonitoringRules::episodeFlags(MonitorMode::none, true, one, now, stored)).empty());
    EXPECT_EQ(monitored(MonitoringRules::episodeFlags(MonitorMode::specific, true, one, now, stored)),
              std::vector<std::string>{"1x1"});
    EXPECT_EQ(monitored(MonitoringRules::episodeFlags(MonitorMode::all, true, one, now, stored)),
              std::vector<std::string>{"1x1"});
}

TEST(MonitoringRules, FutureIsJudgedByUtcCalendarDay) {
    // One minute before midnight, the first episode aired almost 24 hours ago yet still counts,
    // because its date is today's. The second aired exactly 24 hours ago, on the day before, and
    // does not.
    const base::Date now = day(2025, 6, 15, 23, 59);
    SeasonDraft season{.seasonNumber = 1, .monitored = true, .episodes = {}};
    season.episodes = {
        EpisodeDraft{.episodeNumber = 1, .airDate = day(2025, 6, 15, 0, 0)},    // today, midnight
        EpisodeDraft{.episodeNumber = 2, .airDate = day(2025, 6, 14, 23, 59)},  // yesterday
        EpisodeDraft{.episodeNumber = 3},                                       // no air date
        EpisodeDraft{.episodeNumber = 4, .airDate = day(2026, 1, 1)},
    };
    // The extra parentheses keep the comma inside the braces from splitting the macro's arguments.
    EXPECT_EQ(monitored(MonitoringRules::episodeFlags(MonitorMode::future, true, {season}, now, {})),
              (std::vector<std::string>{"1x1", "1x4"}));
}

TEST(MonitoringRules, LaterDraftsReplaceEarlierOnes) {
    // Two drafts of season 1 with different episodes: the second replaces the whole season instead
    // of merging with it, so 1x1 vanishes and 1x2 keeps its own false flag.
    SeasonDraft first{.seasonNumber = 1, .monitored = true, .episodes = {{.episodeNumber = 1, .monitored = true}}};
    SeasonDraft second{.seasonNumber = 1, .monitored = true, .episodes = {{.episodeNumber = 2, .monitored = false}}};
    const auto flags = MonitoringRules::episodeFlags(MonitorMode::specific, true, {first, second}, day(2025, 1, 1), {});
    ASSERT_EQ(flags.at(1).size(), 1U);
    EXPECT_FALSE(flags.at(1).at({1, 2}));
}

TEST(MonitoringRules, MovieAvailability) {
    const base::Date now = day(2025, 6, 15, 12);
    // The three dates share one type and are filled by position, so a swapped pair would still
    // compile.
    struct Case {
        const char* name;
        bool monitored;
        std::optional<MinimumAvailability> availability;
        std::optional<base::Date> release, cinemas, digital;
        bool expected;
    };
    // Availability compares instants, not days: a release exactly at now counts, one second later
    // does not. Each level looks at its own date, so a digital minimum is not met by an old
    // release date, nor released by a cinema date. Announced needs no date at all, but an
    // unmonitored title fails whatever its level.
    const Case cases[] = {
        {"released today", true, MinimumAvailability::released, now, {}, {}, true},
        {"released tomorrow", true, MinimumAvailability::released, now + std::chrono::seconds{1}, {}, {}, false},
        {"digital falls back to nothing", true, MinimumAvailability::digital, day(2020, 1, 1), {}, {}, false},
        {"absent behaves as released", true, std::nullopt, day(2020, 1, 1), {}, {}, true},
        {"released ignores cinemas", true, MinimumAvailability::released, {}, day(2020, 1, 1), {}, false},
        {"in cinemas", true, MinimumAvailability::inCinemas, {}, day(2020, 1, 1), {}, true},
        {"announced", true, MinimumAvailability::announced, {}, {}, {}, true},
        {"unmonitored announced", false, MinimumAvailability::announced, {}, {}, {}, false},
    };
    for (const Case& c : cases) {
        Title title = test::makeTitle(TitleKind::movie, "Movie");
        title.monitored = c.monitored;
        title.minimumAvailability = c.availability;
        title.releaseDate = c.release;
        title.inCinemasDate = c.cinemas;
        title.digitalReleaseDate = c.digital;
        EXPECT_EQ(MonitoringRules::movieIsAvailable(title, now), c.expected) << c.name;
    }
}

}  // namespace
}  // namespace pellora::core
