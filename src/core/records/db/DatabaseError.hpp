#pragma once
// The error of the database and its record layer: a failed SQLite call (with its result code), a
// row that cannot be decoded into a record (naming the column), or an update of a missing row.

#include <string>

#include "base/Error.hpp"

namespace pellora::core {

class DatabaseError : public base::Error {
public:
    enum class Kind {
        sqlite,    // SQLite reported an error; sqliteCode() holds its extended result code
        decoding,  // a stored value does not fit the field it is read into
        notFound,  // an update addressed a row that does not exist
    };

    DatabaseError(Kind kind, std::string userMessage, std::string technicalDetail, int sqliteCode = 0);

    // The error of a failed SQLite call, with SQLite's own message as the technical detail.
    static DatabaseError fromSqlite(int extendedCode, std::string_view sqliteMessage, std::string_view sql = {});
    // A value in `table.column` that cannot be read; `problem` says why.
    static DatabaseError decoding(std::string_view table, std::string_view column, std::string_view problem);
    static DatabaseError notFound(std::string_view table);

    Kind kind() const noexcept { return m_kind; }
    // The extended SQLite result code (SQLITE_CONSTRAINT_UNIQUE, ...), 0 for errors of other kinds.
    int sqliteCode() const noexcept { return m_sqliteCode; }
    // The primary result code (the low byte of the extended code).
    int primarySqliteCode() const noexcept { return m_sqliteCode & 0xff; }
    bool isConstraintViolation() const noexcept;

private:
    Kind m_kind;
    int m_sqliteCode;
};

}  // namespace pellora::core
