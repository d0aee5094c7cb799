/*
 * Checks how a quality profile moves between its configuration, its record and its database row.
 * The fixture inserts and reads records in an in-memory database, while column() shows the stored
 * form and exec() puts in values that the record type would not write itself. The tests cover
 * which settings survive the round trip, how rows without groups are converted, which malformed
 * columns make a read throw, and where names must be unique.
 */
#include "core/records/QualityProfile.hpp"

#include <gtest/gtest.h>

#include "core/records/AppDatabase.hpp"
#include "core/records/DelayProfile.hpp"

namespace pellora::core {
namespace {

// Both parsers return an optional that is dereferenced unchecked, so the literals must stay valid.
const base::Uuid kProfileId = *base::Uuid::parse("70656C6C-0001-4000-8000-000000000002");
const base::Date kDate = *base::parseStoredDate("2026-03-05 18:05:09.250");

class QualityProfileRecords : public ::testing::Test {
protected:
    void exec(const std::string& sql) {
        db.writer()->writeNow([&](SqlConnection& c) { c.execute(sql); });
    }
    // SQL quote() keeps NULL apart from text: a missing value gives NULL, an empty list gives '[]'
    // with its quotes. One step is taken, so the table should hold a single row.
    std::string column(const char* name) {
        return db.writer()->readNow([&](SqlConnection& c) {
            auto s = c.prepare(std::string("SELECT quote(\"") + name + "\") FROM qualityProfile");
            s.step();
            return std::string(s.columnText(0));
        });
    }
    // A decoding error passes through readNow to the caller, which the malformed column test
    // relies on. at(0) needs a row to be there.
    QualityProfile read() {
        return db.writer()->readNow([](SqlConnection& c) { return fetchRecords<QualityProfile>(c).at(0); });
    }
    void insert(const QualityProfile& record) {
        db.writer()->writeNow([&](SqlConnection& c) { insertRecord(c, record); });
    }

