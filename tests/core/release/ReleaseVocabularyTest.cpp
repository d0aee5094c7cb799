/*
 * Fixes the raw names, order and labels of the release vocabulary, and the value behaviour of
 * AirDate and ParsedRelease. Raw names are what the JSON form stores, so renaming one breaks text
 * that was written earlier. The later tests set the fields of a ParsedRelease by hand, without the
 * parser, to check its derived members, equality and hash on their own.
 */
#include "core/release/ReleaseVocabulary.hpp"

#include <algorithm>

#include <gtest/gtest.h>

#include "core/release/ParsedRelease.hpp"

namespace pellora::core {
namespace {

TEST(ReleaseVocabulary, RawValuesMatchExactly) {
    EXPECT_EQ(base::fromRawValue<Source>("webDL"), Source::webDL);
    // Matching neither folds case nor trims spaces, so near misses yield nullopt rather than a
    // best guess.
    for (std::string_view other : {"WebDL", "webdl", "web-dl", " webDL", "webDL "}) {
        EXPECT_EQ(base::fromRawValue<Source>(other), std::nullopt) << other;
    }
    EXPECT_EQ(base::rawValue(AudioCodec::dtsHDMA), "dtsHDMA");
    EXPECT_EQ(base::rawValue(HDRFormat::hdr10Plus), "hdr10Plus");
    EXPECT_EQ(base::rawValue(ReleaseFlag::internalRelease), "internalRelease");
    EXPECT_EQ(base::fromRawValue<MediaKind>("Movie"), std::nullopt);
    EXPECT_EQ(base::fromRawValue<MediaKind>("unknown"), MediaKind::unknown);
}

TEST(ReleaseVocabulary, ResolutionIsOrderedByLines) {
    EXPECT_EQ(resolutionFromRawValue(1080), Resolution::p1080);
    // Numbers without a matching resolution, zero and negatives included, give nullopt.
    for (std::int64_t lines : {1000, 0, -480}) EXPECT_EQ(resolutionFromRawValue(lines), std::nullopt) << lines;
    EXPECT_LT(Resolution::p720, Resolution::p1080);
    EXPECT_FALSE(Resolution::p1080 < Resolution::p1080);
    // max_element relies on the less-than operator checked above, so this also confirms that the
    // list can be ranked by line count.
    EXPECT_EQ(*std::max_element(kAllResolutions.begin(), kAllResolutions.end()), Resolution::p2160);
}

TEST(ReleaseVocabulary, CasesAndLabels) {
    // constexpr requires the list to be built at compile time. The counts and the first and last
    // entries fix the declaration order, so a new case means changing these numbers.
    constexpr auto languages = base::allCases<Language>();
    EXPECT_EQ(languages.size(), 27u);
    EXPECT_EQ(languages.front(), Language::multi);
    EXPECT_EQ(languages.back(), Language::vietnamese);
    constexpr auto editions = base::allCases<Edition>();
    EXPECT_EQ(editions[editions.size() - 2], Edition::despecialized);
    EXPECT_EQ(editions.back(), Edition::rogueCut);
    EXPECT_EQ(displayName(Edition::collectorsEdition), "Collector's Edition");
    EXPECT_EQ(displayName(Edition::imax), "IMAX");
    EXPECT_EQ(base::allCases<Source>().size(), 13u);
    EXPECT_EQ(base::allCases<AudioCodec>().size(), 13u);
    EXPECT_EQ(base::allCases<ReleaseFlag>().size(), 14u);
}

TEST(AirDate, DescribesAndOrders) {
    EXPECT_EQ((AirDate{2024, 3, 7}).description(), "2024-03-07");
    // The year is padded to four digits, and a longer one, as in the next check, is not cut.
    EXPECT_EQ((AirDate{987, 1, 2}).description(), "0987-01-02");
    EXPECT_EQ((AirDate{12345, 10, 31}).description(), "12345-10-31");
    EXPECT_LT((AirDate{2023, 12, 31}), (AirDate{2024, 1, 1}));
    EXPECT_GT((AirDate{2024, 2, 1}), (AirDate{2024, 1, 31}));
    EXPECT_EQ((AirDate{2024, 1, 31}), (AirDate{2024, 1, 31}));
    EXPECT_EQ(std::hash<AirDate>{}({2024, 1, 31}), std::hash<AirDate>{}({2024, 1, 31}));
}

TEST(ParsedRelease, DerivedMembers) {
    ParsedRelease r;
    r.kind = MediaKind::seasonPack;
    EXPECT_TRUE(r.isPack());
    r.kind = MediaKind::episode;
    r.episodes = {1, 2, 3};
    EXPECT_FALSE(r.isPack());
    r.kind = MediaKind::animeAbsolute;
    r.absoluteEpisodes = {12};
    EXPECT_FALSE(r.isPack());
    r.absoluteEpisodes = {12, 13};
    EXPECT_TRUE(r.isPack());
    // The list length decides, not the distinct numbers: 12 twice still makes a pack.
    r.absoluteEpisodes = {12, 12};
    EXPECT_TRUE(r.isPack());

    ParsedRelease v;
    v.version = 2;
    EXPECT_TRUE(v.isProperOrRepack());
    v.version = 1;
    // The real flag alone does not count as a proper or repack; a version above 1 or the repack
    // flag does.
    v.flags = {ReleaseFlag::real};
    EXPECT_FALSE(v.isProperOrRepack());
    v.flags.insert(ReleaseFlag::repack);
    EXPECT_TRUE(v.isProperOrRepack());

    ParsedRelease t;
    t.title = "Marvel's Agents of S.H.I.E.L.D.";
    // Dots and apostrophes are removed without leaving a space, so the acronym closes up into one
    // word.
    EXPECT_EQ(t.normalizedTitle(), "marvels agents of shield");
}

TEST(ParsedRelease, EqualityIsCanonicalAndSetLike) {
    ParsedRelease a;
    a.title = "Am\u00E9lie";
    a.flags = {ReleaseFlag::proper, ReleaseFlag::subbed};
    a.episodes = {5, 6};
    ParsedRelease b = a;
    // This spells é as a plain e plus the combining accent U+0301. The bytes differ from the title
    // above, but the two are canonically equivalent and must compare equal.
    b.title = "Ame\u0301lie";
    b.flags = {ReleaseFlag::subbed, ReleaseFlag::proper};
    EXPECT_EQ(a, b);
    // Equal releases need equal hashes, or unordered containers would treat them as different
    // keys.
    EXPECT_EQ(std::hash<ParsedRelease>{}(a), std::hash<ParsedRelease>{}(b));
    // Unlike flags, episodes form an ordered list, so swapping them makes the releases unequal.
    b.episodes = {6, 5};
    EXPECT_NE(a, b);
    b = a;
    b.year = 2019;
    EXPECT_NE(a, b);
}

}  // namespace
}  // namespace pellora::core
