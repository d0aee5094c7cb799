/*
 * Checks how indexer releases are merged into groups, how one release per group is chosen and
 * enriched, and how the final list is ordered. The tests build inputs with release(), pass them
 * with priorityOf to the functions in ReleaseDeduplicator, and mostly compare the guids that come
 * out, so a guid acts as the label of an input row. A release belongs to a group through its info
 * hash or through its normalised title together with its size. The later tests rely on the rules
 * that the earlier ones pin down: grouping first, then the choice of the kept release, then the
 * merge of facts, then sorting.
 */
#include "core/search/ReleaseDeduplicator.hpp"

#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace pellora::core {
namespace {

using namespace std::chrono;
namespace Dedup = ReleaseDeduplicator;

// The parse result is dereferenced at once, so these literals must be well-formed UUIDs.
const base::Uuid kA = *base::Uuid::parse("00000000-0000-0000-0000-00000000000A");
const base::Uuid kB = *base::Uuid::parse("00000000-0000-0000-0000-00000000000B");
const base::Uuid kC = *base::Uuid::parse("00000000-0000-0000-0000-00000000000C");
const base::Uuid kUnknown = *base::Uuid::parse("00000000-0000-0000-0000-0000000000FF");

// A: 1, B: 5, C: 5; every other indexer 25.
std::int64_t priorityOf(const base::Uuid& id) {
    // B and C share the value 5 on purpose: that gives the tests two different indexers between
    // which priority cannot decide.
    static const std::map<base::Uuid, std::int64_t> priorities{{kA, 1}, {kB, 5}, {kC, 5}};
    const auto it = priorities.find(id);
    return it == priorities.end() ? 25 : it->second;
}

// A short hexadecimal name stands for the hash it begins, padded with zeros.
base::InfoHash hashOf(const std::string& name) {
    // The name may have at most 40 characters, since the subtraction is unsigned and would wrap
    // for a longer one. "e1" becomes e1 and 38 zeros, while "e" becomes e and 39 zeros, so the two
    // are different hashes. The case of the letters is passed on as given, which lets the tests
    // check that "E" and "e" meet.
    return base::InfoHash::from(name + std::string(40 - name.size(), '0'));
}

// Only the guid and the title are required. The other facts stay missing unless given, and a bare
// {} in a call means missing as well. Calls that name no indexer use kA, so priority plays no part
// between their releases.
IndexerRelease release(std::string guid, std::string title, std::optional<std::string> hash = std::nullopt,
                       std::optional<std::int64_t> size = std::nullopt,
                       std::optional<std::int64_t> seeders = std::nullopt, base::Uuid indexer = kA) {
    IndexerRelease r;
    r.indexerID = indexer;
    r.indexerName = "Indexer";
    r.guid = std::move(guid);
    r.title = std::move(title);
    if (hash) r.infoHash = hashOf(*hash);
    r.size = size;
    r.seeders = seeders;
    return r;
}

std::vector<std::string> guidsOf(const std::vector<IndexerRelease>& releases) {
    std::vector<std::string> guids;
    for (const auto& r : releases) guids.push_back(r.guid);
    return guids;
}

TEST(ReleaseDeduplicator, NormalisesTitles) {
    // Each row is a raw title and its expected form. Runs of separators shrink to one space and
    // none remain at the ends, so a title made of punctuation alone becomes empty. In the ECOLE
    // row the letter C is written as \x43 because a plain C is a hexadecimal digit and would be
    // read as part of the escape before it.
    const std::vector<std::pair<std::string, std::string>> cases{
        {"The.Show.Title.S01E02.1080p.WEB-DL", "the show title s01e02 1080p web dl"},
        {"Am\xC3\xA9lie (2001)", "amelie 2001"},
        {"Don't_Stop  [x265]", "don t stop x265"},
        {"  --Show--Name--  ", "show name"},
        {".-_()[]'", ""},
        {"\xC3\x89\x43OLE \xE2\x80\x94 S\xC3\xA9rie\tI", "ecole serie i"},
        {"\xE0\xA4\x95\xE0\xA4\xBF 2", "\xE0\xA4\x95\xE0\xA4\xBF 2"},  // a vowel sign (a mark) stays
        {"\xEF\xBC\xA1\xEF\xBC\xA2", "\xEF\xBD\x81\xEF\xBD\x82"},      // width is not folded
        {"", ""},
    };
    for (const auto& [title, expected] : cases) EXPECT_EQ(Dedup::normalizedTitle(title), expected) << title;
}

TEST(ReleaseDeduplicator, EmptyAndDistinctInputsComeBackUnchanged) {
    const auto empty = Dedup::deduplicate({}, priorityOf);
    EXPECT_TRUE(empty.releases.empty());
    EXPECT_EQ(empty.removed, 0);

    // The first three titles normalise to the same text, but the sizes 100, 101 and missing keep
    // them apart: a missing size is a value of its own in the key and does not match a known one.
    std::vector<IndexerRelease> distinct{release("1", "Show.Name.2019.1080p", std::nullopt, 100),
                                         release("2", "show name 2019 1080p", std::nullopt, 101),
                                         release("3", "show name 2019 1080p"), release("4", "Other", "e4")};
    // Flags that are unsorted and repeated show that a release without duplicates passes through
    // untouched. A merge would have turned them into a sorted list without repeats.
    distinct[0].indexerFlags = {"b", "a", "b"};
    const auto result = Dedup::deduplicate(distinct, priorityOf);
    EXPECT_EQ(result.releases, distinct);
    EXPECT_EQ(result.removed, 0);
}

TEST(ReleaseDeduplicator, GroupsByHashThenByTitleKey) {
    struct Case {
        const char* name;
        std::vector<IndexerRelease> input;
        std::vector<std::string> keptGuids;
    };
    // In the row A to D, A opens a group with hash e1 and B joins it by title. C has the same
    // title but hash e2, so it opens a second group, and D, having no hash, joins by title without
    // adding a third. In the next row, release 2 joins by title and gives the group hash e, which
    // then shuts out release 3 with e2. In the last row, release 2 joins by hash and brings the
    // title "second", through which release 3 finds the group.
    const std::vector<Case> cases{
        {"same title and size merge",
         {release("1", "Show.Name.2019.1080p", {}, 100), release("2", "show name 2019 1080p", {}, 100)},
         {"1"}},
        {"same title without size merge", {release("1", "Show 1080p"), release("2", "show-1080p")}, {"1"}},
        {"punctuation-only titles share '|size'", {release("1", "...", {}, 7), release("2", "--", {}, 7)}, {"1"}},
        {"hashes differing in case merge", {release("1", "One", "ABCDEF"), release("2", "Two", "abcdef")}, {"1"}},
        {"different hashes never merge", {release("1", "Same", "e1", 5), release("2", "Same", "e2", 5)}, {"1", "2"}},
        {"A(e1,K) B(-,K) C(e2,K) D(-,K)",
         {release("A", "Key", "e1"), release("B", "Key"), release("C", "Key", "e2"), release("D", "Key")},
         {"A", "C"}},
        {"no hash, then hash e, then another hash",
         {release("1", "Key"), release("2", "Key", "e"), release("3", "Key", "e2")},
         {"1", "3"}},
        {"a hash joiner records its own title key",
         {release("1", "First", "e"), release("2", "Second", "E"), release("3", "second")},
         {"1"}},
    };
    for (const auto& c : cases) {
        const auto result = Dedup::deduplicate(c.input, priorityOf);
        // These inputs have no seeders and one indexer, so the first release passed in represents
        // its group.
        EXPECT_EQ(guidsOf(result.releases), c.keptGuids) << c.name;
        EXPECT_EQ(result.removed, static_cast<std::int64_t>(c.input.size() - c.keptGuids.size())) << c.name;
    }
}

// In the first call "many" wins with 9 seeders although its indexer has the priority value 25
// against 1 for the others: priority is consulted after seeders, not weighed against them.
TEST(ReleaseDeduplicator, KeepsTheBestSeededThenPreferredRelease) {
    // Seeders first, a missing count as -1.
    auto result = Dedup::deduplicate({release("few", "T", "e", {}, 3, kA), release("none", "T", "e", {}, {}, kA),
                                      release("many", "T", "e", {}, 9, kUnknown)},
                                     priorityOf);
    EXPECT_EQ(guidsOf(result.releases), std::vector<std::string>{"many"});

    // No seeders anywhere: the lowest priority value; on equal priority the first passed in.
    result = Dedup::deduplicate({release("b", "T", "e", {}, {}, kB), release("a", "T", "e", {}, {}, kA)}, priorityOf);
    EXPECT_EQ(guidsOf(result.releases), std::vector<std::string>{"a"});
    result = Dedup::deduplicate({release("c", "T", "e", {}, {}, kC), release("b", "T", "e", {}, {}, kB)}, priorityOf);
    EXPECT_EQ(guidsOf(result.releases), std::vector<std::string>{"c"});
}

// By seeders the group is ordered kept (50), second (20), third (10), same (1). A fact that the
// kept release lacks comes from the first release in that order that has it.
TEST(ReleaseDeduplicator, MergesMissingFactsInSortedOrder) {
    const base::Date date = sys_days{year{2024} / 5 / 1};
    auto kept = release("kept", "Show", std::nullopt, std::nullopt, 50, kA);
    kept.indexerFlags = {"b", "a"};
    kept.alsoFoundOn = {kUnknown};
    auto second = release("second", "show", "AbCd", std::nullopt, 20, kB);
    second.indexerFlags = {"a", "c"};
    second.tmdbID = 42;
    second.alsoFoundOn = {kC};  // not read
    // The size 999 gives this release a different title key from the others, so its hash is the
    // sole link to the group. Without the hash from "second" it would stay apart.
    auto third = release("third", "SHOW", "abcd", 999, 10, kC);
    third.magnetURL = base::Url::parse("magnet:?xt=urn:btih:abcd");
    third.publishDate = date;
    third.tmdbID = 7;
    auto sameIndexer = release("same", "Show", std::nullopt, std::nullopt, 1, kA);
    sameIndexer.grabs = 3;

    // The merge follows the group's sorted order, not the input order; "third" joins by its hash,
    // which "second" gave the group.
    const auto result = Dedup::deduplicate({sameIndexer, second, third, kept}, priorityOf);
    ASSERT_EQ(result.releases.size(), 1u);
    const IndexerRelease& merged = result.releases.front();
    EXPECT_EQ(merged.guid, "kept");
    EXPECT_EQ(merged.infoHash, hashOf("abcd"));
    EXPECT_EQ(merged.size, 999);
    EXPECT_EQ(merged.magnetURL, third.magnetURL);
    EXPECT_EQ(merged.publishDate, date);
    // Both "second" and "third" carry a tmdbID. The value 42 wins over 7 because "second" has 20
    // seeders and "third" has 10.
    EXPECT_EQ(merged.tmdbID, 42);
    EXPECT_EQ(merged.grabs, 3);
    EXPECT_EQ(merged.seeders, 50);
    EXPECT_EQ(merged.indexerFlags, (std::vector<std::string>{"a", "b", "c"}));
    // The kept release's own entry stays in front, then the other members' indexers follow in
    // sorted order. kA is absent because it is the kept release's indexer, even though "same" came
    // from it too.
    EXPECT_EQ(merged.alsoFoundOn, (std::vector<base::Uuid>{kUnknown, kB, kC}));
    EXPECT_EQ(result.removed, 3);
}

// Release 2 comes from kA, the kept indexer, and releases 3 and 4 from kB, which the kept release
// already lists. None of the three may add an entry.
TEST(ReleaseDeduplicator, AlsoFoundOnNeverNamesTheKeptIndexerOrRepeats) {
    auto kept = release("1", "T", "e", {}, 9, kA);
    kept.alsoFoundOn = {kB};
    const auto result = Dedup::deduplicate(
        {kept, release("2", "T", "e", {}, 5, kA), release("3", "T", "e", {}, 4, kB), release("4", "T", "e", {}, 3, kB)},
        priorityOf);
    ASSERT_EQ(result.releases.size(), 1u);
    EXPECT_EQ(result.releases[0].alsoFoundOn, std::vector<base::Uuid>{kB});
}

TEST(ReleaseDeduplicator, FinalOrder) {
    const base::Date older = sys_days{year{2023} / 1 / 1};
    const base::Date newer = sys_days{year{2024} / 1 / 1};
    // Takes the release by value and returns the changed copy, so a dated release can be written
    // directly in the input list.
    auto dated = [](IndexerRelease r, base::Date d) {
        r.publishDate = d;
        return r;
    };
    const std::vector<IndexerRelease> input{
        release("missing", "z", {}, {}, std::nullopt, kA),
        release("zero", "z", {}, {}, 0, kA),
        release("nine", "z", {}, {}, 9, kA),
        release("ten", "z", {}, {}, 10, kA),
        release("p25", "z", {}, {}, 5, kUnknown),
        release("p1-undated", "z", {}, {}, 5, kA),
        dated(release("p1-old", "z", {}, {}, 5, kA), older),
        dated(release("p1-new", "z", {}, {}, 5, kA), newer),
        dated(release("show10", "show 10", {}, {}, 4, kA), newer),
        dated(release("Show2", "Show 2", {}, {}, 4, kA), newer),
        dated(release("tie-b", "Same", {}, {}, 3, kB), newer),
        dated(release("tie-c", "same", {}, {}, 3, kC), newer),
    };
    const auto sorted = Dedup::sortBySeeders(input, priorityOf);
    // Seeders decide first, in descending order, with 0 ahead of a missing count. Among the four
    // releases with 5 seeders, priority 1 comes before 25, and within priority 1 the newer date
    // leads and the undated one is last. With seeders, priority and date equal, the title decides,
    // so "Show 2" precedes "show 10". "Same" and "same" count as equal titles and come out in
    // input order.
    EXPECT_EQ(guidsOf(sorted), (std::vector<std::string>{"ten", "nine", "p1-new", "p1-old", "p1-undated", "p25",
                                                         "Show2", "show10", "tie-b", "tie-c", "zero", "missing"}));
}

TEST(ReleaseDeduplicator, MergingAndOrderingInOneStepIsBothInTurn) {
    const base::Date newer = sys_days{year{2024} / 1 / 1};
    // Shares its hash and its 7 seeders with "c", but its priority value is 5 against 1, so "c" is
    // kept although it comes later in the input.
    auto withDate = release("c-dated", "Gamma", "CC", 30, 7, kC);
    withDate.publishDate = newer;
    const std::vector<IndexerRelease> input{
        release("a-few", "Alpha", "AA", 10, 2, kB),
        release("b", "Beta", std::nullopt, 20, 9, kA),
        release("a-many", "alpha", "aa", 10, 8, kC),
        withDate,
        release("b-again", "BETA", std::nullopt, 20, 1, kB),
        release("c", "Gamma", "CC", 30, 7, kA),
        release("d", "Delta", std::nullopt, std::nullopt, std::nullopt, kUnknown),
    };
    const Dedup::Deduplicated merged = Dedup::deduplicate(input, priorityOf);
    const Dedup::Deduplicated both = Dedup::deduplicateAndSort(input, priorityOf);
    EXPECT_EQ(both.releases, Dedup::sortBySeeders(merged.releases, priorityOf));
    // One release is dropped from each of the groups Alpha, Beta and Gamma. Delta has no partner.
    EXPECT_EQ(both.removed, 3);
    EXPECT_EQ(guidsOf(both.releases), (std::vector<std::string>{"b", "a-many", "c", "d"}));
    // The argument's type is spelled out because the function also accepts a list of lists, and a
    // bare {} would not say which of the two is meant.
    EXPECT_TRUE(Dedup::deduplicateAndSort(std::vector<IndexerRelease>{}, priorityOf).releases.empty());

    // The same releases in several lists, as the indexers answered, read as one list joined in turn.
    std::vector<std::vector<IndexerRelease>> lists{
        {input[0], input[1]}, {}, {input[2], input[3], input[4]}, {input[5], input[6]}};
    // The Alpha, Beta and Gamma pairs are each split over different inner lists, so the result can
    // equal the flat one only if grouping works across lists. The empty inner list adds nothing.
    EXPECT_EQ(Dedup::deduplicateAndSort(std::move(lists), priorityOf), both);
    EXPECT_TRUE(Dedup::deduplicateAndSort(std::vector<std::vector<IndexerRelease>>{}, priorityOf).releases.empty());
}

}  // namespace
}  // namespace pellora::core
