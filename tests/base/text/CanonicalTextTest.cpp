/*
 * Checks that text compares by canonical equivalence while keeping its original bytes. The same
 * two spellings of one word run through the free functions, the CanonicalText type and the
 * functors for standard containers, where equality, hash and order must agree.
 */
#include "base/text/CanonicalText.hpp"

#include <map>
#include <set>
#include <unordered_map>
#include <unordered_set>

#include <gtest/gtest.h>

namespace pellora::base {
namespace {

// The same word with the accented letter as one scalar, then as "e" plus a combining accent: 7
// bytes against 8, so a byte comparison would tell them apart.
const std::string kComposed = "Am\xC3\xA9lie";
const std::string kDecomposed = "Ame\xCC\x81lie";

TEST(CanonicalText, CanonicallyEquivalentTextsAreEqual) {
    EXPECT_TRUE(canonicallyEqual(kComposed, kDecomposed));
    EXPECT_FALSE(canonicallyEqual(kComposed, "Amelie"));
    EXPECT_FALSE(canonicallyEqual("abc", "ABC"));  // no case folding
    EXPECT_EQ(canonicalHash(kComposed), canonicalHash(kDecomposed));
    EXPECT_TRUE(canonicalCompare(kComposed, kDecomposed) == 0);
    EXPECT_TRUE(canonicalCompare("B", "a") < 0);  // scalar order, not dictionary order
    // U+00E9 sorts after "z" by scalar value, whichever way it is written.
    EXPECT_TRUE(canonicalCompare(kDecomposed, "Amz") > 0);
}

TEST(CanonicalText, KeepsTextAsWrittenButComparesCanonically) {
    const CanonicalText a{kComposed};
    const CanonicalText b{kDecomposed};
    EXPECT_EQ(a, b);
    EXPECT_EQ(b.str(), kDecomposed);
    EXPECT_EQ(std::hash<CanonicalText>{}(a), std::hash<CanonicalText>{}(b));

    std::unordered_set<CanonicalText> set{a};
    EXPECT_TRUE(set.contains(b));
    // Both spellings collapse into one element and the unaccented word stays separate, hence 2.
    std::set<CanonicalText> ordered{a, b, CanonicalText{"Amelie"}};
    EXPECT_EQ(ordered.size(), 2u);

    // The keys are plain strings here; only the functors make the other spelling find the entry.
    std::unordered_map<std::string, int, CanonicalTextHash, CanonicalTextEqual> byName;
    byName[kComposed] = 1;
    EXPECT_EQ(byName.count(kDecomposed), 1u);
    std::map<std::string, int, CanonicalTextLess> sorted{{kComposed, 1}};
    EXPECT_EQ(sorted.count(kDecomposed), 1u);
}

// The defaulted comparison goes member by member, so the title brings canonical equality with it.
struct Record {
    CanonicalText title;
    int year = 0;
    friend bool operator==(const Record&, const Record&) = default;
};

TEST(CanonicalText, RecordsCanDefaultTheirEquality) {
    EXPECT_EQ((Record{kComposed, 2001}), (Record{kDecomposed, 2001}));
    EXPECT_NE((Record{kComposed, 2001}), (Record{kComposed, 2002}));
}

}  // namespace
}  // namespace pellora::base
