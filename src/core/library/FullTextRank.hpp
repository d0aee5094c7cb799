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

// Makes the function known to the full-text tables of `connection`, once per connection; call it
// before preparing a statement that uses it. Throws DatabaseError when FTS5 refuses.
void ensureRegistered(sqlite3* connection);

}  // namespace pellora::core::FullTextRank
