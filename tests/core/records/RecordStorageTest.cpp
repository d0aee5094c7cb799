/*
 * Pins down the exact form in which record types are stored in SQLite and written as JSON, and
 * checks that they read back equal. The storage fixture inserts records into an in-memory
 * database, compares the rows as SQL literals through stored(), and fetches them again through
 * all(). Other tests put raw values in with SQL to see which are accepted and which fail the fetch
 * with a decoding error. The last tests use no database and send records through a JSON document
 * and back. A changed literal here means that data already stored may no longer read the same.
 */
#include <gtest/gtest.h>

#include "core/library/RootFolder.hpp"
#include "core/records/AppDatabase.hpp"
#include "core/records/BlocklistEntry.hpp"
#include "core/records/CustomFormat.hpp"
#include "core/records/DelayProfile.hpp"
#include "core/records/Grab.hpp"
#include "core/records/HealthIssue.hpp"
#include "core/records/HistoryEvent.hpp"
#include "core/records/PackFileMapping.hpp"
#include "core/records/Release.hpp"
#include "core/records/StreamSession.hpp"
#include "core/records/Torrent.hpp"

namespace pellora::core {
namespace {

using base::Uuid;

// Dereferences the parse result unchecked, as date() does, so both are fit only for literals known
// to be valid.
Uuid uuid(const char* text) { return *Uuid::parse(text); }
base::Date date(const char* stored) { return *base::parseStoredDate(stored); }

// The id of the title row that SetUp inserts, which records below name in their titleId. Its hex
// letters also make the case of stored text visible.
const Uuid kTitle = uuid("E621E1F8-C36C-495A-93FC-0C247A3E6E5F");
const Uuid kEpisodeA = uuid("00000000-0000-4000-8000-00000000000A");
const Uuid kEpisodeB = uuid("00000000-0000-4000-8000-00000000000B");
// The 250 milliseconds make a loss of fractional seconds show up in the comparisons.
const base::Date kMarch = date("2026-03-05 18:05:09.250");
const base::InfoHash kHashA = base::InfoHash::from(std::string(40, 'a'));
const base::InfoHash kHashB = base::InfoHash::from(std::string(40, 'b'));
// The hash as a quoted SQL literal, which serves both in WHERE clauses and in the rows that
// stored() returns.
const std::string kHashAText = "'" + kHashA.hex() + "'";

// A record that carries only some of its table's columns.
struct TagLabel {
    base::Uuid id;
    std::string label;
};

}  // namespace

// A specialization cannot be declared inside the unnamed namespace when its primary template lies
// outside, so that namespace closes above and opens again below.
template <>
struct RecordTraits<TagLabel> {
    static constexpr std::string_view table = "tag";
    // One key column: the leading field `id` finds the row, and `label` is left as the value to
    // update.
    static constexpr std::size_t keyCount = 1;
    static constexpr auto fields = std::make_tuple(column("id", &TagLabel::id), column("label", &TagLabel::label));
};

namespace {

class RecordStorage : public ::testing::Test {
protected:
    void SetUp() override {
        exec(R"(INSERT INTO title (id, kind, title, sortTitle, addedAt, createdAt, updatedAt)
                VALUES (x'E621E1F8C36C495A93FC0C247A3E6E5F', 'series', 'Dark', 'dark', '2026-01-01 00:00:00.000',
                        '2026-01-01 00:00:00.000', '2026-01-01 00:00:00.000'))");
    }

