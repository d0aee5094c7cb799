#pragma once
// A full-text ranking function for SQL that scores exactly as FTS5's own bm25() does, bit for bit,
// but takes each row's token count from the table's docsize row, which the statement joins in:
//
//   SELECT ... FROM t LEFT JOIN t_docsize AS size ON size.id = t.rowid WHERE t MATCH ?
//   ORDER BY pelloraBm25(t, size.sz, <column weights as for bm25>)
//
// bm25() looks that count up with a statement of its own for every matching row, which is most of
// the cost of ranking thousands of prefix matches; a join reads it on the way. Functions run on
// the thread of the connection that calls them.

#include <string_view>

struct sqlite3;

namespace pellora::core::FullTextRank {

inline constexpr std::string_view kBm25 = "pelloraBm25";

// The same for a query of one phrase (any other query is an error), without the phrase's idf:
// bm25 is that idf times this value, so both order rows alike, except that two values a rounding
// step apart may come out equal once multiplied. The idf needs a second query of the phrase over
// the whole table, which is most of what a short prefix costs beyond its own match.
inline constexpr std::string_view kOnePhraseBm25 = "pelloraBm25OnePhrase";

// Whether bm25 orders two rows as their one-phrase values `better` < `worse` do: true when the values
// are equal (bm25's are then equal too) or far enough apart that no rounding of the idf's product
// brings them together.
bool onePhraseOrderHolds(double better, double worse);

// Makes the functions known to the full-text tables of `connection`, once per connection; call it
// before preparing a statement that uses one. Throws DatabaseError when FTS5 refuses.
void ensureRegistered(sqlite3* connection);

}  // namespace pellora::core::FullTextRank
