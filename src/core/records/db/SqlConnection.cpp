/*
 * Wraps one sqlite3 handle and records which tables its statements read and its commits change.
 * While a statement is prepared, the authorizer collects its table names into lists that then
 * travel with the SqlStatement. When that statement first steps, noteStatementStarted passes its
 * read tables to the installed tracker and its delete tables to the pending set. The update hook
 * adds changed rows' tables to the same pending set, which the commit hook merges into the
 * committed set and the rollback hook empties. takeCommittedChanges hands the result over and
 * starts afresh.
 */
#include "core/records/db/SqlConnection.hpp"

#include <sqlite3.h>

#include <algorithm>
#include <utility>

#include "base/text/Text.hpp"
#include "core/records/db/DatabaseError.hpp"

namespace pellora::core {

namespace {

// The full-text module writes its index into shadow tables named after the virtual table; a change
// to one of them is a change of the virtual table that queries read.
std::string_view virtualTableOfShadow(std::string_view table) {
    // "notes_fts_content" ends in "_content" and gives "notes_fts". A table named exactly "_data"
    // gives nothing, since the stem must not be empty.
    static constexpr std::string_view suffixes[] = {"_content", "_data", "_idx", "_docsize", "_config"};
    for (std::string_view suffix : suffixes) {
        if (table.size() > suffix.size() && table.substr(table.size() - suffix.size()) == suffix) {
            return table.substr(0, table.size() - suffix.size());
        }
    }
    return {};
}

}  // namespace

// Names are stored lower-cased and at most once. intersects relies on this: it compares with plain
// ==, so both of its sets must have been filled through here.
void insertTable(TableSet& set, std::string_view table) {
    for (const std::string& existing : set) {
        if (base::equalsAsciiCaseInsensitive(existing, table)) {
            return;
        }
    }
    set.push_back(base::toAsciiLower(table));
}

bool intersects(const TableSet& a, const TableSet& b) {
    for (const std::string& x : a) {
        for (const std::string& y : b) {
            if (x == y) {
                return true;
            }
        }
    }
    return false;
}

SqlConnection::SqlConnection(sqlite3* db) : m_db(db) {}

SqlConnection::~SqlConnection() {
    // Cached statements must be finalized before the close. Members are destroyed only after this
    // body, and sqlite3_close_v2 keeps a connection with unfinalized statements alive until the
    // last of them goes.
    m_startedCached.clear();
    m_cache.clear();
    sqlite3_close_v2(m_db);
}

std::unique_ptr<SqlConnection> SqlConnection::openFile(const std::filesystem::path& path, Mode mode,
                                                       const ConnectionOptions& options) {
    const int flags = (mode == Mode::readOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE) |
                      SQLITE_OPEN_NOMUTEX;
    sqlite3* db = nullptr;
    const int rc = sqlite3_open_v2(path.c_str(), &db, flags, nullptr);
    if (rc != SQLITE_OK) {
        // A failed open usually still yields a handle, which has to be closed. The code and
        // message are copied out first, because the message text belongs to the handle.
        const int code = db != nullptr ? sqlite3_extended_errcode(db) : rc;
        std::string message = db != nullptr ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
        sqlite3_close_v2(db);
        throw DatabaseError::fromSqlite(code, message + " (" + path.string() + ")");
    }
    std::unique_ptr<SqlConnection> connection(new SqlConnection(db));
    connection->configure(options);
    return connection;
}

std::unique_ptr<SqlConnection> SqlConnection::openInMemory(const ConnectionOptions& options) {
    sqlite3* db = nullptr;
    const int rc =
        sqlite3_open_v2(":memory:", &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        std::string message = db != nullptr ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
        sqlite3_close_v2(db);
        throw DatabaseError::fromSqlite(rc, message);
    }
    std::unique_ptr<SqlConnection> connection(new SqlConnection(db));
    connection->configure(options);
    return connection;
}

void SqlConnection::configure(const ConnectionOptions& options) {
    // Extended codes and hooks come first, so that the statements run below already report
    // detailed errors and pass through the authorizer. The busy timeout is also set before any of
    // them can meet a lock.
    sqlite3_extended_result_codes(m_db, 1);
    installHooks();
    sqlite3_busy_timeout(m_db, static_cast<int>(options.busyTimeout.count()));
    execute(options.foreignKeys ? "PRAGMA foreign_keys = ON" : "PRAGMA foreign_keys = OFF");
    for (const std::string& statement : options.preparationStatements) {
        execute(statement);
    }
}

void SqlConnection::installHooks() {
    sqlite3_set_authorizer(m_db, &SqlConnection::authorize, this);
    sqlite3_update_hook(m_db, &SqlConnection::onUpdate, this);
    sqlite3_commit_hook(m_db, &SqlConnection::onCommit, this);
    sqlite3_rollback_hook(m_db, &SqlConnection::onRollback, this);
}

// Reads the error state kept on the connection, so it must be called before any other SQLite call
// on this handle replaces that state.
void SqlConnection::throwLastError(std::string_view sql) const {
    throw DatabaseError::fromSqlite(sqlite3_extended_errcode(m_db), sqlite3_errmsg(m_db), sql);
}

void SqlConnection::execute(std::string_view script) {
    const char* cursor = script.data();
    const char* end = script.data() + script.size();
    while (cursor < end) {
        sqlite3_stmt* raw = nullptr;
        const char* tail = nullptr;
        std::vector<std::string> tables;
        std::vector<std::string> deletes;
        // The authorizer writes into these locals only while the pointers are set. They are
        // cleared before any throw, so none dangles. SQLite may also recompile a statement during
        // a step, and with null pointers those callbacks record nothing.
        m_preparing = &tables;
        m_preparingDeletes = &deletes;
        const int rc = sqlite3_prepare_v2(m_db, cursor, static_cast<int>(end - cursor), &raw, &tail);
        m_preparing = nullptr;
        m_preparingDeletes = nullptr;
        if (rc != SQLITE_OK) {
            throwLastError(std::string_view(cursor, static_cast<std::size_t>(end - cursor)));
        }
        cursor = tail;
        if (raw == nullptr) {
            continue;  // only white space or comments were left
        }
        // Each statement runs before the next is compiled, so a later one can use a table that an
        // earlier one created.
        SqlStatement statement(*this, raw, std::move(tables), std::move(deletes));
        statement.run();
    }
}

SqlStatement SqlConnection::compile(std::string_view sql, unsigned flags) {
    sqlite3_stmt* raw = nullptr;
    std::vector<std::string> tables;
    std::vector<std::string> deletes;
    m_preparing = &tables;
    m_preparingDeletes = &deletes;
    const int rc = sqlite3_prepare_v3(m_db, sql.data(), static_cast<int>(sql.size()), flags, &raw, nullptr);
    m_preparing = nullptr;
    m_preparingDeletes = nullptr;
    if (rc != SQLITE_OK) {
        throwLastError(sql);
    }
    // SQLite reports success with a null statement for text holding only white space or comments.
    // Here that is an error, while execute skips it.
    if (raw == nullptr) {
        throw DatabaseError::fromSqlite(SQLITE_MISUSE, "empty statement", sql);
    }
    return SqlStatement(*this, raw, std::move(tables), std::move(deletes));
}

SqlStatement SqlConnection::prepare(std::string_view sql) { return compile(sql, 0); }

SqlStatement& SqlConnection::cached(std::string_view sql) {
    // The key is the exact SQL text, so a difference in spacing makes a second entry. Entries are
    // held by unique_ptr, so returned references and the pointers in m_startedCached survive a
    // rehash.
    auto it = m_cache.find(std::string(sql));
    if (it == m_cache.end()) {
        auto statement = std::make_unique<SqlStatement>(compile(sql, SQLITE_PREPARE_PERSISTENT));
        statement->m_cached = true;
        it = m_cache.emplace(std::string(sql), std::move(statement)).first;
    } else {
        it->second->reset();
    }
    return *it->second;
}

// SQLite turns autocommit off between BEGIN and the end of the transaction. Some errors roll back
// by themselves, which is why transaction() asks this before it issues ROLLBACK.
bool SqlConnection::isInTransaction() const { return sqlite3_get_autocommit(m_db) == 0; }

std::int64_t SqlConnection::changes() const { return sqlite3_changes64(m_db); }

std::int64_t SqlConnection::lastInsertRowid() const { return sqlite3_last_insert_rowid(m_db); }

TableSet SqlConnection::takeCommittedChanges() { return std::exchange(m_committedChanges, {}); }

void SqlConnection::resetCachedStatements() {
    for (SqlStatement* statement : m_startedCached) {
        statement->reset();
        // Clearing the flag lets the statement be listed again on its next run.
        statement->m_listedAsStarted = false;
    }
    m_startedCached.clear();
}

void SqlConnection::noteStatementStarted(SqlStatement& statement) {
    if (statement.m_cached && !statement.m_listedAsStarted) {
        statement.m_listedAsStarted = true;
        m_startedCached.push_back(&statement);
    }
    // Recorded before the first step: outside a transaction the commit hook fires inside that
    // step, and would otherwise miss the table.
    for (const std::string& table : statement.deleteTables()) {
        insertTable(m_pendingChanges, table);
    }
    if (m_readTracker != nullptr) {
        for (const std::string& table : statement.readTables()) {
            insertTable(*m_readTracker, table);
        }
    }
}

int SqlConnection::authorize(void* self, int action, const char* a, const char*, const char*, const char*) {
    auto* connection = static_cast<SqlConnection*>(self);
    if (action == SQLITE_READ && a != nullptr && connection->m_preparing != nullptr) {
        // For SQLITE_READ and SQLITE_DELETE the first text argument is the table name. Names
        // starting with "sqlite_" are left out of the deletes, since dropping a table, for
        // example, deletes rows from the schema table.
        insertTable(*connection->m_preparing, a);
    } else if (action == SQLITE_DELETE && a != nullptr && connection->m_preparingDeletes != nullptr &&
               std::string_view(a).rfind("sqlite_", 0) != 0) {
        insertTable(*connection->m_preparingDeletes, a);
    }
    return SQLITE_OK;
}

void SqlConnection::onUpdate(void* self, int, const char*, const char* table, long long) {
    auto* connection = static_cast<SqlConnection*>(self);
    // Called for each changed row. A thousand inserts into one table still leave one entry,
    // because insertTable ignores repeats.
    insertTable(connection->m_pendingChanges, table);
    if (std::string_view base = virtualTableOfShadow(table); !base.empty()) {
        insertTable(connection->m_pendingChanges, base);
    }
}

int SqlConnection::onCommit(void* self) {
    auto* connection = static_cast<SqlConnection*>(self);
    // Merged rather than assigned, so several commits add up until takeCommittedChanges is called.
    for (std::string& table : connection->m_pendingChanges) {
        insertTable(connection->m_committedChanges, table);
    }
    connection->m_pendingChanges.clear();
    return 0;  // let the commit go ahead
}

void SqlConnection::onRollback(void* self) { static_cast<SqlConnection*>(self)->m_pendingChanges.clear(); }

}  // namespace pellora::core