    void exec(const std::string& sql) {
        db.writer()->writeNow([&](SqlConnection& c) { c.execute(sql); });
    }
    // Every column of the table's rows as SQL literals ("X'..'", "'text'", "NULL", numbers), in
    // column order, one row per line.
    std::string stored(const std::string& table) {
        return db.writer()->readNow([&](SqlConnection& c) {
            std::string columns;
            {
                // Asks the database for the column names, so a column added to the table appears
                // in the expected rows even if the record type does not carry it.
                auto s = c.prepare("SELECT name FROM pragma_table_info(?) ORDER BY cid");
                s.bindText(1, table);
                while (s.step()) {
                    // For columns id and code this builds quote("id") || '|' || quote("code").
                    // Without quote() a single NULL would turn the whole concatenated row into
                    // NULL.
                    columns +=
                        (columns.empty() ? "quote(\"" : " || '|' || quote(\"") + std::string(s.columnText(0)) + "\")";
                }
            }
            std::string rows;
            // Ordering by rowid makes the line order repeatable, but works only for tables that
            // have a rowid.
            auto s = c.prepare("SELECT " + columns + " FROM \"" + table + "\" ORDER BY rowid");
            while (s.step()) {
                rows += std::string(s.columnText(0)) + "\n";
            }
            return rows;
        });
    }
    template <class R>
    void insert(const R& record) {
        db.writer()->writeNow([&](SqlConnection& c) { insertRecord(c, record); });
    }
    template <class R>
    std::vector<R> all() {
        // Throws if a row cannot be decoded, and the exception passes through readNow to the test.
        return db.writer()->readNow([](SqlConnection& c) { return fetchRecords<R>(c); });
    }

