#pragma once
// One prepared SQLite statement with typed binding (1-based, as SQLite counts) and typed column
// reading (0-based). It belongs to one SqlConnection and is used only on that connection's thread.
// Values are always bound, never spliced into the SQL text.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

struct sqlite3_stmt;

namespace pellora::core {

class SqlConnection;

// The storage class of a column value, as SQLite reports it.
enum class SqlType { integer = 1, real = 2, text = 3, blob = 4, null = 5 };

class SqlStatement {
public:
    SqlStatement(SqlConnection& connection, sqlite3_stmt* statement, std::vector<std::string> readTables,
                 std::vector<std::string> deleteTables = {});
    SqlStatement(SqlStatement&& other) noexcept;
    SqlStatement& operator=(SqlStatement&& other) noexcept;
    SqlStatement(const SqlStatement&) = delete;
    SqlStatement& operator=(const SqlStatement&) = delete;
    ~SqlStatement();

    SqlStatement& bindNull(int index);
    SqlStatement& bindInt64(int index, std::int64_t value);
    SqlStatement& bindDouble(int index, double value);
    SqlStatement& bindText(int index, std::string_view value);
    SqlStatement& bindBlob(int index, std::span<const std::byte> value);
    int parameterCount() const;
    // Binds `args` to the parameters 1, 2, ... through their SqlCodec (see SqlCodec.hpp).
    template <class... Args>
    SqlStatement& bindAll(const Args&... args);

    // Runs the statement up to its next row: true when a row is ready to read, false once done.
    bool step();
    // Runs the statement to its end, ignoring any rows.
    void run();
    // Clears the bindings and rewinds, ready to run again.
    void reset();

    int columnCount() const;
    std::string_view columnName(int column) const;
    // The table a result column comes from; empty for an expression.
    std::string_view columnTableName(int column) const;
    SqlType columnType(int column) const;
    bool columnIsNull(int column) const { return columnType(column) == SqlType::null; }
    std::int64_t columnInt64(int column) const;
    double columnDouble(int column) const;
    // Valid until the next step, reset or read of the same column in another form.
    std::string_view columnText(int column) const;
    std::span<const std::byte> columnBlob(int column) const;
    // Reads a column through its SqlCodec; decoding errors name the column.
    template <class T>
    T column(int column) const;

    std::string_view sql() const;
    // The tables this statement reads, as the authorizer reported them when it was prepared.
    const std::vector<std::string>& readTables() const noexcept { return m_readTables; }
    // The tables this statement deletes from. A DELETE without WHERE empties a table without
    // calling the update hook, so running such a statement counts as a change by itself.
    const std::vector<std::string>& deleteTables() const noexcept { return m_deleteTables; }
    SqlConnection& connection() const noexcept { return *m_connection; }

private:
    friend class SqlConnection;

    void check(int rc) const;

    SqlConnection* m_connection;
    sqlite3_stmt* m_statement;
    std::vector<std::string> m_readTables;
    std::vector<std::string> m_deleteTables;
    bool m_started = false;
    bool m_cached = false;
    bool m_listedAsStarted = false;  // in the connection's list of cached statements to rewind
};

}  // namespace pellora::core

#include "core/records/db/SqlCodec.hpp"

namespace pellora::core {

template <class... Args>
SqlStatement& SqlStatement::bindAll(const Args&... args) {
    [[maybe_unused]] int index = 1;
    (SqlCodec<Args>::bind(*this, index++, args), ...);
    return *this;
}

template <class T>
T SqlStatement::column(int column) const {
    return SqlCodec<T>::read(*this, column);
}

}  // namespace pellora::core
