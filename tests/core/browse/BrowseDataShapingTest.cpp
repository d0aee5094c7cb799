// The first element per id, the title score of a search and the merge of library and catalogue hits.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/browse/BrowseDataShaping.hpp"

using namespace pellora::core;

namespace {

struct Hit {
    std::string id;
    std::string title;
};

std::vector<std::string> idsOf(const std::vector<Hit>& hits) {
    std::vector<std::string> ids;
    for (const Hit& hit : hits) ids.push_back(hit.id);
    return ids;
}

const auto idOf = [](const Hit& hit) { return hit.id; };
const auto titleOf = [](const Hit& hit) { return hit.title; };

TEST(BrowseDataShapingTest, UniqueKeepsTheFirstOfEachIdUpToTheLimit) {
    const std::vector<Hit> hits{{"a", ""}, {"b", ""}, {"a", "again"}, {"c", ""}};
    EXPECT_EQ(idsOf(BrowseDataShaping::unique(hits, 2, idOf)), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(idsOf(BrowseDataShaping::unique(hits, 10, idOf)), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(BrowseDataShaping::unique(hits, 10, idOf)[0].title, "");
}

TEST(BrowseDataShapingTest, TheTitleScoreTakesTheFirstRuleThatHolds) {
    const std::pair<const char*, int> cases[] = {
        {"Dune", 100},      {"Dune: Part Two", 80}, {"The Dune Chronicles", 65},
        {"Sand Dunes", 65}, {"Mydune", 45},         {"Do you need", 15},
        {"Ed", 0},          {"DUNE", 100},          {"Dune\u00A0Messiah", 80},
        {"Old\tdunes", 65},
    };
    for (const auto& [title, score] : cases) EXPECT_EQ(searchTitleScore(title, "dune"), score) << title;
    EXPECT_EQ(searchTitleScore("Amélie", foldForSearch("AMELIE")), 100);
    EXPECT_EQ(searchTitleScore("Ame\u0301lie", "amelie"), 100);
    EXPECT_EQ(searchTitleScore("anything", ""), 0);
    // A title's own spaces count.
    EXPECT_EQ(searchTitleScore(" Dune", "dune"), 65);
}

TEST(BrowseDataShapingTest, MatchesNeverEndInsideACharacter) {
    // A family emoji is one character: its first person alone is no prefix of it.
    const std::string family = "\U0001F468\u200D\U0001F469\u200D\U0001F467";
    EXPECT_EQ(searchTitleScore(family + " Night", "\U0001F468"), 0);
    EXPECT_EQ(searchTitleScore(family + " Night", family), 80);
    // A flag is two regional indicators; one of them is not contained.
    EXPECT_EQ(searchTitleScore("Go \U0001F1EC\U0001F1E7", "\U0001F1E7"), 0);
}

TEST(BrowseDataShapingTest, MergeRanksByScoreWithTheLibraryAheadOnATie) {
    const std::vector<Hit> library{{"l1", "Dune Messiah"}, {"l2", "Mydune"}, {"shared", "Dune"}};
    const std::vector<Hit> catalogue{
        {"c1", "Dune: Part Two"}, {"shared", "Dune (catalogue)"}, {"c2", "Sand Dunes"}, {"c3", "Ed"}};
    // l1 84, c1 80, c2 65, l2 49, c3 0; "shared" is the library's Dune at 104.
    EXPECT_EQ(idsOf(BrowseDataShaping::mergeSearch(library, catalogue, "  DUNE \n", idOf, titleOf)),
              (std::vector<std::string>{"shared", "l1", "c1", "c2", "l2", "c3"}));
}

TEST(BrowseDataShapingTest, ABlankQueryKeepsTheLibraryThenTheCatalogueInOrder) {
    const std::vector<Hit> library{{"b", "Beta"}, {"a", "Alpha"}};
    const std::vector<Hit> catalogue{{"z", "Zeta"}, {"a", "Alpha again"}, {"y", "Ypsilon"}};
    EXPECT_EQ(idsOf(BrowseDataShaping::mergeSearch(library, catalogue, "   ", idOf, titleOf)),
              (std::vector<std::string>{"b", "a", "z", "y"}));
}

}  // namespace