    AppDatabase db = AppDatabase::inMemory();
};

TEST_F(RecordStorage, GrabStoredForms) {
    // The hash is given in upper case and the JSON keys out of order, so the stored row shows both
    // being normalised.
    const Grab full{.id = uuid("11111111-2222-4333-8444-555555555555"),
                    .titleId = kTitle,
                    .episodeId = std::nullopt,
                    .releaseId = std::nullopt,
                    .releaseTitle = "Dark.S01.1080p.WEB-DL",
                    .infoHash = base::InfoHash::from("ABCDEF0123456789ABCDEF0123456789ABCDEF01"),
                    .origin = Grab::Origin::stream,
                    .outcome = Grab::Outcome::failed,
                    .score = std::nullopt,
                    .reason = base::JSONValue::object({{"url", "http://x/y"}, {"a", 1}}),
                    .createdAt = kMarch,
                    .updatedAt = kMarch};
    insert(full);
    // The ids are stored as 16-byte BLOBs, the hash as lower-case hex, enumerations by name and
    // absent optionals as NULL. The JSON text has sorted keys and escaped slashes.
    EXPECT_EQ(stored("grab"),
              "X'11111111222243338444555555555555'|X'E621E1F8C36C495A93FC0C247A3E6E5F'|NULL|NULL|"
              "'Dark.S01.1080p.WEB-DL'|'abcdef0123456789abcdef0123456789abcdef01'|'stream'|'failed'|NULL|"
              "'{\"a\":1,\"url\":\"http:\\/\\/x\\/y\"}'|'2026-03-05 18:05:09.250'|'2026-03-05 18:05:09.250'\n");
    EXPECT_EQ(all<Grab>(), std::vector<Grab>{full});
}

TEST_F(RecordStorage, TorrentStoredForms) {
    const Torrent torrent{.infoHash = base::InfoHash::from("ABCDEF0123456789ABCDEF0123456789ABCDEF01"),
                          .name = "Dark S01",
                          .state = TorrentState::downloading,
                          .savePath = "/downloads",
                          .progress = 0.5,
                          .titleId = kTitle,
                          .isStreaming = true,
                          .keepAfterStream = false,
                          .addedAt = kMarch,
                          .createdAt = kMarch,
                          .updatedAt = kMarch,
                          .episodeIds = {kEpisodeA, kEpisodeB},
                          .uploadedBytes = 7,
                          .pausedForBattery = true,
                          .seedRatioGoal = 1.5};
    // A torrent has no separate id, since its info hash is its key.
    EXPECT_EQ(torrent.id(), torrent.infoHash);
    insert(torrent);
    // Values appear in the table's column order, not in the order of the initialiser. Booleans
    // become 1 or 0. The title id is a BLOB, but the episode ids inside the JSON list are
    // upper-case text, which matters to queries that search the list.
    EXPECT_EQ(stored("torrent"),
              "'abcdef0123456789abcdef0123456789abcdef01'|'Dark S01'|'downloading'|'/downloads'|NULL|0.5|"
              "X'E621E1F8C36C495A93FC0C247A3E6E5F'|1|0|NULL|'2026-03-05 18:05:09.250'|NULL|"
              "'2026-03-05 18:05:09.250'|'2026-03-05 18:05:09.250'|NULL|"
              "'[\"00000000-0000-4000-8000-00000000000A\",\"00000000-0000-4000-8000-00000000000B\"]'|7|0|0|1|1.5|"
              "NULL|NULL|NULL|NULL\n");
    EXPECT_EQ(all<Torrent>(), std::vector<Torrent>{torrent});
}

TEST_F(RecordStorage, EveryOptionalAbsentIsNull) {
    // Sets no optional field, so the three NULLs in the expected row come from fields left alone.
    // The root folder below does the same with one.
    const HealthIssue issue{.id = uuid("11111111-2222-4333-8444-555555555555"),
                            .code = "diskSpaceLow",
                            .severity = HealthIssue::Severity::warning,
                            .message = "Your disk is almost full.",
                            .createdAt = kMarch,
                            .updatedAt = kMarch};
    insert(issue);
    EXPECT_EQ(stored("healthIssue"),
              "X'11111111222243338444555555555555'|'diskSpaceLow'|'warning'|'Your disk is almost full.'|NULL|NULL|NULL|"
              "'2026-03-05 18:05:09.250'|'2026-03-05 18:05:09.250'\n");
    EXPECT_EQ(all<HealthIssue>(), std::vector<HealthIssue>{issue});

    const RootFolder folder{.id = kEpisodeA, .path = "/media/tv", .createdAt = kMarch, .updatedAt = kMarch};
    insert(folder);
    EXPECT_EQ(stored("rootFolder"),
              "X'0000000000004000800000000000000A'|'/media/tv'|NULL|'2026-03-05 18:05:09.250'|"
              "'2026-03-05 18:05:09.250'\n");
    EXPECT_EQ(all<RootFolder>(), std::vector<RootFolder>{folder});
}

TEST_F(RecordStorage, HistoryEventsKeepOpenKindsAndJsonPayloads) {
    const auto event = HistoryEvent::about("importReverted", HistoryEntityType::mediaFile, kEpisodeA, std::nullopt,
                                           base::JSONValue::object({{"path", "/a/b.mkv"}, {"size", 12}}), kMarch);
    // The entity id is kept as upper-case text and not as a BLOB, unlike the ids in other columns.
    EXPECT_EQ(event.entityId, "00000000-0000-4000-8000-00000000000A");
    // about() gives each event an id of its own, even when the entity and the time are the same.
    EXPECT_NE(event.id, HistoryEvent::about("x", HistoryEntityType::title, kEpisodeA, {}, {}, kMarch).id);
    insert(event);
    const std::string row = stored("historyEvent");
    // The id differs on each run, so the search starts at the bar after it and compares the
    // columns that follow.
    EXPECT_NE(row.find("|'importReverted'|'mediaFile'|'00000000-0000-4000-8000-00000000000A'|NULL|"
                       "'{\"path\":\"\\/a\\/b.mkv\",\"size\":12}'|'2026-03-05 18:05:09.250'"),
              std::string::npos)
        << row;
    const auto read = all<HistoryEvent>();
    ASSERT_EQ(read.size(), 1U);
    EXPECT_EQ(read[0], event);
    // An event type is an open set of names: one without a constant of its own survives storage
    // and stays different from the known types.
    EXPECT_EQ(read[0].type, HistoryEventType("importReverted"));
    EXPECT_NE(read[0].type, HistoryEventType::imported);
}

TEST_F(RecordStorage, PackMappingsCustomFormatsAndDelayProfiles) {
    // Leaves userCorrected and confidence unset, which the expected row shows as 0 and NULL.
    const PackFileMapping mapping{.infoHash = kHashA,
                                  .fileIndex = base::FileIndex{3},
                                  .path = "Dark/S01E01.mkv",
                                  .size = 100,
                                  .role = PackFileRole::episode,
                                  .episodeIds = {kEpisodeA, kEpisodeB},
                                  .createdAt = kMarch,
                                  .updatedAt = kMarch};
    insert(mapping);
    EXPECT_EQ(stored("packFileMapping"),
              kHashAText +
                  "|3|'Dark/S01E01.mkv'|100|'episode'|"
                  "'[\"00000000-0000-4000-8000-00000000000A\",\"00000000-0000-4000-8000-00000000000B\"]'|0|NULL|"
                  "'2026-03-05 18:05:09.250'|'2026-03-05 18:05:09.250'\n");
    const auto found = db.writer()->readNow([](SqlConnection& c) {
        // The text is a clause added after the generated SELECT. json_each yields the list's
        // entries as text, and SQLite compares text by case, so the id must be bound in the same
        // upper case in which it was stored.
        return fetchRecords<PackFileMapping>(
            c, "WHERE EXISTS (SELECT 1 FROM json_each(episodeIds) WHERE value = ?) ORDER BY infoHash, fileIndex",
            kEpisodeB.upperText());
    });
    EXPECT_EQ(found, std::vector<PackFileMapping>{mapping});
    const auto joined = db.writer()->readNow([](SqlConnection& c) {
        // Takes a whole statement instead of a clause. The columns are prefixed with m because
        // json_each has a column named path too, and a bare name would be ambiguous in this join.
        return fetchRecordsWithSql<PackFileMapping>(
            c,
            "SELECT " + recordColumnList<PackFileMapping>("m") +
                " FROM packFileMapping m, json_each(m.episodeIds) j WHERE j.value = ? ORDER BY m.infoHash, m.fileIndex",
            kEpisodeA.upperText());
    });
    EXPECT_EQ(joined, std::vector<PackFileMapping>{mapping});
    // Compared in memory only, and never inserted.
    auto withZero = mapping;
    withZero.confidence = 0.0;
    EXPECT_NE(withZero, mapping);  // absent and 0 differ

    const CustomFormat format{.id = kEpisodeA,
                              .name = "x265",
                              .specs = {{.type = "videoCodec", .value = "h265", .negate = true, .required = false}},
                              .createdAt = kMarch,
                              .updatedAt = kMarch};
    insert(format);
    // The keys of a spec are stored in alphabetical order, whatever the order of the struct's
    // fields.
    EXPECT_NE(stored("customFormat").find(R"('[{"negate":true,"required":false,"type":"videoCodec","value":"h265"}]')"),
              std::string::npos);
    EXPECT_EQ(all<CustomFormat>(), std::vector<CustomFormat>{format});

    // These two differ in whether the score limit is 0 or absent, so the fetch below also shows
    // that storage keeps the two apart.
    const DelayProfile zero{
        .id = kEpisodeA, .name = "Same", .bypassIfScoreAtLeast = 0, .createdAt = kMarch, .updatedAt = kMarch};
    const DelayProfile none{.id = kEpisodeB, .name = "Same", .createdAt = kMarch, .updatedAt = kMarch};
    insert(zero);
    insert(none);  // names need not be unique
    EXPECT_EQ(all<DelayProfile>(), (std::vector<DelayProfile>{zero, none}));
}

TEST_F(RecordStorage, ReleasesBlocklistEntriesAndStreamSessions) {
    // An empty JSON object is a value: it is stored as '{}' and not as NULL, which the search for
    // the row fragment checks.
    const Release release{.id = kEpisodeA,
                          .guid = "g",
                          .title = "Dark.S01E01",
                          .size = 5,
                          .isSeasonPack = true,
                          .parsed = base::JSONValue(base::JSONObject{}),
                          .createdAt = kMarch,
                          .updatedAt = kMarch};
    insert(release);
    EXPECT_EQ(all<Release>(), std::vector<Release>{release});
    EXPECT_NE(stored("release").find("|1|NULL|'{}'|"), std::string::npos);

    const BlocklistEntry entry{
        .id = kEpisodeB, .titleId = kTitle, .releaseTitle = "Bad", .reason = "stalled", .createdAt = kMarch};
    insert(entry);
    EXPECT_EQ(all<BlocklistEntry>(), std::vector<BlocklistEntry>{entry});

    // Goes in ahead of the session, which refers to it by info hash. Its removal at the end of the
    // test is what should empty the session table.
    insert(Torrent{
        .infoHash = kHashA, .name = "n", .savePath = "/", .addedAt = kMarch, .createdAt = kMarch, .updatedAt = kMarch});
    const StreamSession session{.id = kEpisodeA,
                                .infoHash = kHashA,
                                .titleId = kTitle,
                                .fileIndex = base::FileIndex{2},
                                .state = StreamSession::State::playing,
                                .startedAt = kMarch,
                                .firstFrameMs = 900,
                                .createdAt = kMarch,
                                .updatedAt = kMarch};
    insert(session);
    // The file index is stored as a plain number, and the fields not set above show as NULL or 0.
    EXPECT_EQ(stored("streamSession"),
              "X'0000000000004000800000000000000A'|" + kHashAText +
                  "|X'E621E1F8C36C495A93FC0C247A3E6E5F'|NULL|2|'playing'|"
                  "'2026-03-05 18:05:09.250'|NULL|900|0|'2026-03-05 18:05:09.250'|'2026-03-05 18:05:09.250'\n");
    EXPECT_EQ(all<StreamSession>(), std::vector<StreamSession>{session});
    // Deleting the torrent takes its stream sessions along.
    db.writer()->writeNow([](SqlConnection& c) { EXPECT_TRUE(deleteRecord<Torrent>(c, kHashA)); });
    // No session was deleted directly, so an empty result shows that the database removed it along
    // with its torrent.
    EXPECT_TRUE(all<StreamSession>().empty());
}

TEST_F(RecordStorage, UpdateSaveAndDelete) {
    HealthIssue issue{.id = kEpisodeA, .code = "c", .message = "m", .createdAt = kMarch, .updatedAt = kMarch};
    // The expected errors are caught inside the lambda, so they do not leave writeNow and the
    // later steps still run on the same connection.
    db.writer()->writeNow([&](SqlConnection& c) {
        EXPECT_THROW(updateRecord(c, issue), DatabaseError);  // no such row yet
        saveRecord(c, issue);                                 // inserts
        issue.message = "changed";
        issue.fixAction = "retryDownload";
        saveRecord(c, issue);  // updates the same row
        // Equality with the changed issue shows that the second save wrote both new values over
        // the first ones.
        EXPECT_EQ(fetchRecord<HealthIssue>(c, kEpisodeA), issue);
        EXPECT_EQ(fetchRecord<HealthIssue>(c, kEpisodeB), std::nullopt);
        EXPECT_THROW(insertRecord(c, issue), DatabaseError);  // the key exists
        // The result tells whether a row was there to delete, so the same call gives true first
        // and false next.
        EXPECT_TRUE(deleteRecord<HealthIssue>(c, kEpisodeA));
        EXPECT_FALSE(deleteRecord<HealthIssue>(c, kEpisodeA));  // a missing row is no error
    });
    EXPECT_TRUE(all<HealthIssue>().empty());
}

TEST_F(RecordStorage, UpdatingLeavesColumnsTheRecordDoesNotCarry) {
    // Fills in the two dates with SQL, because TagLabel has no fields for them.
    exec(
        "INSERT INTO tag (id, label, createdAt, updatedAt) VALUES (x'0000000000004000800000000000000A', 'Anime', "
        "'2026-01-01 00:00:00.000', '2026-01-01 00:00:00.000')");
    // The update must set the label alone. Replacing the whole row would lose the dates that the
    // check below expects unchanged.
    db.writer()->writeNow([](SqlConnection& c) { updateRecord(c, TagLabel{kEpisodeA, "Drama"}); });
    EXPECT_EQ(stored("tag"),
              "X'0000000000004000800000000000000A'|'Drama'|'2026-01-01 00:00:00.000'|"
              "'2026-01-01 00:00:00.000'\n");
}

TEST_F(RecordStorage, UndecodableRowsFailTheWholeFetch) {
    // The row that each case damages. Its key stays kHashA until the last case.
    insert(Torrent{
        .infoHash = kHashA, .name = "n", .savePath = "/", .addedAt = kMarch, .createdAt = kMarch, .updatedAt = kMarch});
    struct Case {
        const char* sql;
        // Table and column as they must appear in the error's technical detail.
        const char* column;
    };
    // The values are wrong in different ways: a name in the wrong case, text that is no date, a
    // BLOB of 2 bytes where an id has 16, a list entry that is no id, text that is no JSON, and
    // text in a number column.
    for (const Case& c : std::initializer_list<Case>{
             {"UPDATE torrent SET state = 'Queued'", "torrent.state"},
             {"UPDATE torrent SET addedAt = 'yesterday'", "torrent.addedAt"},
             {"UPDATE torrent SET grabId = x'0102'", "torrent.grabId"},
             {"UPDATE torrent SET episodeIds = '[\"nope\"]'", "torrent.episodeIds"},
             {"UPDATE torrent SET episodeIds = 'not json'", "torrent.episodeIds"},
             {"UPDATE torrent SET size = 'big'", "torrent.size"},
             // Last: the rows above are found again by this key.
             {"UPDATE torrent SET infoHash = 'not a hash'", "torrent.infoHash"},
         }) {
        // Undoes the previous case, so that the column named in the error can only be the one
        // damaged next. The hash is not restored here.
        exec(
            "UPDATE torrent SET state = 'queued', addedAt = '2026-01-01 00:00:00.000', grabId = NULL, "
            "episodeIds = '[]', size = NULL");
        // A second, readable row: the fetch must still throw and not return this one alone.
        insert(Torrent{.infoHash = kHashB,
                       .name = "n",
                       .savePath = "/",
                       .addedAt = kMarch,
                       .createdAt = kMarch,
                       .updatedAt = kMarch});
        exec(std::string(c.sql) + " WHERE infoHash = " + kHashAText);
        // A try block is used because the checks need the error's kind and detail. Reaching
        // ADD_FAILURE means that nothing was thrown.
        try {
            all<Torrent>();
            ADD_FAILURE() << c.sql;
        } catch (const DatabaseError& error) {
            EXPECT_EQ(error.kind(), DatabaseError::Kind::decoding) << c.sql;
            EXPECT_NE(error.technicalDetail().find(c.column), std::string::npos) << error.technicalDetail();
        }
        // Frees this key, since the next case inserts the same torrent again.
        exec("DELETE FROM torrent WHERE infoHash = '" + kHashB.hex() + "'");
    }
}

// An info hash column reads any written form of a hash as its canonical value, and an optional one
// reads NULL as none; text that names no hash, or a value that is not text, fails the read as any
// other undecodable column does.
TEST_F(RecordStorage, InfoHashColumnsReadAnyWrittenFormOfAHash) {
    insert(BlocklistEntry{
        .id = kEpisodeB, .titleId = kTitle, .releaseTitle = "Bad", .reason = "stalled", .createdAt = kMarch});
    // The entry was inserted without a hash, so this covers the NULL case before any text is
    // written.
    EXPECT_EQ(all<BlocklistEntry>().front().infoHash, std::nullopt);
    const auto canonical = base::InfoHash::from("abcdef0123456789abcdef0123456789abcdef01");
    // Binds the text as it stands. Going through a record would turn it into an InfoHash first,
    // and the odd form would never reach the column.
    const auto setBlocked = [&](const std::string& text) {
        db.writer()->writeNow(
            [&](SqlConnection& c) { c.cached("UPDATE blocklistEntry SET infoHash = ?").bindAll(text).run(); });
    };
    // Empties the table first, so that the fetch sees one mapping, the one with this text.
    const auto setMapped = [&](const std::string& text) {
        exec("DELETE FROM packFileMapping");
        db.writer()->writeNow([&](SqlConnection& c) {
            c.cached(
                 "INSERT INTO packFileMapping (infoHash, fileIndex, path, size, role, episodeIds, userCorrected, "
                 "createdAt, updatedAt) VALUES (?, 0, 'p', 0, 'episode', '[]', 0, '2026-01-01 00:00:00.000', "
                 "'2026-01-01 00:00:00.000')")
                .bindAll(text)
                .run();
        });
    };
    // Upper-case hex, hex with white space around it, and the base32 form: 32 characters of 5 bits
    // carry the same 160 bits as 40 hex digits of 4.
    for (const char* text : {"ABCDEF0123456789ABCDEF0123456789ABCDEF01", " abcdef0123456789abcdef0123456789abcdef01\n",
                             "VPG66AJDIVTYTK6N54ASGRLHRGV433YB"}) {
        setBlocked(text);
        EXPECT_EQ(all<BlocklistEntry>().front().infoHash, canonical) << text;
        setMapped(text);
        const auto rows = all<PackFileMapping>();
        ASSERT_EQ(rows.size(), 1U) << text;
        EXPECT_EQ(rows[0].infoHash, canonical) << text;
    }

    // Runs `read` and expects a decoding error that names `column`. `text` serves only to label a
    // failure.
    const auto expectDecodingError = [](const auto& read, std::string_view column, const std::string& text) {
        try {
            read();
            ADD_FAILURE() << text;
        } catch (const DatabaseError& error) {
            EXPECT_EQ(error.kind(), DatabaseError::Kind::decoding);
            // The message for the user is general, while the column's name appears in the
            // technical detail.
            EXPECT_EQ(error.userMessage(), "Pellora found data in its library database that it can't read.");
            EXPECT_NE(error.technicalDetail().find(column), std::string::npos) << error.technicalDetail();
        }
    };
    // The last text consists of hex digits but is far too short for a hash, so valid characters
    // alone are not enough.
    for (const char* text : {"", "not a hash", "aa"}) {
        setBlocked(text);
        expectDecodingError([&] { all<BlocklistEntry>(); }, "blocklistEntry.infoHash", text);
        setMapped(text);
        expectDecodingError([&] { all<PackFileMapping>(); }, "packFileMapping.infoHash", text);
    }
    // Changes the mapping left by the last pass of the loop. SQLite keeps a BLOB as a BLOB
    // whatever the column's declared type, so the read meets a value that is not text.
    exec("UPDATE packFileMapping SET infoHash = x'0102'");
    expectDecodingError([&] { all<PackFileMapping>(); }, "packFileMapping.infoHash", "a BLOB");
}

TEST_F(RecordStorage, DatesReadFromTheShorterFormsAndNumbers) {
    insert(Torrent{
        .infoHash = kHashA, .name = "n", .savePath = "/", .addedAt = kMarch, .createdAt = kMarch, .updatedAt = kMarch});
    struct Case {
        // A complete SQL literal: with inner quotes it is stored as text, without them it is given
        // as a number.
        const char* stored;
        const char* expected;
    };
    // Missing seconds read as 0 and a missing time as midnight. Numbers count seconds from the
    // start of 1970, so 1.5 becomes 00:00:01.500.
    for (const Case& c : std::initializer_list<Case>{{"'2026-03-05 18:05:09'", "2026-03-05 18:05:09.000"},
                                                     {"'2026-03-05T18:05'", "2026-03-05 18:05:00.000"},
                                                     {"'2026-03-05'", "2026-03-05 00:00:00.000"},
                                                     {"0", "1970-01-01 00:00:00.000"},
                                                     {"1.5", "1970-01-01 00:00:01.500"}}) {
        exec(std::string("UPDATE torrent SET addedAt = ") + c.stored);
        EXPECT_EQ(base::formatStoredDate(all<Torrent>().at(0).addedAt), c.expected) << c.stored;
    }
    // Finer fractions than milliseconds are not stored.
    Torrent fine = all<Torrent>().at(0);
    // 250 ms plus 999 µs is 250.999 ms. It must read back as 250, so the fraction is cut off and
    // not rounded up to 251.
    fine.addedAt = kMarch + std::chrono::microseconds(999);
    db.writer()->writeNow([&](SqlConnection& c) { updateRecord(c, fine); });
    EXPECT_EQ(all<Torrent>().at(0).addedAt, kMarch);
}

TEST_F(RecordStorage, EnumerationsReadOnlyTheirExactNames) {
    EXPECT_EQ(base::fromRawValue<TorrentState>("seeding"), TorrentState::seeding);
    // Matching is by case: the name is `queued`, so this spelling gives no value instead of an
    // error.
    EXPECT_EQ(base::fromRawValue<TorrentState>("Queued"), std::nullopt);
    EXPECT_EQ(base::fromRawValue<StreamSession::State>("paused"), std::nullopt);
    EXPECT_EQ(base::fromRawValue<PackFileRole>("subtitle"), std::nullopt);
    EXPECT_EQ(base::fromRawValue<HistoryEntityType>("streamSession"), HistoryEntityType::streamSession);
    EXPECT_EQ(base::rawValue(HistoryEntityType::mediaFile), "mediaFile");
    EXPECT_EQ(base::fromRawValue<HealthIssue::Severity>("fatal"), std::nullopt);
    // The same word is a valid PackFileRole, but each enumeration accepts only its own names.
    EXPECT_EQ(base::fromRawValue<TitleKind>("episode"), std::nullopt);
    // constexpr makes the compiler prove that the list can be built at compile time. The checks
    // below fix which states come first and last.
    constexpr auto states = base::allCases<TorrentState>();
    EXPECT_EQ(states.front(), TorrentState::queued);
    EXPECT_EQ(states.back(), TorrentState::error);
}

}  // namespace
}  // namespace pellora::core

