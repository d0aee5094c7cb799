#pragma once
// Brings a database's schema forward through named migrations, applied once each in registration
// order. The identifiers of applied migrations are kept in the bookkeeping table `schemaMigration`
// of the same database. Each migration runs in its own write transaction with foreign-key
// enforcement suspended (switched outside the transaction, where SQLite honours it); every foreign
// key is verified just before the commit and a violation fails the migration. A failing migration
// rolls back only itself: those before it stay applied, and the next run tries it again. Nothing
// is ever erased or rebuilt because the schema differs.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace pellora::core {

class SqlConnection;
class DatabaseWriter;

class Migrator {
public:
    static constexpr std::string_view kBookkeepingTable = "schemaMigration";

    // A migration given as one SQL script, run statement by statement.
    void registerMigration(std::string identifier, std::string script);
    // A migration given as code; it runs inside the migration's transaction.
    void registerMigration(std::string identifier, std::function<void(SqlConnection&)> migrate);

    // Applies every registered migration not yet applied; throws the failing migration's error.
    // Runs on the writer connection, outside any transaction.
    void migrate(SqlConnection& connection) const;
    void migrate(DatabaseWriter& writer) const;

    // The identifiers recorded as applied, in the order they were applied.
    static std::vector<std::string> appliedIdentifiers(SqlConnection& connection);

private:
    struct Migration {
        std::string identifier;
        std::function<void(SqlConnection&)> migrate;
    };
    void apply(SqlConnection& connection, const Migration& migration) const;

    std::vector<Migration> m_migrations;
};

}  // namespace pellora::core
