#pragma once
// The application database: the one SQLite database in which Pellora keeps its library, its
// acquisition and configuration records, history and health issues. Opening it creates the file's
// folder when needed, configures every connection alike (foreign keys enforced, 5 s busy timeout,
// "PRAGMA synchronous = NORMAL", "PRAGMA temp_store = MEMORY") and migrates the schema to "v3"
// before anyone can use it.
//
// An AppDatabase is a small handle: copies share the same database, which closes when the last
// copy goes. It is immutable and may be used from any thread; repositories hold one and reach the
// database only through `writer()` (see db/DatabaseWriter.hpp for reads, writes and observation).

#include <filesystem>
#include <functional>
#include <memory>

#include <asio/awaitable.hpp>

#include "core/records/db/DatabaseWriter.hpp"

namespace pellora::core {

class AppDatabase {
public:
    // Takes an opened writer and migrates it; throws the failing migration's DatabaseError.
    explicit AppDatabase(std::shared_ptr<DatabaseWriter> writer);

    // Opens or creates the database file at `file` (creating its folder), as a write-ahead-log pool.
    static AppDatabase onDisk(const std::filesystem::path& file);
    // The same, without waiting: `beforeOpening`, the folder, the file, the connections and the
    // migrations all happen on the database's own thread, and every read and write waits for them
    // (and fails with their error). For callers that must not wait on the disk, the main thread.
    static AppDatabase openingOnDisk(const std::filesystem::path& file, std::function<void()> beforeOpening = {});
    // A new, private, empty in-memory database with the full schema (one serial connection), opened
    // and migrated on its own thread without waiting, as `openingOnDisk`.
    static AppDatabase inMemory();
    // The default file: "pellora.sqlite" in the "Pellora" folder of $XDG_DATA_HOME.
    static std::filesystem::path defaultLocation();
    static AppDatabase openDefault();

    // The settings every connection gets.
    static ConnectionOptions connectionOptions();

    const std::shared_ptr<DatabaseWriter>& writer() const noexcept { return m_writer; }

    // Waits until the database is open and migrated; throws the opening's error.
    asio::awaitable<void> opened() const;

private:
    struct AlreadyMigrated {};
    AppDatabase(std::shared_ptr<DatabaseWriter> writer, AlreadyMigrated) : m_writer(std::move(writer)) {}

    std::shared_ptr<DatabaseWriter> m_writer;
};

}  // namespace pellora::core
