/*
 * Brings a database's schema up to date by running registered steps in order and recording each
 * finished one by identifier in a table. A first look at that table picks the candidates, then
 * each runs in its own immediate transaction, which looks again before doing the work. Foreign key
 * enforcement is off during a step; a check of the whole database before the commit takes its
 * place. The connection must not be inside a transaction when migration starts.
 */
#include "core/records/db/Migrator.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "core/records/db/DatabaseError.hpp"
#include "core/records/db/DatabaseWriter.hpp"
#include "core/records/db/SqlConnection.hpp"

namespace pellora::core {

namespace {

void ensureBookkeeping(SqlConnection& connection) {
    connection.execute("CREATE TABLE IF NOT EXISTS schemaMigration (identifier TEXT NOT NULL PRIMARY KEY)");
}

bool foreignKeysEnabled(SqlConnection& connection) {
    auto statement = connection.prepare("PRAGMA foreign_keys");
    return statement.step() && statement.columnInt64(0) != 0;
}

void checkForeignKeys(SqlConnection& connection, std::string_view identifier) {
    auto statement = connection.prepare("PRAGMA foreign_key_check");
    if (statement.step()) {
        const std::string table(statement.columnText(0));
        const std::string parent(statement.columnText(2));
        throw DatabaseError(
            DatabaseError::Kind::sqlite, "Pellora couldn't update its library database to this version.",
            fmt::format("migration {}: a row of {} refers to a missing row of {}", identifier, table, parent),
            787 /* SQLITE_CONSTRAINT_FOREIGNKEY */);
    }
}

}  // namespace

void Migrator::registerMigration(std::string identifier, std::string script) {
    registerMigration(std::move(identifier),
                      [script = std::move(script)](SqlConnection& connection) { connection.execute(script); });
}

void Migrator::registerMigration(std::string identifier, std::function<void(SqlConnection&)> migrate) {
    // Registration order is running order. If an identifier is registered twice, the second entry
    // is skipped, because its transaction finds the row the first one wrote.
    m_migrations.push_back({std::move(identifier), std::move(migrate)});
}

std::vector<std::string> Migrator::appliedIdentifiers(SqlConnection& connection) {
    ensureBookkeeping(connection);
    std::vector<std::string> identifiers;
    // Ordering by rowid gives the order in which migrations were applied, not the alphabetical
    // order of the key.
    auto statement = connection.prepare("SELECT identifier FROM schemaMigration ORDER BY rowid");
    while (statement.step()) {
        identifiers.emplace_back(statement.columnText(0));
    }
    return identifiers;
}

void Migrator::migrate(SqlConnection& connection) const {
    // A quick look outside any transaction; `apply` decides again inside its own, where another
    // process opening the same new database cannot slip in between.
    const std::vector<std::string> applied = appliedIdentifiers(connection);
    // With a, b and c registered and a applied, b and c run in separate transactions; if c fails,
    // b stays committed and the next run resumes at c.
    for (const Migration& migration : m_migrations) {
        if (std::find(applied.begin(), applied.end(), migration.identifier) == applied.end()) {
            apply(connection, migration);
        }
    }
}

void Migrator::migrate(DatabaseWriter& writer) const {
    writer.withWriterNow([this](SqlConnection& connection) { migrate(connection); });
}

void Migrator::apply(SqlConnection& connection, const Migration& migration) const {
    const bool enforce = foreignKeysEnabled(connection);
    connection.execute("PRAGMA foreign_keys = OFF");
    try {
        connection.transaction(TransactionKind::immediate, [&](SqlConnection& c) {
            auto done = c.prepare("SELECT 1 FROM schemaMigration WHERE identifier = ?");
            done.bindText(1, migration.identifier);
            if (done.step()) return;  // applied by another connection meanwhile
            migration.migrate(c);
            // Recorded in the same transaction as the step's changes, so both are kept or both
            // undone.
            c.cached("INSERT INTO schemaMigration (identifier) VALUES (?)").bindText(1, migration.identifier).run();
            checkForeignKeys(c, migration.identifier);
        });
    } catch (const DatabaseError& error) {
        if (enforce) {
            connection.execute("PRAGMA foreign_keys = ON");
        }
        // Puts the identifier into the technical detail while keeping the kind, user message and
        // SQLite code for callers that test them.
        throw DatabaseError(error.kind(), error.userMessage(),
                            fmt::format("migration {}: {}", migration.identifier, error.technicalDetail()),
                            error.sqliteCode());
    } catch (...) {
        if (enforce) {
            connection.execute("PRAGMA foreign_keys = ON");
        }
        throw;
    }
    if (enforce) {
        connection.execute("PRAGMA foreign_keys = ON");
    }
}

}  // namespace pellora::core
