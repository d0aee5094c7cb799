#pragma once
// Row mapping: a record type is a plain aggregate whose fields map one to one onto the columns of
// one table. Describe it once with a RecordTraits specialisation:
//
//     template <> struct RecordTraits<Grab> {
//         static constexpr std::string_view table = "grab";
//         static constexpr std::size_t keyCount = 1;  // the first keyCount fields form the key
//         static constexpr auto fields = std::make_tuple(column("id", &Grab::id), ...);
//     };
//
// Each field is stored through its SqlCodec (SqlCodec.hpp, JsonColumnCodec.hpp). The functions
// below are the record operations every record offers; they run on a connection inside the work
// given to DatabaseWriter::read / write. Reads select every field's column; one row that cannot be
// decoded fails the whole fetch with a DatabaseError naming the column. Inserts and updates use
// SQLite's default conflict handling: a violated constraint fails the statement. All values are
// bound; only the fixed texts of the traits and of the caller's `clauses` become SQL.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "core/records/db/DatabaseError.hpp"
#include "core/records/db/JsonColumnCodec.hpp"
#include "core/records/db/SqlConnection.hpp"
#include "core/records/db/SqlStatement.hpp"

namespace pellora::core {

template <class R>
struct RecordTraits;

template <class R, class T>
struct Column {
    std::string_view name;
    T R::*member;
};

template <class R, class T>
constexpr Column<R, T> column(std::string_view name, T R::*member) {
    return {name, member};
}

namespace detail {

template <class R>
inline constexpr std::size_t fieldCount = std::tuple_size_v<std::decay_t<decltype(RecordTraits<R>::fields)>>;

template <class R, class F>
void forEachField(F&& f) {
    std::apply([&](const auto&... field) { (f(field), ...); }, RecordTraits<R>::fields);
}

inline std::string quoted(std::string_view identifier) {
    std::string out = "\"";
    out += identifier;
    out += '"';
    return out;
}

template <class R>
std::string columnList() {
    std::string out;
    forEachField<R>([&](const auto& field) {
        out += out.empty() ? "" : ", ";
        out += quoted(field.name);
    });
    return out;
}

template <class R>
std::string keyCondition() {
    std::string out;
    std::size_t index = 0;
    forEachField<R>([&](const auto& field) {
        if (index++ < RecordTraits<R>::keyCount) {
            out += out.empty() ? "" : " AND ";
            out += quoted(field.name) + " = ?";
        }
    });
    return out;
}

template <class R>
const std::string& selectSql() {
    static const std::string sql = "SELECT " + columnList<R>() + " FROM " + quoted(RecordTraits<R>::table);
    return sql;
}

template <class R>
const std::string& insertSql() {
    static const std::string sql = [] {
        std::string placeholders;
        for (std::size_t i = 0; i < fieldCount<R>; ++i) {
            placeholders += i == 0 ? "?" : ", ?";
        }
        return "INSERT INTO " + quoted(RecordTraits<R>::table) + " (" + columnList<R>() + ") VALUES (" + placeholders +
               ")";
    }();
    return sql;
}

template <class R>
const std::string& updateSql() {
    static const std::string sql = [] {
        std::string assignments;
        std::size_t index = 0;
        forEachField<R>([&](const auto& field) {
            if (index++ >= RecordTraits<R>::keyCount) {
                assignments += assignments.empty() ? "" : ", ";
                assignments += quoted(field.name) + " = ?";
            }
        });
        return "UPDATE " + quoted(RecordTraits<R>::table) + " SET " + assignments + " WHERE " + keyCondition<R>();
    }();
    return sql;
}

template <class R>
const std::string& selectByKeySql() {
    static const std::string sql = selectSql<R>() + " WHERE " + keyCondition<R>();
    return sql;
}

template <class R>
const std::string& deleteByKeySql() {
    static const std::string sql = "DELETE FROM " + quoted(RecordTraits<R>::table) + " WHERE " + keyCondition<R>();
    return sql;
}

template <class T>
using FieldType = std::decay_t<decltype(std::declval<T>().*(std::declval<T>().member))>;

}  // namespace detail

// Decodes the current row of a statement that selected the record's columns in field order
// (starting at column `first`).
template <class R>
R decodeRecord(const SqlStatement& statement, int first = 0) {
    R record{};
    int index = first;
    detail::forEachField<R>([&](const auto& field) {
        using T = std::decay_t<decltype(record.*(field.member))>;
        record.*(field.member) = SqlCodec<T>::read(statement, index++);
    });
    return record;
}

// "SELECT <every column> FROM <table>", to extend with fixed clauses.
template <class R>
const std::string& recordSelectSql() {
    return detail::selectSql<R>();
}

// The record's columns in field order, each prefixed with `qualifier.` when one is given
// ("t"."id", "t"."kind", ...), for hand-written selects that join other tables.
template <class R>
std::string recordColumnList(std::string_view qualifier = {}) {
    std::string out;
    detail::forEachField<R>([&](const auto& field) {
        out += out.empty() ? "" : ", ";
        if (!qualifier.empty()) {
            out += detail::quoted(qualifier) + ".";
        }
        out += detail::quoted(field.name);
    });
    return out;
}

// Runs a whole hand-written SELECT whose first columns are recordColumnList<R>() and decodes each
// row; `sql` must be fixed text, values go in `args`.
template <class R, class... Args>
std::vector<R> fetchRecordsWithSql(SqlConnection& connection, std::string_view sql, const Args&... args) {
    SqlStatement& statement = connection.cached(sql);
    statement.bindAll(args...);
    std::vector<R> records;
    while (statement.step()) {
        records.push_back(decodeRecord<R>(statement));
    }
    statement.reset();
    return records;
}

// Every row of the table, or the rows that `clauses` (a fixed text such as "WHERE state = ? ORDER BY
// addedAt DESC") selects, with `args` bound to its parameters.
template <class R, class... Args>
std::vector<R> fetchRecords(SqlConnection& connection, std::string_view clauses = {}, const Args&... args) {
    std::string sql = detail::selectSql<R>();
    if (!clauses.empty()) {
        sql += ' ';
        sql += clauses;
    }
    return fetchRecordsWithSql<R>(connection, sql, args...);
}

// The record whose key columns equal `key...`, or none.
template <class R, class... Key>
std::optional<R> fetchRecord(SqlConnection& connection, const Key&... key) {
    static_assert(sizeof...(Key) == RecordTraits<R>::keyCount, "give one value per key column");
    SqlStatement& statement = connection.cached(detail::selectByKeySql<R>());
    statement.bindAll(key...);
    std::optional<R> record;
    if (statement.step()) {
        record = decodeRecord<R>(statement);
    }
    statement.reset();
    return record;
}

// Inserts one row with every field (NULL for absent optionals).
template <class R>
void insertRecord(SqlConnection& connection, const R& record) {
    SqlStatement& statement = connection.cached(detail::insertSql<R>());
    int index = 1;
    detail::forEachField<R>([&](const auto& field) {
        using T = std::decay_t<decltype(record.*(field.member))>;
        SqlCodec<T>::bind(statement, index++, record.*(field.member));
    });
    statement.run();
}

// Sets every non-key column of the row with the record's key; returns false when there is none.
template <class R>
bool updateRecordIfPresent(SqlConnection& connection, const R& record) {
    SqlStatement& statement = connection.cached(detail::updateSql<R>());
    int index = 1;
    std::size_t position = 0;
    // Non-key fields first (the SET list), then the key fields (the WHERE clause).
    detail::forEachField<R>([&](const auto& field) {
        using T = std::decay_t<decltype(record.*(field.member))>;
        if (position++ >= RecordTraits<R>::keyCount) {
            SqlCodec<T>::bind(statement, index++, record.*(field.member));
        }
    });
    position = 0;
    detail::forEachField<R>([&](const auto& field) {
        using T = std::decay_t<decltype(record.*(field.member))>;
        if (position++ < RecordTraits<R>::keyCount) {
            SqlCodec<T>::bind(statement, index++, record.*(field.member));
        }
    });
    statement.run();
    return connection.changes() > 0;
}

// As updateRecordIfPresent, failing with DatabaseError::Kind::notFound when no row has the key.
template <class R>
void updateRecord(SqlConnection& connection, const R& record) {
    if (!updateRecordIfPresent(connection, record)) {
        throw DatabaseError::notFound(RecordTraits<R>::table);
    }
}

// Updates the row with the record's key, or inserts it when there is none.
template <class R>
void saveRecord(SqlConnection& connection, const R& record) {
    if (!updateRecordIfPresent(connection, record)) {
        insertRecord(connection, record);
    }
}

// Deletes the row with that key; returns whether there was one.
template <class R, class... Key>
bool deleteRecord(SqlConnection& connection, const Key&... key) {
    static_assert(sizeof...(Key) == RecordTraits<R>::keyCount, "give one value per key column");
    connection.cached(detail::deleteByKeySql<R>()).bindAll(key...).run();
    return connection.changes() > 0;
}

// Deletes every row. The WHERE clause keeps SQLite from truncating the table, which would skip the
// update hook (the connection also counts any DELETE statement as a change of its table).
template <class R>
void deleteAllRecords(SqlConnection& connection) {
    static const std::string sql = "DELETE FROM " + detail::quoted(RecordTraits<R>::table) + " WHERE 1";
    connection.cached(sql).run();
}

}  // namespace pellora::core
