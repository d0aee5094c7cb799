// The schema's own rules, as the rest of the system relies on them: unique live titles, case-blind
// tag labels, the full-text index kept by triggers, and the deletion chains.
#include <gtest/gtest.h>

#include "core/records/AppDatabase.hpp"
#include "core/records/db/DatabaseError.hpp"

namespace pellora::core {
namespace {

class SchemaRules : public ::testing::Test {
protected:
    void exec(const std::string& sql) {
        db.writer()->writeNow([&](SqlConnection& c) { c.execute(sql); });
    }
    bool accepted(const std::string& sql) {
        try {
            exec(sql);
            return true;
        } catch (const DatabaseError& error) {
            EXPECT_TRUE(error.isConstraintViolation()) << error.technicalDetail();
            return false;
        }
    }
    std::int64_t count(const std::string& sql) {
        return db.writer()->readNow([&](SqlConnection& c) {
            auto s = c.prepare(sql);
            s.step();
            return s.columnInt64(0);
        });
    }
    static std::string title(const char* id, const char* kind, const char* tmdb, const char* overview = "NULL") {
        return std::string(
                   "INSERT INTO title (id, kind, tmdbId, title, sortTitle, overview, addedAt, createdAt, "
                   "updatedAt) VALUES (x'") +
               id + "', '" + kind + "', " + tmdb + ", 'Amélie', 'amelie', " + overview +
               ", '2026-01-01 00:00:00.000', '2026-01-01 00:00:00.000', '2026-01-01 00:00:00.000')";
    }

