/*
 * Owns one sqlite3_stmt and turns SQLite's result codes into DatabaseError exceptions. Values are
 * bound, step() moves from row to row, the column readers look at the current row, and reset()
 * prepares the statement for another run. The first step after construction or reset() reports to
 * the connection, which is how reads and deletes get recorded. Text and blobs are copied when
 * bound but only viewed when read.
 */
#include "core/records/db/SqlStatement.hpp"

#include <sqlite3.h>

#include <utility>

#include "core/records/db/DatabaseError.hpp"
#include "core/records/db/SqlConnection.hpp"

namespace pellora::core {

// Takes ownership of `statement`. The table lists were collected by the connection while it
// compiled the SQL.
SqlStatement::SqlStatement(SqlConnection& connection, sqlite3_stmt* statement, std::vector<std::string> readTables,
                           std::vector<std::string> deleteTables)
    : m_connection(&connection),
      m_statement(statement),
      m_readTables(std::move(readTables)),
      m_deleteTables(std::move(deleteTables)) {}

SqlStatement::SqlStatement(SqlStatement&& other) noexcept
    : m_connection(other.m_connection),
      m_statement(std::exchange(other.m_statement, nullptr)),
      m_readTables(std::move(other.m_readTables)),
      m_deleteTables(std::move(other.m_deleteTables)),
      m_started(other.m_started),
      m_cached(other.m_cached) {}

SqlStatement& SqlStatement::operator=(SqlStatement&& other) noexcept {
    if (this != &other) {
        // The old statement is finalized before its pointer is overwritten, or it would leak. The
        // self-assignment test keeps this from destroying the statement being kept.
        sqlite3_finalize(m_statement);
        m_connection = other.m_connection;
        m_statement = std::exchange(other.m_statement, nullptr);
        m_readTables = std::move(other.m_readTables);
        m_deleteTables = std::move(other.m_deleteTables);
        m_started = other.m_started;
        m_cached = other.m_cached;
    }
    return *this;
}

SqlStatement::~SqlStatement() { sqlite3_finalize(m_statement); }

// Binding fails, for instance, when the index is outside 1 to parameterCount(), or when the
// statement has been stepped and not reset. The details are read from the connection, so this must
// directly follow the failing call.
void SqlStatement::check(int rc) const {
    if (rc != SQLITE_OK) {
        sqlite3* db = sqlite3_db_handle(m_statement);
        throw DatabaseError::fromSqlite(sqlite3_extended_errcode(db), sqlite3_errmsg(db), sql());
    }
}

SqlStatement& SqlStatement::bindNull(int index) {
    check(sqlite3_bind_null(m_statement, index));
    return *this;
}

SqlStatement& SqlStatement::bindInt64(int index, std::int64_t value) {
    check(sqlite3_bind_int64(m_statement, index, value));
    return *this;
}

SqlStatement& SqlStatement::bindDouble(int index, double value) {
    check(sqlite3_bind_double(m_statement, index, value));
    return *this;
}

SqlStatement& SqlStatement::bindText(int index, std::string_view value) {
    // SQLITE_TRANSIENT makes SQLite copy the bytes before returning, so the caller's buffer may go
    // away before the statement runs.
    check(sqlite3_bind_text64(m_statement, index, value.data(), value.size(), SQLITE_TRANSIENT, SQLITE_UTF8));
    return *this;
}

SqlStatement& SqlStatement::bindBlob(int index, std::span<const std::byte> value) {
    // A zero-length blob is still a blob, not NULL: SQLite needs a non-null pointer for that.
    static const std::byte empty{};
    const void* data = value.empty() ? &empty : value.data();
    check(sqlite3_bind_blob64(m_statement, index, data, value.size(), SQLITE_TRANSIENT));
    return *this;
}

int SqlStatement::parameterCount() const { return sqlite3_bind_parameter_count(m_statement); }

bool SqlStatement::step() {
    // Reported once per run, however many rows follow; reset() clears the flag so that the next
    // run is reported again.
    if (!m_started) {
        m_started = true;
        m_connection->noteStatementStarted(*this);
    }
    const int rc = sqlite3_step(m_statement);
    if (rc == SQLITE_ROW) {
        return true;
    }
    if (rc == SQLITE_DONE) {
        return false;
    }
    sqlite3* db = sqlite3_db_handle(m_statement);
    // sqlite3_step leaves the detailed code on the connection; reset so the statement can run again.
    const int code = sqlite3_extended_errcode(db);
    // Copied before sqlite3_reset, which can change the connection's error state and invalidate
    // the message pointer.
    std::string message = sqlite3_errmsg(db);
    sqlite3_reset(m_statement);
    throw DatabaseError::fromSqlite(code, message, sql());
}

void SqlStatement::run() {
    while (step()) {
    }
}

void SqlStatement::reset() {
    // The return code only repeats the failure of the last step, which step() has already thrown.
    // Bindings survive sqlite3_reset, so they are cleared separately.
    sqlite3_reset(m_statement);
    sqlite3_clear_bindings(m_statement);
    m_started = false;
}

int SqlStatement::columnCount() const { return sqlite3_column_count(m_statement); }

std::string_view SqlStatement::columnName(int column) const {
    const char* name = sqlite3_column_name(m_statement, column);
    return name != nullptr ? std::string_view(name) : std::string_view();
}

std::string_view SqlStatement::columnTableName(int column) const {
    // Needs an SQLite library built with column metadata. It gives the table's own name even when
    // the query uses an alias.
    const char* name = sqlite3_column_table_name(m_statement, column);
    return name != nullptr ? std::string_view(name) : std::string_view();
}

SqlType SqlStatement::columnType(int column) const {
    // The cast works because SqlType uses the numbers of SQLite's own type constants. Ask for the
    // type before reading the value in another form, since a conversion makes the reported type
    // undefined.
    return static_cast<SqlType>(sqlite3_column_type(m_statement, column));
}

std::int64_t SqlStatement::columnInt64(int column) const { return sqlite3_column_int64(m_statement, column); }

double SqlStatement::columnDouble(int column) const { return sqlite3_column_double(m_statement, column); }

std::string_view SqlStatement::columnText(int column) const {
    // The text must be fetched before its size: this call may convert the value to UTF-8, and
    // sqlite3_column_bytes then gives the length of the converted form. Passing the length keeps
    // embedded zero bytes.
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(m_statement, column));
    const int size = sqlite3_column_bytes(m_statement, column);
    return text != nullptr ? std::string_view(text, static_cast<std::size_t>(size)) : std::string_view();
}

std::span<const std::byte> SqlStatement::columnBlob(int column) const {
    // SQLite returns a null pointer for an empty blob as well as for NULL, so both give an empty
    // span; columnIsNull tells them apart.
    const auto* data = static_cast<const std::byte*>(sqlite3_column_blob(m_statement, column));
    const int size = sqlite3_column_bytes(m_statement, column);
    return data != nullptr ? std::span<const std::byte>(data, static_cast<std::size_t>(size))
                           : std::span<const std::byte>();
}

std::string_view SqlStatement::sql() const {
    const char* text = sqlite3_sql(m_statement);
    return text != nullptr ? std::string_view(text) : std::string_view();
}

}  // namespace pellora::core