    AppDatabase db = AppDatabase::inMemory();
};

TEST_F(QualityProfileRecords, ConfigToRowAndBack) {
    QualityProfileConfig config;
    config.id = kProfileId;
    config.name = "Balanced";
    // webDL1080p sits in both groups with different allowed flags, so the flattened items show
    // whether duplicates are kept.
    config.groups = {QualityGroup(std::nullopt, {QualityTier::webDL1080p}, true),
                     QualityGroup(std::string("Both"), {QualityTier::bluray1080p, QualityTier::webDL1080p}, false)};
    config.cutoff = QualityTier::webDL1080p;
    config.upgradeAllowed = false;
    config.minFormatScore = -5;
    config.upgradeUntilFormatScore = 900;
    config.minFormatScoreIncrement = 5;
    config.formatScores = {{"E621E1F8-C36C-495A-93FC-0C247A3E6E5F", 100}};
    config.sizePreference = SizePreference::larger;
    config.definitionOverrides = {QualityDefinition::defaultDefinition(QualityTier::webDL1080p)};

    const QualityProfile record = qualityProfileRecord(config, kDate, kDate);
    ASSERT_EQ(record.items.size(), 3U);  // a tier in two groups gives two items
    // Items follow group order, then tier order, and take the flag of their group: webDL1080p
    // true, bluray1080p false, webDL1080p false.
    EXPECT_EQ(record.items[2], (QualityItem{"webDL1080p", false}));
    EXPECT_EQ(record.cutoffFormatScore, 900);
    insert(record);
    EXPECT_EQ(column("items"), R"('[{"allowed":true,"quality":"webDL1080p"},{"allowed":false,"quality":"bluray1080p"},)"
                               R"({"allowed":false,"quality":"webDL1080p"}]')");
    EXPECT_EQ(column("formatScores"), R"('{"E621E1F8-C36C-495A-93FC-0C247A3E6E5F":100}')");
    EXPECT_EQ(read(), record);

    // These three settings have no place in the row, so they come back as defaults: the increment
    // of 5 as 1, larger as nearPreferred, and the overrides as an empty list.
    QualityProfileConfig expected = config;
    expected.minFormatScoreIncrement = 1;
    expected.sizePreference = SizePreference::nearPreferred;
    expected.definitionOverrides.clear();
    EXPECT_EQ(qualityProfileConfig(read()), expected);
}

TEST_F(QualityProfileRecords, AbsentGroupsDifferFromEmptyOnes) {
    QualityProfile record{.id = kProfileId, .name = "A", .createdAt = kDate, .updatedAt = kDate};
    insert(record);
    EXPECT_EQ(column("groups"), "NULL");
    EXPECT_EQ(read().groups, std::nullopt);
    // The second insert reuses the id and the unique name, so the first row has to go.
    exec("DELETE FROM qualityProfile WHERE 1");
    record.groups = std::vector<QualityGroup>{};
    insert(record);
    EXPECT_EQ(column("groups"), "'[]'");
    EXPECT_EQ(read().groups, std::vector<QualityGroup>{});
}

TEST_F(QualityProfileRecords, RowsWithoutGroupsUseTheirItems) {
    // Names just four columns, so the checks below show what the table's defaults read as.
    exec(
        "INSERT INTO qualityProfile (id, name, createdAt, updatedAt) VALUES (x'0102030405060708090A0B0C0D0E0F10', "
        "'Bare', '2026-01-01 00:00:00.000', "
        "'2026-01-01 00:00:00.000')");
    const QualityProfile bare = read();
    EXPECT_TRUE(bare.items.empty());
    EXPECT_EQ(bare.groups, std::nullopt);
    EXPECT_EQ(bare.cutoff, std::nullopt);
    EXPECT_TRUE(bare.upgradeAllowed);
    EXPECT_EQ(bare.minFormatScore, 0);
    EXPECT_TRUE(bare.formatScores.empty());

    // Unknown tier names in items and cutoff do not fail the read. The conversion drops them, so
    // two items give one group, named after its tier.
    exec(R"(UPDATE qualityProfile SET cutoff = 'webDL9000p',
            items = '[{"allowed":true,"quality":"webDL1080p"},{"allowed":true,"quality":"noSuchTier"}]')");
    const QualityProfileConfig config = qualityProfileConfig(read());
    ASSERT_EQ(config.groups.size(), 1U);
    EXPECT_EQ(config.groups[0].name, "1080p WEB-DL");
    EXPECT_TRUE(config.groups[0].allowed);
    EXPECT_EQ(config.cutoff, std::nullopt);  // a cutoff that names no tier reads as none
}

TEST_F(QualityProfileRecords, MalformedColumnsFailTheRead) {
    exec(
        "INSERT INTO qualityProfile (id, name, createdAt, updatedAt) VALUES (x'0102030405060708090A0B0C0D0E0F10', "
        "'Bare', '', '')");
    // In turn: a group with an unknown tier, an item without its allowed flag, and a score that is
    // text instead of a number.
    for (const char* update :
         {R"(UPDATE qualityProfile SET groups = '[{"allowed":true,"name":"x","tiers":["p9000"]}]')",
          R"(UPDATE qualityProfile SET items = '[{"quality":"webDL1080p"}]')",
          R"(UPDATE qualityProfile SET formatScores = '{"a":"high"}')"}) {
        // Restores readable values in the columns concerned, so that a throw can come only from
        // the update that follows and not from the case before.
        exec(
            "UPDATE qualityProfile SET groups = NULL, items = '[]', formatScores = '{}', createdAt = "
            "'2026-01-01 00:00:00.000', updatedAt = '2026-01-01 00:00:00.000'");
        exec(update);
        EXPECT_THROW(read(), DatabaseError) << update;
    }
}

TEST_F(QualityProfileRecords, NamesAreUniqueForQualityProfilesOnly) {
    insert(QualityProfile{.id = kProfileId, .name = "Same", .createdAt = kDate, .updatedAt = kDate});
    // The id is new, so the repeated name alone makes this insert fail.
    EXPECT_THROW(
        insert(QualityProfile{.id = base::Uuid::random(), .name = "Same", .createdAt = kDate, .updatedAt = kDate}),
        DatabaseError);
    // Two delay profiles may share a name. An exception from either insert would leave writeNow
    // and fail the test.
    db.writer()->writeNow([](SqlConnection& c) {
        insertRecord(c,
                     DelayProfile{.id = base::Uuid::random(), .name = "Same", .createdAt = kDate, .updatedAt = kDate});
        insertRecord(c,
                     DelayProfile{.id = base::Uuid::random(), .name = "Same", .createdAt = kDate, .updatedAt = kDate});
    });
}

}  // namespace
}  // namespace pellora::core