    AppDatabase db = AppDatabase::inMemory();
};

TEST_F(SchemaRules, OneLiveTitlePerKindAndExternalId) {
    EXPECT_TRUE(accepted(title("01", "movie", "603")));
    EXPECT_FALSE(accepted(title("02", "movie", "603")));
    EXPECT_TRUE(accepted(title("03", "series", "603")));
    EXPECT_TRUE(accepted(title("04", "movie", "NULL")));
    EXPECT_TRUE(accepted(title("05", "movie", "NULL")));
    exec("UPDATE title SET deletedAt = '2026-02-01 00:00:00.000' WHERE id = x'01'");
    EXPECT_TRUE(accepted(title("06", "movie", "603")));  // the soft-deleted copy does not block
    EXPECT_FALSE(accepted("UPDATE title SET deletedAt = NULL WHERE id = x'01'"));
}

TEST_F(SchemaRules, TagLabelsAreUniqueRegardlessOfAsciiCase) {
    auto tag = [](const char* id, const char* label) {
        return std::string("INSERT INTO tag (id, label, createdAt, updatedAt) VALUES (x'") + id + "', '" + label +
               "', '', '')";
    };
    EXPECT_TRUE(accepted(tag("01", "Anime")));
    EXPECT_FALSE(accepted(tag("02", "anime")));
    EXPECT_TRUE(accepted(tag("03", "Ärger")));
    EXPECT_TRUE(accepted(tag("04", "ärger")));  // NOCASE folds ASCII letters only
}

TEST_F(SchemaRules, TriggersKeepTheSearchIndex) {
    exec(title("01", "movie", "1"));
    exec(title("02", "series", "2", "'Paris'"));
    EXPECT_EQ(count("SELECT count(*) FROM titleSearch WHERE titleSearch MATCH 'amelie' AND overview = ''"), 1);
    EXPECT_EQ(count("SELECT count(*) FROM titleSearch WHERE titleSearch MATCH 'ame*' AND titleId = x'01'"), 1);
    // A rewritten index row gets a new rowid.
    const auto rowid = [&] { return count("SELECT rowid FROM titleSearch WHERE titleId = x'01'"); };
    const std::int64_t before = rowid();
    const std::string first = " WHERE id = x'01'";
    exec("UPDATE title SET monitored = 0, deletedAt = '2026-02-01 00:00:00.000'" + first);  // no indexed text
    EXPECT_EQ(rowid(), before);
    exec("UPDATE title SET title = title, overview = overview" + first);  // assigned but unchanged
    EXPECT_EQ(rowid(), before);
    exec("UPDATE title SET overview = ''" + first);  // NULL to empty counts as a change
    EXPECT_NE(rowid(), before);
    exec("UPDATE title SET title = 'Heat'" + first);
    EXPECT_EQ(count("SELECT count(*) FROM titleSearch WHERE titleSearch MATCH 'heat'"), 1);
    EXPECT_EQ(count("SELECT count(*) FROM titleSearch"), 2);
    exec("DELETE FROM title" + first);
    EXPECT_EQ(count("SELECT count(*) FROM titleSearch WHERE titleId = x'01'"), 0);
    EXPECT_EQ(count("SELECT count(*) FROM titleSearch"), 1);
}

TEST_F(SchemaRules, PurgingASeriesFollowsTheDeletionChains) {
    exec(title("01", "series", "1") + ";" + R"(
        INSERT INTO season (id, titleId, seasonNumber, createdAt, updatedAt) VALUES (x'10', x'01', 1, '', '');
        INSERT INTO episode (id, titleId, seasonId, seasonNumber, episodeNumber, createdAt, updatedAt)
            VALUES (x'20', x'01', x'10', 1, 1, '', ''), (x'21', x'01', x'10', 1, 2, '', '');
        INSERT INTO mediaFile (id, titleId, path, importedAt, createdAt, updatedAt) VALUES (x'30', x'01', '/a', '', '', '');
        INSERT INTO mediaFileEpisode (mediaFileId, episodeId) VALUES (x'30', x'20'), (x'30', x'21');
        INSERT INTO subtitleTrack (id, titleId, episodeId, language, format, origin, createdAt, updatedAt)
            VALUES (x'40', x'01', x'21', 'en', 'srt', 'external', '', '');
        INSERT INTO watchState (id, titleId, updatedAt) VALUES (x'21', x'01', '');
        INSERT INTO torrent (infoHash, name, state, savePath, titleId, addedAt, createdAt, updatedAt)
            VALUES ('aa', 'n', 'seeding', '/', x'01', '', '', '');
        INSERT INTO torrentPayload (infoHash, kind, data, updatedAt) VALUES ('aa', 'magnet', x'00', '');
        INSERT INTO streamSession (id, infoHash, titleId, episodeId, fileIndex, state, startedAt, createdAt, updatedAt)
            VALUES (x'50', 'aa', x'01', x'21', 0, 'ended', '', '', '');
        INSERT INTO historyEvent (id, type, entityType, titleId, occurredAt) VALUES (x'60', 'imported', 'title', x'01', '');
        INSERT INTO packFileMapping (infoHash, fileIndex, path, createdAt, updatedAt) VALUES ('aa', 0, 'x', '', '');
    )");
    // One episode alone: its file links and subtitle tracks go, its watch state and stream sessions stay.
    exec("DELETE FROM episode WHERE id = x'21'");
    EXPECT_EQ(count("SELECT count(*) FROM mediaFileEpisode"), 1);
    EXPECT_EQ(count("SELECT count(*) FROM subtitleTrack"), 0);
    EXPECT_EQ(count("SELECT count(*) FROM watchState"), 1);
    EXPECT_EQ(count("SELECT count(*) FROM streamSession WHERE episodeId IS NULL"), 1);

    exec("DELETE FROM title WHERE id = x'01'");
    for (const char* table : {"season", "episode", "mediaFile", "mediaFileEpisode", "watchState", "streamSession"}) {
        EXPECT_EQ(count(std::string("SELECT count(*) FROM ") + table), 0) << table;
    }
    EXPECT_EQ(count("SELECT count(*) FROM torrent WHERE titleId IS NULL"), 1);
    EXPECT_EQ(count("SELECT count(*) FROM historyEvent WHERE titleId IS NULL"), 1);

    exec("DELETE FROM torrent WHERE infoHash = 'aa'");
    EXPECT_EQ(count("SELECT count(*) FROM torrentPayload"), 0);
    EXPECT_EQ(count("SELECT count(*) FROM packFileMapping"), 1);  // corrections outlive the torrent
}

TEST_F(SchemaRules, ForeignKeysAreImmediate) {
    EXPECT_FALSE(
        accepted("INSERT INTO streamSession (id, infoHash, titleId, fileIndex, state, startedAt, createdAt, "
                 "updatedAt) VALUES (x'50', 'nope', x'01', 0, 'ended', '', '', '')"));
    EXPECT_FALSE(
        accepted("INSERT INTO grab (id, titleId, releaseTitle, origin, outcome, createdAt, updatedAt) "
                 "VALUES (x'01', x'99', 'r', 'rss', 'grabbed', '', '')"));
}

TEST_F(SchemaRules, OpenIssuesOrderBySeverityText) {
    exec(R"(INSERT INTO healthIssue (id, code, severity, message, createdAt, updatedAt) VALUES
            (x'01', 'a', 'error', 'm', '', ''), (x'02', 'b', 'warning', 'm', '', ''), (x'03', 'c', 'info', 'm', '', ''))");
    const std::string order = db.writer()->readNow([](SqlConnection& c) {
        std::string out;
        auto s = c.prepare("SELECT severity FROM healthIssue WHERE resolvedAt IS NULL ORDER BY severity DESC");
        while (s.step()) {
            out += std::string(s.columnText(0)) + " ";
        }
        return out;
    });
    EXPECT_EQ(order, "warning info error ");
}

}  // namespace
}  // namespace pellora::core
