#pragma once
// How one C++ value is bound to a statement parameter and read back from a column, in the stored
// forms of the database: integers, Booleans and a torrent's file indices as INTEGER, floating point
// as REAL, text as TEXT, bytes as BLOB, an absent optional as NULL, an enumeration by its raw text.
// Specialise SqlCodec for a new column type; reading is strict and names the column when a value
// does not fit.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "base/Date.hpp"
#include "base/InfoHash.hpp"
#include "base/RawValue.hpp"
#include "base/TorrentIndex.hpp"
#include "base/Uuid.hpp"

namespace pellora::base {
class JSONValue;
}

namespace pellora::core {

class SqlStatement;

template <class T, class Enable = void>
struct SqlCodec;

// Throws the DatabaseError of a column value that cannot be read; `problem` says why.
[[noreturn]] void throwColumnDecodingError(const SqlStatement& statement, int column, std::string_view problem);
// Throws unless the column holds a value of the SQLite storage class `sqliteType` (SQLITE_INTEGER, ...).
void requireColumnType(const SqlStatement& statement, int column, int sqliteType);

template <>
struct SqlCodec<std::int64_t> {
    static void bind(SqlStatement& s, int index, std::int64_t value);
    static std::int64_t read(const SqlStatement& s, int column);
};

template <>
struct SqlCodec<int> {
    static void bind(SqlStatement& s, int index, int value) { SqlCodec<std::int64_t>::bind(s, index, value); }
    static int read(const SqlStatement& s, int column);
};

template <>
struct SqlCodec<base::FileIndex> {
    static void bind(SqlStatement& s, int index, base::FileIndex value) {
        SqlCodec<std::int64_t>::bind(s, index, value.value);
    }
    static base::FileIndex read(const SqlStatement& s, int column) {
        return base::FileIndex{SqlCodec<std::int64_t>::read(s, column)};
    }
};

template <>
struct SqlCodec<bool> {
    static void bind(SqlStatement& s, int index, bool value) { SqlCodec<std::int64_t>::bind(s, index, value ? 1 : 0); }
    // Any number other than zero reads as true.
    static bool read(const SqlStatement& s, int column);
};

template <>
struct SqlCodec<double> {
    static void bind(SqlStatement& s, int index, double value);
    static double read(const SqlStatement& s, int column);
};

template <>
struct SqlCodec<std::string> {
    static void bind(SqlStatement& s, int index, std::string_view value);
    static std::string read(const SqlStatement& s, int column);
};

template <>
struct SqlCodec<std::string_view> {
    static void bind(SqlStatement& s, int index, std::string_view value) {
        SqlCodec<std::string>::bind(s, index, value);
    }
};

template <>
struct SqlCodec<const char*> {
    static void bind(SqlStatement& s, int index, const char* value) { SqlCodec<std::string>::bind(s, index, value); }
};

template <std::size_t N>
struct SqlCodec<char[N]> {
    static void bind(SqlStatement& s, int index, const char (&value)[N]) {
        SqlCodec<std::string>::bind(s, index, std::string_view(value, N - 1));
    }
};

template <>
struct SqlCodec<std::vector<std::byte>> {
    static void bind(SqlStatement& s, int index, const std::vector<std::byte>& value);
    static std::vector<std::byte> read(const SqlStatement& s, int column);
};

template <>
struct SqlCodec<std::nullptr_t> {
    static void bind(SqlStatement& s, int index, std::nullptr_t);
};

template <>
struct SqlCodec<std::nullopt_t> {
    static void bind(SqlStatement& s, int index, std::nullopt_t) { SqlCodec<std::nullptr_t>::bind(s, index, nullptr); }
};

// A UUID is a BLOB of its 16 bytes; a BLOB of 16 bytes or the hyphenated text reads back.
template <>
struct SqlCodec<base::Uuid> {
    static void bind(SqlStatement& s, int index, const base::Uuid& value);
    static base::Uuid read(const SqlStatement& s, int column);
};

// An info hash is TEXT in its canonical form. Reading takes any written form of a hash; text that
// names none fails the read like any other undecodable column, leaving the row as it is.
template <>
struct SqlCodec<base::InfoHash> {
    static void bind(SqlStatement& s, int index, const base::InfoHash& value) {
        SqlCodec<std::string>::bind(s, index, value.hex());
    }
    static base::InfoHash read(const SqlStatement& s, int column);
};

// A date is the UTC text "yyyy-MM-dd HH:mm:ss.SSS" (finer fractions are dropped), which sorts as
// time. Reading also takes the shorter forms of that pattern and a number of seconds since 1970.
template <>
struct SqlCodec<base::Date> {
    static void bind(SqlStatement& s, int index, base::Date value);
    static base::Date read(const SqlStatement& s, int column);
};

// NULL for an absent value, the value's own form otherwise.
template <class T>
struct SqlCodec<std::optional<T>> {
    static void bind(SqlStatement& s, int index, const std::optional<T>& value) {
        if (value) {
            SqlCodec<T>::bind(s, index, *value);
        } else {
            SqlCodec<std::nullptr_t>::bind(s, index, nullptr);
        }
    }
    static std::optional<T> read(const SqlStatement& s, int column);
};

// Enumerations with text raw values (base/RawValue.hpp) are stored as that text.
template <class E>
struct SqlCodec<E, std::enable_if_t<base::TextRawValued<E>>> {
    static void bind(SqlStatement& s, int index, E value) {
        SqlCodec<std::string_view>::bind(s, index, base::rawValue(value));
    }
    static E read(const SqlStatement& s, int column);
};

bool columnIsNull(const SqlStatement& s, int column);
std::string_view columnTextOf(const SqlStatement& s, int column);

template <class T>
std::optional<T> SqlCodec<std::optional<T>>::read(const SqlStatement& s, int column) {
    if (columnIsNull(s, column)) {
        return std::nullopt;
    }
    return SqlCodec<T>::read(s, column);
}

template <class E>
E SqlCodec<E, std::enable_if_t<base::TextRawValued<E>>>::read(const SqlStatement& s, int column) {
    const std::string text = SqlCodec<std::string>::read(s, column);
    if (auto value = base::fromRawValue<E>(text)) {
        return *value;
    }
    throwColumnDecodingError(s, column, "'" + text + "' is not a known value");
}

// A JSONValue column holds its database value as TEXT; TEXT or a BLOB of JSON text reads back, any
// other stored value fails the read of a record whose field needs it.
template <>
struct SqlCodec<base::JSONValue> {
    static void bind(SqlStatement& s, int index, const base::JSONValue& value);
    static base::JSONValue read(const SqlStatement& s, int column);
};

}  // namespace pellora::core
