/*
 * Checks the ranking functions that FullTextRank adds to SQLite against FTS5's own bm25, which
 * serves as the reference. An in-memory table is filled by fixed arithmetic, and single queries
 * then return the built-in and the added score side by side for the same row. The general function
 * must match bit for bit, while the one-phrase function only has to give the same order. Both read
 * document sizes from the index's doc_docsize table, so the queries join it by rowid.
 */
#include "core/library/FullTextRank.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/records/db/DatabaseError.hpp"
#include "core/records/db/SqlConnection.hpp"

namespace pellora::core {
namespace {

// Returns a connection with the functions already registered, so tests can query at once. The key
// column is not indexed, which is why the weight lists below start with 0.0 for it. Diacritics are
// removed, so "amelie" finds "Amélie".
std::unique_ptr<SqlConnection> openDocuments() {
    ConnectionOptions options;
    options.preparationStatements.clear();
    auto c = SqlConnection::openInMemory(options);
    c->execute(
        "CREATE VIRTUAL TABLE doc USING fts5(key UNINDEXED, a, b, c, tokenize = 'unicode61 remove_diacritics "
        "2', "
        "prefix = '2 3')");
    const char* const words[] = {"harbor", "harvest", "quiet", "storm", "Amélie", "night", "hall", "1999"};
    for (int i = 0; i < 300; ++i) {
        std::string texts[3];
        for (int column = 0; column < 3; ++column) {
            // Lengths run from 0 to 8 words, and rows divisible by 9 are empty throughout. Row 5
            // is the exception, with 20,000 words in its last column where the formula would give
            // 7, so one document is far longer than the average.
            const int length = i == 5 && column == 2 ? 20000 : (i * (column + 3)) % 9;
            // Neighbouring words lie 1, 2 or 3 places apart in the list, depending on the column.
            // "quiet storm" is therefore a phrase in column a only.
            for (int w = 0; w < length; ++w) texts[column] += std::string(words[(i + w * (column + 1)) % 8]) + " ";
        }
        c->cached("INSERT INTO doc (key, a, b, c) VALUES (?, ?, ?, ?)").bindAll(i, texts[0], texts[1], texts[2]).run();
    }
    FullTextRank::ensureRegistered(c->handle());
    return c;
}

TEST(FullTextRank, ScoresEveryRowExactlyAsBm25) {
    const auto c = openDocuments();
    // Three pairs of scores: weights for all four columns, no weights, and one weight with the
    // rest left to their defaults.
    SqlStatement& both = c->cached(
        "SELECT bm25(doc, 0.0, 10.0, 5.0, 1.0), pelloraBm25(doc, size.sz, 0.0, 10.0, 5.0, 1.0), bm25(doc), "
        "pelloraBm25(doc, size.sz), bm25(doc, 2.5), pelloraBm25(doc, size.sz, 2.5) FROM doc "
        "LEFT JOIN doc_docsize AS size ON size.id = doc.rowid WHERE doc MATCH ?");
    for (const char* pattern : {"ha*", "harbor", "h*", "qu* st*", "amelie night*", "hall OR 1999", "\"quiet storm\"",
                                "night NOT harbor", "a : storm*"}) {
        both.bindAll(std::string(pattern));
        int rows = 0;
        while (both.step()) {
            ++rows;
            for (int column = 0; column < 6; column += 2) {
                // Compares bits, not values within a tolerance, so even a changed order of
                // floating-point operations can fail the test.
                EXPECT_EQ(std::bit_cast<std::uint64_t>(both.columnDouble(column)),
                          std::bit_cast<std::uint64_t>(both.columnDouble(column + 1)))
                    << pattern << ", row " << rows << ", weights " << column / 2;
            }
        }
        both.reset();
        // Without this, a pattern that matched nothing would pass with no score compared.
        EXPECT_GT(rows, 0) << pattern;
    }
}

// The one-phrase ranking must put every row where bm25 puts it, equal scores in row order.
TEST(FullTextRank, OnePhraseRankingOrdersRowsAsBm25) {
    const auto c = openDocuments();
    SqlStatement& both = c->cached(
        "SELECT doc.rowid, bm25(doc, 0.0, 10.0, 5.0, 1.0), pelloraBm25OnePhrase(doc, size.sz, 0.0, 10.0, 5.0, 1.0) "
        "FROM doc LEFT JOIN doc_docsize AS size ON size.id = doc.rowid WHERE doc MATCH ?");
    for (const char* pattern : {"ha*", "harbor", "h*", "amelie", "1999", "\"quiet storm\"", "st*"}) {
        struct Row {
            std::int64_t rowid;
            double bm25;
            double onePhrase;
        };
        std::vector<Row> rows;
        both.bindAll(std::string(pattern));
        while (both.step()) rows.push_back({both.columnInt64(0), both.columnDouble(1), both.columnDouble(2)});
        both.reset();
        ASSERT_GT(rows.size(), 1U) << pattern;
        std::vector<Row> byBm25 = rows;
        // A better match has a lower bm25, so ascending order puts the best first. The sort must
        // be stable: rows with equal scores keep the order in which the query returned them.
        std::stable_sort(byBm25.begin(), byBm25.end(), [](const Row& a, const Row& b) { return a.bm25 < b.bm25; });
        std::stable_sort(rows.begin(), rows.end(),
                         [](const Row& a, const Row& b) { return a.onePhrase < b.onePhrase; });
        for (std::size_t i = 0; i < rows.size(); ++i) {
            EXPECT_EQ(rows[i].rowid, byBm25[i].rowid) << pattern << ", place " << i;
            if (i > 0) {
                // Neighbours in the sorted list must also be far enough apart, or exactly equal,
                // for their order to be relied on.
                EXPECT_TRUE(FullTextRank::onePhraseOrderHolds(rows[i - 1].onePhrase, rows[i].onePhrase));
            }
        }
    }
    SqlStatement& twoPhrases = c->cached(
        "SELECT pelloraBm25OnePhrase(doc, size.sz) FROM doc LEFT JOIN doc_docsize AS size "
        "ON size.id = doc.rowid WHERE doc MATCH 'qu* st*'");
    // Two phrases are an error rather than an approximate score.
    EXPECT_THROW(twoPhrases.run(), DatabaseError);
}

TEST(FullTextRank, OnePhraseOrderHoldsOnlyBeyondRounding) {
    const double score = -2.0625;
    EXPECT_TRUE(FullTextRank::onePhraseOrderHolds(score, score));
    EXPECT_TRUE(FullTextRank::onePhraseOrderHolds(score, score / 2));
    EXPECT_TRUE(FullTextRank::onePhraseOrderHolds(score, 0.0));
    // One representable step apart is too close to trust, although equal scores two lines up are
    // accepted. The next case differs by a factor of 2^-50, about four such steps here, and is
    // refused too.
    EXPECT_FALSE(FullTextRank::onePhraseOrderHolds(score, std::nextafter(score, 0.0)));
    EXPECT_FALSE(FullTextRank::onePhraseOrderHolds(score, score * (1 - 0x1p-50)));
    // Relative distance is not enough: the two differ completely in proportion, but by a vanishing
    // amount.
    EXPECT_FALSE(FullTextRank::onePhraseOrderHolds(-1e-300, 0.0));
}

TEST(FullTextRank, RegistersOncePerConnectionAndFailsWithoutItsSizes) {
    const auto c = openDocuments();
    // openDocuments has registered this connection already, so the second call must do no harm.
    FullTextRank::ensureRegistered(c->handle());
    SqlStatement& noSizes = c->cached("SELECT pelloraBm25(doc, NULL) FROM doc WHERE doc MATCH 'harbor'");
    EXPECT_THROW(noSizes.run(), DatabaseError);
    c->resetCachedStatements();
    // A connection opened later, possibly at the same address, starts without the function.
    ConnectionOptions options;
    options.preparationStatements.clear();
    // Each pass closes its connection before the next one opens. If registration were remembered
    // by address alone, a reused address would look registered and the query would fail for want
    // of the function.
    for (int i = 0; i < 3; ++i) {
        auto other = SqlConnection::openInMemory(options);
        other->execute("CREATE VIRTUAL TABLE doc USING fts5(a)");
        other->execute("INSERT INTO doc (a) VALUES ('harbor')");
        FullTextRank::ensureRegistered(other->handle());
        EXPECT_NO_THROW(other
                            ->cached("SELECT pelloraBm25(doc, size.sz) FROM doc LEFT JOIN doc_docsize AS size "
                                     "ON size.id = doc.rowid WHERE doc MATCH 'harbor'")
                            .run());
    }
}

}  // namespace
}  // namespace pellora::core
