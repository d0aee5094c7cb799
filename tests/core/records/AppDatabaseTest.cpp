/*
 * Opens databases on disk and in memory and checks the schema, the connection settings, the file
 * modes and the migration history that result. A test sets up a starting state, such as a new
 * path, a file with only the first migration or a file that is not a database, opens it through
 * `AppDatabase` and inspects it with plain SQL. Starting states that must stay at an older schema
 * are built with `DatabaseWriter` and `Migrator` directly, because `AppDatabase::onDisk` would
 * migrate them at once. Those writers sit in their own scope, so they are gone before the file is
 * opened again.
 */
#include "core/records/AppDatabase.hpp"

#include <sys/stat.h>

#include <atomic>
#include <fstream>
#include <latch>
#include <sstream>
#include <thread>

#include <fmt/format.h>
#include <fmt/ranges.h>
#include <gtest/gtest.h>

#include "base/Files.hpp"
#include "core/records/AppSchema.hpp"
#include "core/records/SchemaDump.hpp"
#include "core/records/db/DatabaseError.hpp"
#include "core/records/db/Migrator.hpp"
#include "support/TempDir.hpp"

namespace pellora::core {
namespace {

std::vector<std::string> applied(const AppDatabase& db) {
    return db.writer()->readNow([](SqlConnection& c) { return Migrator::appliedIdentifiers(c); });
}

// `sql` has to yield a row, as a bare `count(*)` does even on an empty table: column 0 is read
// without looking at what `step` returned.
std::int64_t count(const AppDatabase& db, const std::string& sql) {
    return db.writer()->readNow([&](SqlConnection& c) {
        auto s = c.prepare(sql);
        s.step();
        return s.columnInt64(0);
    });
}

TEST(AppDatabase, FreshFileGetsTheWholeSchema) {
    test::TempDir dir;
    // Neither folder level exists yet, so the opening has to create both before SQLite can create
    // the file.
    const auto file = dir / "nested" / "Pellora" / "pellora.sqlite";
    auto db = AppDatabase::onDisk(file);
    EXPECT_TRUE(std::filesystem::exists(file));
    EXPECT_EQ(applied(db), (std::vector<std::string>{"v1", "v2", "v3"}));

    // The filters leave out SQLite's own tables, the full-text table with the shadow tables that
    // share its prefix, and the migration record. A migration that adds an ordinary table has to
    // raise this number.
    EXPECT_EQ(count(db,
                    "SELECT count(*) FROM sqlite_schema WHERE type = 'table' AND name NOT LIKE 'sqlite_%' "
                    "AND name NOT LIKE 'titleSearch%' AND name <> 'schemaMigration'"),
              25);
    // Indexes that SQLite makes for PRIMARY KEY and UNIQUE constraints have a null `sql`, so this
    // counts only those created by a statement.
    EXPECT_EQ(count(db, "SELECT count(*) FROM sqlite_schema WHERE type = 'index' AND sql IS NOT NULL"), 33);
    EXPECT_EQ(count(db, "SELECT count(*) FROM sqlite_schema WHERE type = 'trigger'"), 3);

    const std::string schema = db.writer()->readNow([](SqlConnection& c) { return test::dumpSchema(c); });
    const auto golden = test::testDataDir() / "records" / "schema-v3.txt";
    // With the variable set, the golden file is rewritten first and the comparison below then
    // reads what was just written. The temporary stream closes at the end of its statement, so the
    // text is on disk before `readFile` runs.
    if (std::getenv("PELLORA_UPDATE_GOLDEN") != nullptr) {
        std::ofstream(golden) << schema;
    }
    EXPECT_EQ(schema, base::readFile(golden));

    // The full-text table keeps its options.
    EXPECT_EQ(count(db,
                    "SELECT count(*) FROM sqlite_schema WHERE name = 'titleSearch' AND sql LIKE "
                    "'%unicode61 remove_diacritics 2%' AND sql LIKE '%prefix = ''2 3''%'"),
              1);
}

TEST(AppDatabase, ConnectionsGetTheSettings) {
    test::TempDir dir;
    auto db = AppDatabase::onDisk(dir / "pellora.sqlite");
    for (bool onWriter : {true, false}) {
        auto read = [](SqlConnection& c, const char* pragma) {
            auto s = c.prepare(pragma);
            s.step();
            return s.columnInt64(0);
        };
        auto check = [&](SqlConnection& c) {
            EXPECT_EQ(read(c, "PRAGMA foreign_keys"), 1);
            EXPECT_EQ(read(c, "PRAGMA busy_timeout"), 5000);
            EXPECT_EQ(read(c, "PRAGMA synchronous"), 1);  // NORMAL
            EXPECT_EQ(read(c, "PRAGMA temp_store"), 2);   // MEMORY
            return 0;
        };
        onWriter ? db.writer()->writeNow(check) : db.writer()->readNow(check);
    }
    // Unlike the settings above, WAL mode is stored in the database file, so asking one connection
    // is enough.
    EXPECT_EQ(db.writer()->readNow([](SqlConnection& c) {
        auto s = c.prepare("PRAGMA journal_mode");
        s.step();
        return std::string(s.columnText(0));
    }),
              "wal");
}

TEST(AppDatabase, UpToDateFileAppliesNothing) {
    test::TempDir dir;
    const auto file = dir / "pellora.sqlite";
    { auto db = AppDatabase::onDisk(file); }
    auto db = AppDatabase::onDisk(file);
    EXPECT_EQ(applied(db), (std::vector<std::string>{"v1", "v2", "v3"}));
    // Three rows after two openings show that the second one recorded nothing again.
    EXPECT_EQ(count(db, "SELECT count(*) FROM schemaMigration"), 3);
}

TEST(AppDatabase, InMemoryDatabasesAreIndependent) {
    auto a = AppDatabase::inMemory();
    auto b = AppDatabase::inMemory();
    EXPECT_FALSE(a.writer()->isPool());
    EXPECT_EQ(applied(a), (std::vector<std::string>{"v1", "v2", "v3"}));
    // The row goes into `a` only; a count of 0 in `b` shows that the two do not share one
    // in-memory database.
    a.writer()->writeNow([](SqlConnection& c) {
        c.execute(
            "INSERT INTO tag (id, label, createdAt, updatedAt) VALUES (x'00', 'Anime', '2026-01-01 00:00:00.000', "
            "'2026-01-01 00:00:00.000')");
    });
    EXPECT_EQ(count(a, "SELECT count(*) FROM tag"), 1);
    EXPECT_EQ(count(b, "SELECT count(*) FROM tag"), 0);
}

// Builds a database file at `file` that has only "v1" applied.
void makeV1Database(const std::filesystem::path& file) {
    auto writer = DatabaseWriter::openPool(file, AppDatabase::connectionOptions());
    Migrator migrator;
    // The limit of 1 stops the registration after the first migration; `migrate` then leaves the
    // file in that older state.
    AppSchema::registerMigrations(migrator, 1);
    migrator.migrate(*writer);
}

TEST(AppDatabase, V1FileWithRowsMigratesWithTheDefaults) {
    test::TempDir dir;
    const auto file = dir / "pellora.sqlite";
    makeV1Database(file);
    {
        // Opening through `DatabaseWriter` runs no migrations, so these rows are stored under the
        // first schema and the later steps have to deal with existing data.
        auto writer = DatabaseWriter::openPool(file, AppDatabase::connectionOptions());
        writer->writeNow([](SqlConnection& c) {
            c.execute(R"(
                INSERT INTO torrent (infoHash, name, state, savePath, addedAt, createdAt, updatedAt)
                VALUES ('abc', 'Old', 'seeding', '/d', '2025-01-01 00:00:00.000', '2025-01-01 00:00:00.000',
                        '2025-01-01 00:00:00.000');
                INSERT INTO qualityProfile (id, name, createdAt, updatedAt)
                VALUES (x'01', 'Mine', '2025-01-01 00:00:00.000', '2025-01-01 00:00:00.000');
                INSERT INTO indexer (id, name, baseURL, createdAt, updatedAt)
                VALUES (x'02', 'Jackett', 'http://localhost:9117', '2025-01-01 00:00:00.000',
                        '2025-01-01 00:00:00.000');
                INSERT INTO title (id, kind, title, sortTitle, addedAt, createdAt, updatedAt)
                VALUES (x'03', 'movie', 'Heat', 'heat', '2025-01-01 00:00:00.000', '2025-01-01 00:00:00.000',
                        '2025-01-01 00:00:00.000');
            )");
        });
    }
    auto db = AppDatabase::onDisk(file);
    EXPECT_EQ(applied(db), (std::vector<std::string>{"v1", "v2", "v3"}));
    // One count checks all these columns together: a single wrong default drops the result from 1
    // to 0.
    EXPECT_EQ(count(db,
                    "SELECT count(*) FROM torrent WHERE episodeIds = '[]' AND uploadedBytes = 0 AND "
                    "pausedByUser = 0 AND pausedByQueue = 0 AND pausedForBattery = 0 AND grabId IS NULL AND "
                    "seedRatioGoal IS NULL AND seedTimeGoalMinutes IS NULL AND downloadLimit IS NULL AND "
                    "uploadLimit IS NULL AND importedAt IS NULL"),
              1);
    EXPECT_EQ(count(db, "SELECT count(*) FROM qualityProfile WHERE groups IS NULL"), 1);
    EXPECT_EQ(count(db, "SELECT count(*) FROM indexer WHERE flareSolverrURL IS NULL"), 1);
    EXPECT_EQ(count(db,
                    "SELECT count(*) FROM title WHERE releaseDate IS NULL AND inCinemasDate IS NULL AND "
                    "digitalReleaseDate IS NULL AND physicalReleaseDate IS NULL"),
              1);
    // The title was stored before the later migrations ran; after them it must have exactly one
    // entry in the full-text table.
    EXPECT_EQ(count(db, "SELECT count(*) FROM titleSearch"), 1);
}

TEST(AppDatabase, FailedMigrationKeepsEarlierOnesAndIsRetried) {
    test::TempDir dir;
    const auto file = dir / "pellora.sqlite";
    makeV1Database(file);
    {
        // Something already holds the name of a table that "v2" creates, so "v2" fails.
        auto writer = DatabaseWriter::openPool(file, AppDatabase::connectionOptions());
        writer->writeNow([](SqlConnection& c) { c.execute("CREATE TABLE importReceipt (x)"); });
    }
    try {
        AppDatabase::onDisk(file);
        // Reached only if nothing was thrown. An exception of another type would pass the handler
        // below and fail the test as well.
        FAIL() << "the migration should have failed";
    } catch (const DatabaseError& error) {
        EXPECT_EQ(error.kind(), DatabaseError::Kind::sqlite);
        // The technical text has to name the migration that failed; the text for the user is a
        // separate string and only has to be there.
        EXPECT_NE(error.technicalDetail().find("migration v2"), std::string::npos) << error.technicalDetail();
        EXPECT_FALSE(error.userMessage().empty());
    }
    {
        auto writer = DatabaseWriter::openPool(file, AppDatabase::connectionOptions());
        writer->writeNow([](SqlConnection& c) {
            // Each migration is kept on its own: the failure of the second leaves the record of
            // the first in place, so the next opening resumes from there.
            EXPECT_EQ(Migrator::appliedIdentifiers(c), std::vector<std::string>{"v1"});
            // Nothing of the failed step stayed: "v2"'s first statement was rolled back.
            {
                auto s = c.prepare("SELECT count(*) FROM pragma_table_info('qualityProfile') WHERE name = 'groups'");
                s.step();
                EXPECT_EQ(s.columnInt64(0), 0);
            }
            // The statement above has its own block so that it is finalised by now. SQLite refuses
            // to drop a table while a read on the same connection is still active.
            c.execute("DROP TABLE importReceipt");
        });
    }
    auto db = AppDatabase::onDisk(file);
    EXPECT_EQ(applied(db), (std::vector<std::string>{"v1", "v2", "v3"}));
}

TEST(AppDatabase, MigrationVerifiesForeignKeys) {
    auto writer = DatabaseWriter::openInMemory(AppDatabase::connectionOptions());
    Migrator migrator;
    migrator.registerMigration("a", std::string("CREATE TABLE p (id INTEGER PRIMARY KEY);"
                                                "CREATE TABLE c (p INTEGER REFERENCES p(id));"));
    // `p` is empty, so 42 refers to no row. The migration must fail on this, and neither its row
    // nor its identifier may stay.
    migrator.registerMigration("b", std::string("INSERT INTO c (p) VALUES (42);"));
    EXPECT_THROW(migrator.migrate(*writer), DatabaseError);
    writer->writeNow([](SqlConnection& c) {
        EXPECT_EQ(Migrator::appliedIdentifiers(c), std::vector<std::string>{"a"});
        auto s = c.prepare("SELECT count(*) FROM c");
        s.step();
        EXPECT_EQ(s.columnInt64(0), 0);
        auto fk = c.prepare("PRAGMA foreign_keys");
        fk.step();
        EXPECT_EQ(fk.columnInt64(0), 1);  // enforcement is back on
    });
}

mode_t modeOf(const std::filesystem::path& path) {
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    // The mask drops the file type bits: a regular file with `st_mode` 0100600 gives 0600. If
    // `stat` failed, the zeroed struct gives 0, which matches none of the expected modes.
    return st.st_mode & 07777;
}

TEST(AppDatabase, CreatesItsFolderAndFilesOwnerOnly) {
    test::TempDir dir;
    const auto file = dir / "data" / "Pellora" / "pellora.sqlite";
    {
        auto db = AppDatabase::onDisk(file);
        db.writer()->withWriterNow([](SqlConnection& c) { c.execute("CREATE TABLE probe (x)"); });
        EXPECT_EQ(modeOf(dir / "data"), 0700u);
        EXPECT_EQ(modeOf(file.parent_path()), 0700u);
        EXPECT_EQ(modeOf(file), 0600u);
        // SQLite deletes the `-wal` file when the last connection closes, so this check has to run
        // while `db` is still open.
        EXPECT_EQ(modeOf(file.string() + "-wal"), 0600u);
    }
    // A folder that exists is left as it is.
    const auto shared = dir / "shared";
    // The umask affects the mode a new folder gets, so the mode is set explicitly afterwards. 0755
    // differs from the 0700 of a folder that the opening creates itself, so a change would show.
    std::filesystem::create_directory(shared);
    ::chmod(shared.c_str(), 0755);
    auto other = AppDatabase::onDisk(shared / "pellora.sqlite");
    EXPECT_EQ(modeOf(shared), 0755u);
    EXPECT_EQ(modeOf(shared / "pellora.sqlite"), 0600u);
}

TEST(AppDatabase, ConnectionsOpeningANewFileAtOnceAllSucceed) {
    // A clash between openers depends on timing, so the race is run three times, each on a new
    // file.
    for (int round = 0; round < 3; ++round) {
        test::TempDir dir;
        const auto file = dir / "pellora.sqlite";
        constexpr int kOpeners = 6;
        // Holds all the threads back until the last has started, so that their openings overlap as
        // far as possible.
        std::latch start(kOpeners);
        std::atomic<int> failures{0};
        // Sized in advance so that each thread writes only to its own slot and needs no lock;
        // growing the vector from the threads would be a data race.
        std::vector<std::string> messages(kOpeners);
        std::vector<std::thread> openers;
        for (int i = 0; i < kOpeners; ++i) {
            // `i` is captured by value because the loop goes on changing it while the threads run.
            openers.emplace_back([&, i] {
                start.arrive_and_wait();
                try {
                    auto db = AppDatabase::onDisk(file);
                    if (applied(db) != std::vector<std::string>{"v1", "v2", "v3"}) ++failures;
                } catch (const DatabaseError& error) {
                    messages[static_cast<std::size_t>(i)] = error.technicalDetail();
                    ++failures;
                }
            });
        }
        // The joins come before the messages are read and before the temporary folder goes.
        for (auto& opener : openers) opener.join();
        EXPECT_EQ(failures.load(), 0) << "round " << round << ": " << fmt::format("{}", fmt::join(messages, " | "));
    }
}

TEST(AppDatabase, FolderThatCannotBeCreatedFails) {
    test::TempDir dir;
    // A regular file stands where a parent folder would be needed, so creating `sub` below it
    // fails.
    std::ofstream(dir / "file") << "x";
    EXPECT_THROW(AppDatabase::onDisk(dir / "file" / "sub" / "pellora.sqlite"), DatabaseError);
    // The content matters: SQLite takes an empty file for a new database, but rejects text that
    // lacks its file header.
    std::ofstream(dir / "notadb.sqlite") << "this is not a database, just some text that is long enough";
    EXPECT_THROW(AppDatabase::onDisk(dir / "notadb.sqlite"), DatabaseError);
}

}  // namespace
}  // namespace pellora::core
