#include "core/records/AppDatabase.hpp"

#include <system_error>

#include "base/Files.hpp"
#include "base/XdgFolders.hpp"
#include "core/records/AppSchema.hpp"
#include "core/records/db/DatabaseError.hpp"
#include "core/records/db/Migrator.hpp"

namespace pellora::core {

ConnectionOptions AppDatabase::connectionOptions() {
    ConnectionOptions options;
    options.foreignKeys = true;
    options.busyTimeout = std::chrono::milliseconds(5000);
    options.preparationStatements = {"PRAGMA synchronous = NORMAL", "PRAGMA temp_store = MEMORY"};
    return options;
}

AppDatabase::AppDatabase(std::shared_ptr<DatabaseWriter> writer) : m_writer(std::move(writer)) {
    Migrator migrator;
    AppSchema::registerMigrations(migrator);
    migrator.migrate(*m_writer);
}

namespace {

void createDatabaseFile(const std::filesystem::path& file) {
    // The database holds magnets and torrent files whose tracker addresses carry passkeys: the
    // folders it creates and the file itself are owner-only (SQLite gives its journal files the
    // database file's mode).
    try {
        base::createOwnerOnlyFolders(file.parent_path());
    } catch (const base::FileError& error) {
        throw DatabaseError(DatabaseError::Kind::sqlite,
                            "Pellora couldn't create the folder for its library database. Check the folder's "
                            "permissions.",
                            error.technicalDetail(), 14 /* SQLITE_CANTOPEN */);
    }
    try {
        base::createOwnerOnlyFile(file);
    } catch (const base::FileError& error) {
        throw DatabaseError(DatabaseError::Kind::sqlite,
                            "Pellora couldn't open its library database. Check the folder's permissions.",
                            error.technicalDetail(), 14 /* SQLITE_CANTOPEN */);
    }
}

// On the database's own thread, once its first connection is open.
void migrateOnOpening(SqlConnection& connection) {
    Migrator migrator;
    AppSchema::registerMigrations(migrator);
    migrator.migrate(connection);
}

}  // namespace

AppDatabase AppDatabase::onDisk(const std::filesystem::path& file) {
    createDatabaseFile(file);
    return AppDatabase(DatabaseWriter::openPool(file, connectionOptions()));
}

AppDatabase AppDatabase::openingOnDisk(const std::filesystem::path& file, std::function<void()> beforeOpening) {
    auto prepareFile = [file, beforeOpening = std::move(beforeOpening)] {
        if (beforeOpening) beforeOpening();
        createDatabaseFile(file);
    };
    return AppDatabase(
        DatabaseWriter::openPoolInBackground(file, connectionOptions(), std::move(prepareFile), migrateOnOpening),
        AlreadyMigrated{});
}

asio::awaitable<void> AppDatabase::opened() const {
    // A read waits behind the opening and the migrations, and fails with their error.
    co_await m_writer->read([](SqlConnection&) {});
}

std::filesystem::path AppDatabase::defaultLocation() {
    return base::currentXdgFolders().pelloraData() / "pellora.sqlite";
}

AppDatabase AppDatabase::openDefault() { return onDisk(defaultLocation()); }

AppDatabase AppDatabase::inMemory() {
    return AppDatabase(DatabaseWriter::openInMemoryInBackground(connectionOptions(), migrateOnOpening),
                       AlreadyMigrated{});
}

}  // namespace pellora::core
