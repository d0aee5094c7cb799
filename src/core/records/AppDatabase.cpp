#include "core/records/AppDatabase.hpp"

#include <system_error>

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

AppDatabase AppDatabase::onDisk(const std::filesystem::path& file) {
    std::error_code error;
    std::filesystem::create_directories(file.parent_path(), error);
    if (error) {
        throw DatabaseError(DatabaseError::Kind::sqlite,
                            "Pellora couldn't create the folder for its library database. Check the folder's "
                            "permissions.",
                            file.parent_path().string() + ": " + error.message(), 14 /* SQLITE_CANTOPEN */);
    }
    return AppDatabase(DatabaseWriter::openPool(file, connectionOptions()));
}

std::filesystem::path AppDatabase::defaultLocation() {
    return base::currentXdgFolders().pelloraData() / "pellora.sqlite";
}

AppDatabase AppDatabase::openDefault() { return onDisk(defaultLocation()); }

AppDatabase AppDatabase::inMemory() { return AppDatabase(DatabaseWriter::openInMemory(connectionOptions())); }

}  // namespace pellora::core
