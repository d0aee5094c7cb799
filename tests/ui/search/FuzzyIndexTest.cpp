/*
 * Pins down fuzzy scores and the search order that comes with them, using exact expected values.
 * Scores are checked directly through FuzzyMatcher::scoreText, while indexOf wraps strings in an
 * index keyed on the text itself, so that search results can be compared as plain strings.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ui/search/FuzzyIndex.hpp"

using namespace pellora::ui;

namespace {

FuzzyIndex<std::string> indexOf(std::vector<std::string> texts) {
    return FuzzyIndex<std::string>(std::move(texts), [](const std::string& s) { return s; });
}

}  // namespace

TEST(FuzzyIndex, WorkedScoringTable) {
    struct Row {
        const char* text;
        const char* query;
        std::optional<int> score;
    };
    // No score means no match, unlike a low one: "ba" still gets 35 by taking the B of Beta and an
    // a after it. The space in "a b" changes nothing against "ab", both 74.
    const Row rows[] = {
        {"Alpha", "alpha", 188},   {"Alpha Beta", "alpha", 147},        {"Alpha Beta", "ab", 74},
        {"Alpha Beta", "a b", 74}, {"Alpha Beta", "alphabeta", 246},    {"Alpha Beta", "ba", 35},
        {"Alpha Beta", "ph", 33},  {"Alpha Beta", "xyz", std::nullopt},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(FuzzyMatcher::scoreText(row.text, row.query), row.score) << row.text << " / " << row.query;
    }
}

TEST(FuzzyIndex, EmptyQueriesLimitsAndMisses) {
    const auto index = indexOf({"Alpha", "Beta", "Gamma"});
    EXPECT_EQ(index.search("", 2), (std::vector<std::string>{"Alpha", "Beta"}));
    EXPECT_EQ(index.search("   ", 10), (std::vector<std::string>{"Alpha", "Beta", "Gamma"}));
    EXPECT_TRUE(index.search("a", 0).empty());
    EXPECT_TRUE(index.search("zz", 5).empty());
    // Both letters occur in "abc", but a query has to match in order.
    EXPECT_TRUE(indexOf({"abc"}).search("cb", 5).empty());
    EXPECT_TRUE(indexOf({""}).search("a", 5).empty());
}

TEST(FuzzyIndex, FoldingTiesAndWordStarts) {
    EXPECT_EQ(indexOf({"Amélie"}).search("AMELIE", 1), std::vector<std::string>{"Amélie"});
    EXPECT_EQ(indexOf({"amelie"}).search("Amélie", 1), std::vector<std::string>{"amelie"});
    // Decomposed and precomposed accents are the same character.
    EXPECT_EQ(indexOf({"Cafe\xCC\x81"}).search("caf\xC3\xA9", 1).size(), 1u);
    EXPECT_EQ(indexOf({"Same", "Same"}).search("sa", 2).size(), 2u);
    // "bcd" comes first though it was added second, as its b starts the word.
    EXPECT_EQ(indexOf({"abc", "bcd"}).search("b", 2), (std::vector<std::string>{"bcd", "abc"}));
    // Greedy: the b inside "ab" is taken, not the word-start b of "bc".
    EXPECT_EQ(FuzzyMatcher::scoreText("ab bc", "b"), 10);
    // Both lengths expect 42, so the deduction is the same at 80 and 200 characters.
    EXPECT_EQ(FuzzyMatcher::scoreText(std::string(200, 'x'), "x"), 10 + 18 + 24 - 10);
    EXPECT_EQ(FuzzyMatcher::scoreText(std::string(80, 'x'), "x"), 10 + 18 + 24 - 10);
}
