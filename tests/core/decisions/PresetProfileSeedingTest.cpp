/*
 * Runs the coroutine that stores the preset quality profiles against in-memory databases. Presets
 * are recognised by their fixed ids: missing ones are inserted, and rows already there are left as
 * they are. A conflict with a user's profile makes the whole call fail without storing anything.
 */
#include "core/decisions/PresetProfileSeeding.hpp"

#include <gtest/gtest.h>

#include <asio/co_spawn.hpp>
#include <asio/io_context.hpp>

#include "core/decisions/QualityProfilePresets.hpp"
#include "core/records/QualityProfile.hpp"
#include "core/records/db/DatabaseError.hpp"
#include "core/records/db/Record.hpp"

namespace pellora::core {
namespace {

void ensure(const AppDatabase& database) {
    asio::io_context io;
    std::exception_ptr failure;
    // An exception from the coroutine arrives in this handler rather than at the caller. It is
    // kept until run() has finished and then rethrown, so that a test can catch it.
    asio::co_spawn(io, ensurePresetProfiles(database), [&](std::exception_ptr e) { failure = e; });
    io.run();
    if (failure) std::rethrow_exception(failure);
}

std::vector<QualityProfile> profiles(const AppDatabase& database) {
    // The fixed order lets two reads be compared as whole lists.
    return database.writer()->readNow(
        [](SqlConnection& c) { return fetchRecords<QualityProfile>(c, "ORDER BY name"); });
}

TEST(PresetProfileSeeding, InsertsMissingPresetsOnlyAndKeepsEdits) {
    const AppDatabase database = AppDatabase::inMemory();
    ensure(database);
    auto rows = profiles(database);
    ASSERT_EQ(rows.size(), 5u);
    const auto stored = database.writer()->readNow(
        [](SqlConnection& c) { return fetchRecord<QualityProfile>(c, QualityProfilePresets::anime().id); });
    ASSERT_TRUE(stored);
    EXPECT_EQ(qualityProfileConfig(*stored).formatScores, QualityProfilePresets::anime().formatScores);
    EXPECT_EQ(qualityProfileConfig(*stored).groups, QualityProfilePresets::anime().groups);

    ensure(database);  // nothing more
    EXPECT_EQ(profiles(database), rows);

    // One preset is edited and another deleted, so the next call has to restore Balanced while
    // leaving the changed score of Best alone.
    database.writer()->writeNow([](SqlConnection& c) {
        auto best = *fetchRecord<QualityProfile>(c, QualityProfilePresets::best().id);
        best.minFormatScore = 42;
        updateRecord(c, best);
        c.cached("DELETE FROM qualityProfile WHERE id = ?").bindAll(QualityProfilePresets::balanced().id).run();
    });
    ensure(database);
    rows = profiles(database);
    ASSERT_EQ(rows.size(), 5u);
    for (const auto& row : rows) {
        if (row.id == QualityProfilePresets::best().id) {
            EXPECT_EQ(row.minFormatScore, 42);
        }
    }
}

TEST(PresetProfileSeeding, AUserProfileWithAPresetNameFailsTheWholeCall) {
    const AppDatabase database = AppDatabase::inMemory();
    database.writer()->writeNow([](SqlConnection& c) {
        QualityProfileConfig mine = QualityProfilePresets::balanced();
        // The id is new but the name stays Balanced. Seeding therefore finds the preset's id
        // missing, and its insert collides on the name.
        mine.id = base::Uuid::random();
        insertRecord(c, qualityProfileRecord(mine, base::currentDate(), base::currentDate()));
    });
    try {
        ensure(database);
        FAIL() << "expected a failure";
    } catch (const DatabaseError& error) {
        EXPECT_TRUE(error.isConstraintViolation());
        EXPECT_NE(error.userMessage().find("Balanced"), std::string::npos);
    }
    // The one row left is the user's own, so the inserts succeed or fail together.
    EXPECT_EQ(profiles(database).size(), 1u);  // not even Efficient, which comes first
}

}  // namespace
}  // namespace pellora::core
