/*
 * Moves single values between C++ types and SQLite parameters or columns, for the record functions
 * that walk a type's fields. Each read looks at the stored type of the column before fetching,
 * then either returns a converted value or throws through throwColumnDecodingError, so a misfit
 * never becomes a default value. Several codecs build on the int64 and string ones and inherit
 * their checks. Record.hpp counts parameters from 1 and columns from 0, and the indices are passed
 * on here unchanged.
 */
#include "core/records/db/SqlCodec.hpp"

#include <sqlite3.h>

#include <limits>
#include <utility>

#include <fmt/format.h>

#include "base/JSONValue.hpp"
#include "core/records/db/DatabaseError.hpp"
#include "core/records/db/SqlStatement.hpp"

namespace pellora::core {

namespace {

std::string_view storageClassName(int type) {
    switch (type) {
        case SQLITE_INTEGER:
            return "INTEGER";
        case SQLITE_FLOAT:
            return "REAL";
        case SQLITE_TEXT:
            return "TEXT";
        case SQLITE_BLOB:
            return "BLOB";
        default:
            return "NULL";
    }
}

}  // namespace

// A computed column, such as count(*), has no source table, so the error then names "result" in
// its place, and "?" stands in for an empty column name.
void throwColumnDecodingError(const SqlStatement& statement, int column, std::string_view problem) {
    const std::string_view name = statement.columnName(column);
    const std::string_view table = statement.columnTableName(column);
    throw DatabaseError::decoding(table.empty() ? std::string_view("result") : table,
                                  name.empty() ? std::string_view("?") : name, problem);
}

// SQLite's own accessors convert silently, for example the text 'abc' to the integer 0, so the
// type has to be compared before the value is fetched. The cast relies on SqlType having the same
// numbers as the SQLITE_ constants.
void requireColumnType(const SqlStatement& statement, int column, int sqliteType) {
    const int actual = static_cast<int>(statement.columnType(column));
    if (actual != sqliteType) {
        throwColumnDecodingError(
            statement, column,
            fmt::format("expected {}, found {}", storageClassName(sqliteType), storageClassName(actual)));
    }
}

// Lets the optional codec in the header test for NULL, since SqlStatement is only forward-declared
// there.
bool columnIsNull(const SqlStatement& s, int column) { return s.columnIsNull(column); }

std::string_view columnTextOf(const SqlStatement& s, int column) { return s.columnText(column); }

void SqlCodec<std::int64_t>::bind(SqlStatement& s, int index, std::int64_t value) { s.bindInt64(index, value); }

std::int64_t SqlCodec<std::int64_t>::read(const SqlStatement& s, int column) {
    requireColumnType(s, column, SQLITE_INTEGER);
    return s.columnInt64(column);
}

int SqlCodec<int>::read(const SqlStatement& s, int column) {
    const std::int64_t value = SqlCodec<std::int64_t>::read(s, column);
    // With a 32-bit int, a stored 3000000000 exceeds 2147483647 and fails here; the cast below
    // would otherwise change the value.
    if (value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max()) {
        throwColumnDecodingError(s, column, fmt::format("{} is out of range", value));
    }
    return static_cast<int>(value);
}

bool SqlCodec<bool>::read(const SqlStatement& s, int column) {
    switch (static_cast<int>(s.columnType(column))) {
        case SQLITE_INTEGER:
            return s.columnInt64(column) != 0;
        case SQLITE_FLOAT:
            return s.columnDouble(column) != 0.0;
        default:
            // Only text, a blob or NULL gets here, so this check always throws and the return
            // after it is never reached.
            requireColumnType(s, column, SQLITE_INTEGER);
            return false;
    }
}

void SqlCodec<double>::bind(SqlStatement& s, int index, double value) { s.bindDouble(index, value); }

double SqlCodec<double>::read(const SqlStatement& s, int column) {
    // An INTEGER is accepted because SQLite stores 2.0 as the integer 2 in a column of INTEGER or
    // NUMERIC affinity. Integers beyond 2^53 may be rounded by the conversion.
    if (s.columnType(column) == SqlType::integer) {
        return static_cast<double>(s.columnInt64(column));
    }
    requireColumnType(s, column, SQLITE_FLOAT);
    return s.columnDouble(column);
}

void SqlCodec<std::string>::bind(SqlStatement& s, int index, std::string_view value) { s.bindText(index, value); }

std::string SqlCodec<std::string>::read(const SqlStatement& s, int column) {
    requireColumnType(s, column, SQLITE_TEXT);
    // Copied, because SQLite keeps the column's memory only until the statement steps again or is
    // reset.
    return std::string(s.columnText(column));
}

void SqlCodec<std::vector<std::byte>>::bind(SqlStatement& s, int index, const std::vector<std::byte>& value) {
    s.bindBlob(index, value);
}

std::vector<std::byte> SqlCodec<std::vector<std::byte>>::read(const SqlStatement& s, int column) {
    requireColumnType(s, column, SQLITE_BLOB);
    const auto bytes = s.columnBlob(column);
    return std::vector<std::byte>(bytes.begin(), bytes.end());
}

void SqlCodec<base::Uuid>::bind(SqlStatement& s, int index, const base::Uuid& value) {
    const auto& bytes = value.bytes();
    s.bindBlob(index, std::as_bytes(std::span(bytes)));
}

base::Uuid SqlCodec<base::Uuid>::read(const SqlStatement& s, int column) {
    // Text is settled entirely in this branch: it parses or the read throws, so the code below
    // sees only the other storage classes.
    if (s.columnType(column) == SqlType::text) {
        if (auto uuid = base::Uuid::parse(s.columnText(column))) {
            return *uuid;
        }
        throwColumnDecodingError(s, column, "the text is not a UUID");
    }
    requireColumnType(s, column, SQLITE_BLOB);
    const auto bytes = s.columnBlob(column);
    auto uuid = base::Uuid::fromBytes(
        std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
    // The blob's length is checked by fromBytes, so one of 15 bytes ends here with its size in the
    // message.
    if (!uuid) {
        throwColumnDecodingError(s, column, fmt::format("a UUID needs 16 bytes, found {}", bytes.size()));
    }
    return *uuid;
}

base::InfoHash SqlCodec<base::InfoHash>::read(const SqlStatement& s, int column) {
    // The string codec runs first, so NULL or a number fails as a wrong type before any parsing.
    auto hash = base::InfoHash::parse(SqlCodec<std::string>::read(s, column));
    if (!hash) throwColumnDecodingError(s, column, "the text is not an info hash");
    return std::move(*hash);
}

void SqlCodec<base::Date>::bind(SqlStatement& s, int index, base::Date value) {
    s.bindText(index, base::formatStoredDate(value));
}

// Numbers count seconds, unlike the milliseconds of the JSON form: a stored 86400 is 1970-01-02
// 00:00 UTC. The cases need no break, because each one returns or throws.
base::Date SqlCodec<base::Date>::read(const SqlStatement& s, int column) {
    switch (s.columnType(column)) {
        case SqlType::text:
            if (auto date = base::parseStoredDate(s.columnText(column))) {
                return *date;
            }
            throwColumnDecodingError(s, column, fmt::format("'{}' is not a date", s.columnText(column)));
        case SqlType::integer:
        case SqlType::real:
            if (auto date = base::dateFromUnixSeconds(s.columnDouble(column))) {
                return *date;
            }
            throwColumnDecodingError(s, column, "the number is not a date");
        default:
            // A blob or NULL fails in this check, which reports the type found; the throw after it
            // only closes the path for a function that must return a date.
            requireColumnType(s, column, SQLITE_TEXT);
            throwColumnDecodingError(s, column, "not a date");
    }
}

void SqlCodec<std::nullptr_t>::bind(SqlStatement& s, int index, std::nullptr_t) { s.bindNull(index); }

void SqlCodec<base::JSONValue>::bind(SqlStatement& s, int index, const base::JSONValue& value) {
    s.bindText(index, value.databaseValue());
}

base::JSONValue SqlCodec<base::JSONValue>::read(const SqlStatement& s, int column) {
    // Stays empty for NULL and numbers as well as for text that does not decode, so all of them
    // share the one error below. A column that may be NULL needs the optional codec, which tests
    // for NULL before calling this.
    std::optional<base::JSONValue> value;
    if (s.columnType(column) == SqlType::text) {
        value = base::JSONValue::fromDatabaseText(s.columnText(column));
    } else if (s.columnType(column) == SqlType::blob) {
        const auto bytes = s.columnBlob(column);
        value = base::JSONValue::fromDatabaseText(
            std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    }
    if (!value) {
        throwColumnDecodingError(s, column, "the value is not JSON text");
    }
    return std::move(*value);
}

}  // namespace pellora::core
