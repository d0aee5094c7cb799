// The recent searches: trimmed, case-only duplicates merged into the newest form, diacritics kept
// apart, at most 8 written, and anything that is not an array of strings read as empty.
#include <gtest/gtest.h>

#include "app/screens/search/RecentSearches.hpp"

using namespace pellora::app;

// Passes stored JSON text and new queries through recordRecentSearch() and reads the result back
// with decodeRecentSearches(). Each call takes the text the previous one returned, and the newest
// query comes first.
TEST(RecentSearchesTest, RecordingTrimsAndMergesCaseOnly) {
    std::string stored = recordRecentSearch("[]", QStringLiteral("Dune"));
    EXPECT_EQ(stored, R"(["Dune"])");
    stored = recordRecentSearch(stored, QStringLiteral("the office"));
    stored = recordRecentSearch(stored, QStringLiteral("  dune \n"));
    // The trimmed "dune" replaces "Dune" and moves to the front.
    EXPECT_EQ(decodeRecentSearches(stored), (QStringList{"dune", "the office"}));
    stored = recordRecentSearch(stored, QString::fromUtf8("Am\u00E9lie"));
    stored = recordRecentSearch(stored, QStringLiteral("amelie"));
    EXPECT_EQ(decodeRecentSearches(stored).mid(0, 2), (QStringList{"amelie", QString::fromUtf8("Am\u00E9lie")}));
    // A query of white space alone returns the stored text unchanged.
    EXPECT_EQ(recordRecentSearch(stored, QStringLiteral(" \n\t")), stored);
}

TEST(RecentSearchesTest, AtMostEightAreWrittenButAllStoredAreRead) {
    std::string stored = "[]";
    // Records "search 0" to "search 8"; the ninth pushes out the oldest, "search 0".
    for (int i = 0; i < 9; ++i) stored = recordRecentSearch(stored, QStringLiteral("search %1").arg(i));
    const QStringList list = decodeRecentSearches(stored);
    ASSERT_EQ(list.size(), 8);
    EXPECT_EQ(list.front(), QStringLiteral("search 8"));
    EXPECT_EQ(list.back(), QStringLiteral("search 1"));

    const std::string ten = R"(["a","b","c","d","e","f","g","h","i","j"])";
    EXPECT_EQ(decodeRecentSearches(ten).size(), 10);
    // Reading keeps all ten, but the next write cuts them to eight.
    EXPECT_EQ(decodeRecentSearches(recordRecentSearch(ten, QStringLiteral("k"))).size(), 8);
}

TEST(RecentSearchesTest, AnythingButAnArrayOfStringsReadsAsEmpty) {
    for (const char* stored : {"", "not json", "{}", R"(["a", 3])", "\"a\"", "[[\"a\"]]"})
        EXPECT_TRUE(decodeRecentSearches(stored).isEmpty()) << stored;
    // Unreadable text does not block recording; a new list replaces it.
    EXPECT_EQ(recordRecentSearch("garbage", QStringLiteral("Dune")), R"(["Dune"])");
}
