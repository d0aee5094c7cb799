/*
 * Checks how a WantedItem decides whether a parsed release is what was asked for. Title matching
 * compares names, while match() looks at kind, seasons, episodes and air date and answers Exact,
 * Pack or a Mismatch holding two texts: what was expected and what was found. The helpers build
 * parsed releases and mismatches for a table of cases, and one test runs real-looking names
 * through ReleaseParser first. The last test covers the runtime that a release accounts for, which
 * turns a size into a bitrate elsewhere.
 */
#include "core/decisions/WantedItem.hpp"

#include <gtest/gtest.h>

#include "core/release/ReleaseParser.hpp"

namespace pellora::core {
namespace {

using W = WantedItem;

// Builds a release from its kind and numbers alone. Empty lists mean the name gave no such
// numbers, which is a case of its own in the tables below.
ParsedRelease parsed(MediaKind kind, std::vector<std::int64_t> seasons = {}, std::vector<std::int64_t> episodes = {},
                     std::vector<std::int64_t> absolute = {}) {
    ParsedRelease p;
    p.kind = kind;
    p.seasons = std::move(seasons);
    p.episodes = std::move(episodes);
    p.absoluteEpisodes = std::move(absolute);
    return p;
}

// Wraps the texts in the variant type, so table rows can compare them directly with the result of
// match().
W::Match mismatch(std::string expected, std::string found) {
    return W::Mismatch{std::move(expected), std::move(found)};
}

TEST(WantedItemTest, TitleKeys) {
    W item = W::movie("Night Train", 2011);
    // A movie with a year gets two keys, so a name with the year left in its title still matches.
    // Case and the hyphen are folded away.
    EXPECT_EQ(item.normalizedTitles(), (std::set<std::string>{"night train", "night train 2011"}));
    ParsedRelease p;
    for (const char* title : {"Night Train 2011", "NIGHT-TRAIN", "Night Train"}) {
        p.title = title;
        EXPECT_TRUE(item.matchesTitle(p)) << title;
    }
    // Assigning title does not refresh the normalized keys: the exact new spelling matches, but
    // its lower-case form does not.
    item.title = "Day Bus";
    p.title = "Day Bus";
    EXPECT_TRUE(item.matchesTitle(p));
    p.title = "day bus";
    EXPECT_FALSE(item.matchesTitle(p));
}

TEST(WantedItemTest, Matching) {
    // A special with neither season nor episode numbers can stand only for season 0, where it
    // counts as a Pack; for season 1 it is unidentified content.
    ParsedRelease special = parsed(MediaKind::unknown);
    special.isSpecial = true;
    ParsedRelease daily = parsed(MediaKind::daily);
    // An item with an air date is matched by that date and described by it, so the text reads "H
    // 2024-03-06" rather than S02E03. A daily release without a date is a mismatch.
    daily.airDate = AirDate{2024, 3, 5};
    // A release of S02E05 and E06 together is still Exact for episode 5, since the wanted episode
    // is among those it lists.
    const W harbor = W::episode("Harbor Lights", 2, {5});
    // This item has an absolute number alone. Release {12} is Exact, {10, 11, 12} is a Pack
    // because it brings more, and {10, 11} is a mismatch shown as the range 10-11.
    const W anime = W::episode("Blade", std::nullopt, {}, {12});
    // Some rows are easy to misread. Season 0 accepts a multi-season pack that lists only 1 to 3,
    // but not a pack of season 1. For a season, two absolute episodes make a Pack and one does
    // not. An episode without a season number accepts a complete series, but refuses even S01E01.
    // Numbers are padded to two digits and never cut, as in S01E100.
    const struct {
        W item;
        ParsedRelease release;
        W::Match expected;
    } cases[] = {
        {W::movie("M", std::nullopt), parsed(MediaKind::unknown), W::Exact{}},
        {W::movie("M", std::nullopt), parsed(MediaKind::episode, {1}, {2}), mismatch("M", "S01E02")},
        {W::movie("M", 1999), parsed(MediaKind::completeSeries), mismatch("M (1999)", "a complete series")},
        {W::season("S", 0), parsed(MediaKind::multiSeason, {1, 2, 3}), W::Pack{}},
        {W::season("S", 0), parsed(MediaKind::seasonPack, {1}), mismatch("S season 0", "season 1")},
        {W::season("S", 2), parsed(MediaKind::animeAbsolute, {}, {}, {1, 2}), W::Pack{}},
        {W::season("S", 2), parsed(MediaKind::animeAbsolute, {}, {}, {1}), mismatch("S season 2", "anime episode 1")},
        {harbor, parsed(MediaKind::episode, {2}, {5, 6}), W::Exact{}},
        {harbor, parsed(MediaKind::episode, {2}, {4}), mismatch("Harbor Lights S02E05", "S02E04")},
        {harbor, parsed(MediaKind::episode), mismatch("Harbor Lights S02E05", "an episode")},
        {harbor, parsed(MediaKind::multiSeason, {1, 2}), W::Pack{}},
        {W::episode("X", std::nullopt, {1}), parsed(MediaKind::episode, {1}, {1}), mismatch("X", "S01E01")},
        {W::episode("X", std::nullopt, {1}), parsed(MediaKind::completeSeries), W::Pack{}},
        {W::episode("X", std::nullopt, {1}), parsed(MediaKind::seasonPack, {1}), mismatch("X", "season 1")},
        {W::episode("H", 2, {3}, {}, AirDate{2024, 3, 5}), daily, W::Exact{}},
        {W::episode("H", 2, {3}, {}, AirDate{2024, 3, 6}), daily, mismatch("H 2024-03-06", "episode of 2024-03-05")},
        {W::episode("H", 2, {3}, {}, AirDate{2024, 3, 5}), parsed(MediaKind::daily),
         mismatch("H 2024-03-05", "a daily episode")},
        {anime, parsed(MediaKind::animeAbsolute, {}, {}, {12}), W::Exact{}},
        {anime, parsed(MediaKind::animeAbsolute, {}, {}, {10, 11, 12}), W::Pack{}},
        {anime, parsed(MediaKind::animeAbsolute, {}, {}, {10, 11}),
         mismatch("Blade episode 12", "anime episode 10-11")},
        {W::episode("Z", 0, {1}), special, W::Pack{}},
        {W::episode("Z", 1, {1}), special, mismatch("Z S01E01", "unidentified content")},
        {W::episode("Z", 1, {100}), parsed(MediaKind::episode, {1}, {2, 13}), mismatch("Z S01E100", "S01E02E13")},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.item.match(c.release), c.expected) << c.item.title;
    }
}

// Packs named "Complete Season N" hold season N only; a name without a season number is the whole series.
TEST(WantedItemTest, CompleteSeasonPacksHoldOnlyTheirSeasons) {
    const struct {
        const char* name;
        std::int64_t season;
        bool pack;
    } cases[] = {
        {"Game of Thrones - The Complete Season 3 [HDTV]", 3, true},
        {"Game of Thrones - The Complete Season 3 [HDTV]", 1, false},
        {"The Expanse Complete Seasons 01 & 02 1080p", 2, true},
        {"The Expanse Complete Seasons 01 & 02 1080p", 3, false},
        {"Show Name The Complete Seasons 1 to 5", 4, true},
        {"Show Name The Complete Seasons 1 to 5", 6, false},
        {"Breaking.Bad.Complete.Season.2.720p.BluRay.x264-GRP", 1, false},
        {"Breaking.Bad.The.Complete.Series.720p.BluRay.x264-GRP", 1, true},
    };
    for (const auto& c : cases) {
        // The item is titled "X" on purpose: match() leaves titles out, so only the parsed seasons
        // decide. A range includes what lies between its ends, so "1 to 5" holds season 4 but not
        // 6.
        const W::Match match = W::season("X", c.season).match(ReleaseParser::parse(c.name));
        EXPECT_EQ(std::holds_alternative<W::Pack>(match), c.pack) << c.name << " for season " << c.season;
    }
}

TEST(WantedItemTest, CoveredRuntime) {
    const W episode = W::episode("E", 1, {1}, {}, std::nullopt, 45.0);
    // The runtime is multiplied by the episodes listed, 2 * 45 = 90; a release that lists none
    // counts as one episode.
    EXPECT_EQ(episode.coveredRuntimeMinutes(parsed(MediaKind::episode, {1}, {1, 2})), 90.0);
    EXPECT_EQ(episode.coveredRuntimeMinutes(parsed(MediaKind::episode, {1})), 45.0);
    EXPECT_EQ(episode.coveredRuntimeMinutes(parsed(MediaKind::seasonPack, {1})), std::nullopt);
    EXPECT_EQ(episode.coveredRuntimeMinutes(parsed(MediaKind::movie)), std::nullopt);
    // A season multiplies its own episode count by the runtime. A count of 0 gives 0.0 rather than
    // no value, so callers that divide by the result must allow for it.
    EXPECT_EQ(W::season("S", 1, 0, 45.0).coveredRuntimeMinutes(parsed(MediaKind::seasonPack, {1})), 0.0);
    // Only the wanted season counts, 10 * 45 = 450, although the release holds two.
    EXPECT_EQ(W::season("S", 1, 10, 45.0).coveredRuntimeMinutes(parsed(MediaKind::multiSeason, {1, 2})), 450.0);
    // The 1 is the year. A movie runtime of 0.0 is taken as unknown and gives no value.
    EXPECT_EQ(W::movie("M", 1, 0.0).coveredRuntimeMinutes(parsed(MediaKind::movie)), std::nullopt);
    EXPECT_EQ(W::movie("M", 1, 120.0).coveredRuntimeMinutes(parsed(MediaKind::unknown)), 120.0);
    EXPECT_EQ(W::movie("M", 1, 120.0).coveredRuntimeMinutes(parsed(MediaKind::completeSeries)), std::nullopt);
}

}  // namespace
}  // namespace pellora::core
