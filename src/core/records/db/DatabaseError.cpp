/*
 * Builds the database layer's errors, each with a plain sentence for the user and a technical
 * detail for diagnosis. The factories choose the kind and both texts; only those from SQLite carry
 * a result code, which later tells a constraint conflict from other failures.
 */
#include "core/records/db/DatabaseError.hpp"

#include <sqlite3.h>

#include <fmt/format.h>

namespace pellora::core {

DatabaseError::DatabaseError(Kind kind, std::string userMessage, std::string technicalDetail, int sqliteCode)
    : base::Error(std::move(userMessage), std::move(technicalDetail)), m_kind(kind), m_sqliteCode(sqliteCode) {}

namespace {

std::string sentenceFor(int code) {
    // The low byte of an extended code is its primary code, so one case covers a whole family:
    // SQLITE_CONSTRAINT_UNIQUE is 2067, and 2067 & 0xff is 19, SQLITE_CONSTRAINT.
    switch (code & 0xff) {
        case SQLITE_CONSTRAINT:
            return "Pellora couldn't save this change because it conflicts with data already in your library.";
        case SQLITE_BUSY:
        case SQLITE_LOCKED:
            return "Pellora's library database is busy. Please try again in a moment.";
        case SQLITE_FULL:
            return "Pellora couldn't save to its library database because the disk is full.";
        case SQLITE_READONLY:
        case SQLITE_PERM:
        case SQLITE_CANTOPEN:
        case SQLITE_AUTH:
            return "Pellora couldn't open its library database. Check the folder's permissions.";
        case SQLITE_CORRUPT:
        case SQLITE_NOTADB:
            return "Pellora's library database is damaged and can't be read.";
        case SQLITE_IOERR:
            return "Pellora couldn't read or write its library database because of a disk error.";
        default:
            return "Something went wrong in Pellora's library database.";
    }
}

}  // namespace

DatabaseError DatabaseError::fromSqlite(int extendedCode, std::string_view sqliteMessage, std::string_view sql) {
    std::string detail =
        fmt::format("SQLite error {} ({}): {}", extendedCode, sqlite3_errstr(extendedCode), sqliteMessage);
    if (!sql.empty()) {
        // Keeps the first 300 bytes, so a long statement cannot swell the message: one of 500
        // loses its last 200, a shorter one is quoted whole.
        detail += fmt::format(" [{}]", sql.substr(0, 300));
    }
    // Stores the extended code unmasked, so callers can still tell a unique conflict from, say, a
    // foreign key one.
    return DatabaseError(Kind::sqlite, sentenceFor(extendedCode), std::move(detail), extendedCode);
}

DatabaseError DatabaseError::decoding(std::string_view table, std::string_view column, std::string_view problem) {
    return DatabaseError(Kind::decoding, "Pellora found data in its library database that it can't read.",
                         fmt::format("column {}.{}: {}", table, column, problem));
}

// The detail names the table but not the key that was looked for.
DatabaseError DatabaseError::notFound(std::string_view table) {
    return DatabaseError(Kind::notFound, "The item you changed no longer exists.",
                         fmt::format("no {} row has the record's key", table));
}

bool DatabaseError::isConstraintViolation() const noexcept {
    // Compares the primary code, so every kind of constraint counts, whichever extended code
    // SQLite gave.
    return m_kind == Kind::sqlite && primarySqliteCode() == SQLITE_CONSTRAINT;
}

}  // namespace pellora::core
