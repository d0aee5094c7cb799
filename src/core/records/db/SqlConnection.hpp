#pragma once
// One SQLite connection. It is confined to the thread that uses it (the database writer's thread or
// one reader thread, see DatabaseWriter.hpp); nothing here is safe to call from two threads at once.
// It prepares statements (with a cache keyed by SQL text), runs fixed scripts, transactions, and
// tracks which tables statements read and which tables committed transactions changed, which is
// what observation of query results is built on.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include "core/records/db/SqlStatement.hpp"

struct sqlite3;

namespace pellora::core {

// The settings applied to every connection a database opens.
struct ConnectionOptions {
    bool foreignKeys = true;
    std::chrono::milliseconds busyTimeout{5000};
    // Run in this order right after the connection opens; an error fails the opening.
    std::vector<std::string> preparationStatements{"PRAGMA synchronous = NORMAL", "PRAGMA temp_store = MEMORY"};
};

// The set of tables, lower-cased, that a piece of work read or a transaction changed.
using TableSet = std::vector<std::string>;
void insertTable(TableSet& set, std::string_view table);
bool intersects(const TableSet& a, const TableSet& b);

enum class TransactionKind { deferred, immediate };

class SqlConnection {
public:
    enum class Mode { readWrite, readOnly };

    // Opens (and creates, in readWrite mode) the database file at `path`.
    static std::unique_ptr<SqlConnection> openFile(const std::filesystem::path& path, Mode mode,
                                                   const ConnectionOptions& options);
    // A private in-memory database, gone when the connection closes.
    static std::unique_ptr<SqlConnection> openInMemory(const ConnectionOptions& options);

    ~SqlConnection();
    SqlConnection(const SqlConnection&) = delete;
    SqlConnection& operator=(const SqlConnection&) = delete;

    // Runs every statement of a fixed script in turn (comments allowed). Never pass outside text:
    // values go through prepared statements and bound parameters.
    void execute(std::string_view script);
    // A fresh statement, finalized when it goes.
    SqlStatement prepare(std::string_view sql);
    // A statement from this connection's cache, reset and with its bindings cleared. It stays valid
    // while the connection lives; do not use the same SQL text twice at once.
    SqlStatement& cached(std::string_view sql);

    // Runs `work(*this)` inside BEGIN ... COMMIT; rolls back and rethrows when it throws.
    template <class F>
    auto transaction(TransactionKind kind, F&& work) -> decltype(work(*this));

    bool isInTransaction() const;
    std::int64_t changes() const;
    std::int64_t lastInsertRowid() const;
    sqlite3* handle() const noexcept { return m_db; }

    // Table read tracking: while a TableSet is installed, every statement that starts running adds
    // the tables it reads to it. Used by observations to learn what a fetch depends on.
    void setReadTracker(TableSet* tracker) noexcept { m_readTracker = tracker; }
    // The tables changed by transactions committed since the last call (update, commit and
    // rollback hooks); a rolled-back transaction contributes nothing.
    TableSet takeCommittedChanges();

    // Rewinds every cached statement that has run since the last call, so none of them keeps a
    // read snapshot or a lock alive. Transactions do this before they end.
    void resetCachedStatements();

    // Internal: called by SqlStatement when it starts running.
    void noteStatementStarted(SqlStatement& statement);

private:
    explicit SqlConnection(sqlite3* db);
    void configure(const ConnectionOptions& options);
    void installHooks();
    [[noreturn]] void throwLastError(std::string_view sql = {}) const;
    // Compiles one statement with sqlite3_prepare_v3's flags, noting the tables it reads and deletes from.
    SqlStatement compile(std::string_view sql, unsigned flags);

    static int authorize(void* self, int action, const char* a, const char* b, const char* c, const char* d);
    static void onUpdate(void* self, int op, const char* database, const char* table, long long rowid);
    static int onCommit(void* self);
    static void onRollback(void* self);

    sqlite3* m_db;
    std::unordered_map<std::string, std::unique_ptr<SqlStatement>> m_cache;
    std::vector<std::string>* m_preparing = nullptr;
    std::vector<std::string>* m_preparingDeletes = nullptr;
    TableSet* m_readTracker = nullptr;
    std::vector<SqlStatement*> m_startedCached;
    TableSet m_pendingChanges;
    TableSet m_committedChanges;
};

template <class F>
auto SqlConnection::transaction(TransactionKind kind, F&& work) -> decltype(work(*this)) {
    cached(kind == TransactionKind::immediate ? "BEGIN IMMEDIATE" : "BEGIN DEFERRED").run();
    try {
        if constexpr (std::is_void_v<decltype(work(*this))>) {
            work(*this);
            resetCachedStatements();
            cached("COMMIT").run();
        } else {
            auto result = work(*this);
            resetCachedStatements();
            cached("COMMIT").run();
            return result;
        }
    } catch (...) {
        resetCachedStatements();
        if (isInTransaction()) {
            try {
                cached("ROLLBACK").run();
            } catch (...) {
                // The original failure is what the caller needs to see.
            }
        }
        throw;
    }
}

}  // namespace pellora::core