#include "core/records/db/RecordJson.hpp"

namespace pellora::core {
namespace {

template <class R>
std::string jsonOf(const R& record) {
    // The writer fills this document, so the text is taken only after the record has been written.
    base::JsonDocument document;
    writeRecordJson(document.writer(), record);
    return document.text();
}

template <class R>
R fromJson(std::string_view text) {
    // The temporary document lives until the end of this full expression, so the reader stays
    // usable while the record is built, and the result is returned by value.
    return readRecordJson<R>(base::JsonDocument::parse(text).reader());
}

TEST(RecordJson, AbsentOptionalsAreLeftOut) {
    const HealthIssue issue{.id = kEpisodeA, .code = "c", .message = "m", .createdAt = kMarch, .updatedAt = kMarch};
    const std::string text = jsonOf(issue);
    // Keys are sorted, and dates are milliseconds since the start of 1970 in UTC: kMarch is
    // 1772733909.250 seconds, hence 1772733909250.0. The severity was not set and is written as
    // its default, while absent optionals have no key at all.
    EXPECT_EQ(text, R"({"code":"c","createdAt":1772733909250.0,"id":"00000000-0000-4000-8000-00000000000A",)"
                    R"("message":"m","severity":"info","updatedAt":1772733909250.0})");
    EXPECT_EQ(fromJson<HealthIssue>(text), issue);

    // Nests an array of a number and a string in the payload, so the round trip covers more than
    // flat values.
    const auto event = HistoryEvent{.id = kEpisodeA,
                                    .type = "importReverted",
                                    .entityType = HistoryEntityType::title,
                                    .payload = base::JSONValue::object({{"k", base::JSONValue::array({1, "x"})}}),
                                    .occurredAt = kMarch};
    EXPECT_EQ(jsonOf(event).find("entityId"), std::string::npos);
    EXPECT_EQ(jsonOf(event).find("titleId"), std::string::npos);
    EXPECT_EQ(fromJson<HistoryEvent>(jsonOf(event)), event);

    const RootFolder folder{
        .id = kEpisodeA, .path = "/tv", .mediaKind = TitleKind::series, .createdAt = kMarch, .updatedAt = kMarch};
    // An optional that is present is written under its key by its enumeration name.
    EXPECT_NE(jsonOf(folder).find(R"("mediaKind":"series")"), std::string::npos);
    EXPECT_EQ(fromJson<RootFolder>(jsonOf(folder)), folder);
}

TEST(RecordJson, UnknownValuesAndMissingKeysFail) {
    const std::string good = jsonOf(HealthIssue{.id = kEpisodeA, .code = "c", .message = "m"});
    std::string badSeverity = good;
    // The 6 characters replaced are the word and its two quotes, so the text stays well-formed
    // JSON and only the severity becomes unknown.
    badSeverity.replace(badSeverity.find("\"info\""), 6, "\"fatal\"");
    EXPECT_THROW(fromJson<HealthIssue>(badSeverity), base::JsonError);
    // Well-formed JSON with a valid id is still refused when required keys such as code and
    // message are missing.
    EXPECT_THROW(fromJson<HealthIssue>(R"({"id":"00000000-0000-4000-8000-00000000000A"})"), base::JsonError);
    EXPECT_THROW(fromJson<PackFileMapping>(R"({"infoHash":"a","fileIndex":0,"path":"p","size":0,"role":"subtitle",)"
                                           R"("episodeIds":[],"userCorrected":false,"createdAt":0,"updatedAt":0})"),
                 base::JsonError);
}

}  // namespace
}  // namespace pellora::core
