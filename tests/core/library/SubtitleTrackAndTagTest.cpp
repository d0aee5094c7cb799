/*
 * Checks how subtitle tracks, tags, media files and watch states look as JSON, and how the first
 * two behave as database rows. The JSON side writes a record to text and reads it back through
 * coded and decoded. The database side starts from a stored title and file, then relies on
 * constraints: duplicates are refused, and deleting a parent removes the rows that depend on it.
 * Raw SQL is used where a test needs a value that the record types could not produce.
 */
#include <gtest/gtest.h>

#include "core/library/MediaFile.hpp"
#include "core/library/SubtitleTrack.hpp"
#include "core/library/Tag.hpp"
#include "core/library/WatchState.hpp"
#include "core/records/AppDatabase.hpp"
#include "core/records/db/DatabaseError.hpp"
#include "core/records/db/RecordJson.hpp"
#include "support/LibraryTestSupport.hpp"

namespace pellora::core {
namespace {

using test::day;

template <class R>
std::string coded(const R& record) {
    // Uses the same record writer as decoded uses the reader, so a round trip covers both
    // directions.
    base::JsonDocument document;
    writeRecordJson(document.writer(), record);
    return document.text();
}

template <class R>
R decoded(const std::string& text) {
    return readRecordJson<R>(base::JsonDocument::parse(text).reader());
}

class SubtitlesAndTags : public ::testing::Test {
protected:
    AppDatabase db = AppDatabase::inMemory();
    Title title = test::makeTitle(TitleKind::movie, "Tagged");
    // Reads title.id, so title must stay declared above it.
    MediaFile file{.id = base::Uuid::random(),
                   .titleId = title.id,
                   .path = "/lib/tagged.mkv",
                   .size = 1,
                   .importedAt = day(2025, 1, 1),
                   .createdAt = day(2025, 1, 1),
                   .updatedAt = day(2025, 1, 1)};

    void SetUp() override {
        // The title goes in first because the file refers to it by id.
        db.writer()->writeNow([&](SqlConnection& c) {
            insertRecord(c, title);
            insertRecord(c, file);
        });
    }
    template <class R>
    std::size_t rows() {
        // Loads whole records instead of counting in SQL, so a row that cannot be read makes this
        // throw. The origin checks below depend on that.
        return db.writer()->readNow([](SqlConnection& c) { return fetchRecords<R>(c).size(); });
    }
};

TEST_F(SubtitlesAndTags, SubtitleTrackFormsAndCascade) {
    EXPECT_EQ(base::fromRawValue<SubtitleTrack::Origin>("downloaded"), SubtitleTrack::Origin::downloaded);
    // Raw values match by exact case.
    EXPECT_FALSE(base::fromRawValue<SubtitleTrack::Origin>("Embedded"));

    // Leaves five optional fields unset. The nine members set here are all that reach the JSON;
    // full adds the other five, which gives 14.
    const SubtitleTrack bare{.id = base::Uuid::random(),
                             .titleId = title.id,
                             .language = "en",
                             .format = "srt",
                             .origin = SubtitleTrack::Origin::external,
                             .isForced = false,
                             .isHearingImpaired = true,
                             .createdAt = day(2025, 1, 1),
                             .updatedAt = day(2025, 1, 2)};
    const std::string text = coded(bare);
    EXPECT_EQ(base::JsonDocument::parse(text).reader().memberNames().size(), 9U);
    EXPECT_EQ(decoded<SubtitleTrack>(text), bare);
    EXPECT_NE(text.find(R"("origin":"external")"), std::string::npos) << text;

    SubtitleTrack full = bare;
    full.id = base::Uuid::random();
    full.mediaFileId = file.id;
    full.provider = "provider";
    full.path = "/lib/tagged.en.srt";
    full.embeddedIndex = 2;
    full.score = 90;
    EXPECT_EQ(base::JsonDocument::parse(coded(full)).reader().memberNames().size(), 14U);
    db.writer()->writeNow([&](SqlConnection& c) {
        insertRecord(c, bare);
        insertRecord(c, full);
    });
    // The expected order needs the absent score of bare to sort ahead of 90.
    EXPECT_EQ(db.writer()->readNow([](SqlConnection& c) { return fetchRecords<SubtitleTrack>(c, "ORDER BY score"); }),
              (std::vector{bare, full}));

    // Plain SQL gets past the enum and stores a spelling that has no matching case. The WHERE
    // clause picks bare, the only row without a score.
    db.writer()->writeNow(
        [&](SqlConnection& c) { c.execute("UPDATE subtitleTrack SET origin = 'Embedded' WHERE score IS NULL"); });
    EXPECT_THROW(rows<SubtitleTrack>(), DatabaseError);
    // Removing the file also removes full, which points at it. The row left is bare, whose bad
    // origin still makes reading throw, and that proves it survived.
    db.writer()->writeNow([&](SqlConnection& c) { deleteRecord<MediaFile>(c, file.id); });
    EXPECT_THROW(rows<SubtitleTrack>(), DatabaseError);  // the track without a file stays
    // With a valid spelling restored, the remaining row can be read and counted.
    db.writer()->writeNow([&](SqlConnection& c) { c.execute("UPDATE subtitleTrack SET origin = 'embedded'"); });
    EXPECT_EQ(rows<SubtitleTrack>(), 1U);
}

TEST_F(SubtitlesAndTags, TagLabelsClashWithoutRegardToAsciiCase) {
    const Tag anime{
        .id = base::Uuid::random(), .label = "anime", .createdAt = day(2025, 1, 1), .updatedAt = day(2025, 1, 1)};
    Tag shouting = anime;
    shouting.id = base::Uuid::random();
    shouting.label = "Anime";
    EXPECT_NE(anime, shouting);
    Tag umlaut = anime;
    umlaut.id = base::Uuid::random();
    umlaut.label = "ÄRGER";
    // The two labels differ only in the case of a non-ASCII letter, so both can be stored, while
    // "anime" and "Anime" clash.
    Tag lowerUmlaut = umlaut;
    lowerUmlaut.id = base::Uuid::random();
    lowerUmlaut.label = "äRGER";
    db.writer()->writeNow([&](SqlConnection& c) {
        insertRecord(c, anime);
        insertRecord(c, umlaut);
        insertRecord(c, lowerUmlaut);
        insertRecord(c, TitleTag{title.id, anime.id});
    });
    // The id is new, so the label alone causes the refusal.
    EXPECT_THROW(db.writer()->writeNow([&](SqlConnection& c) { insertRecord(c, shouting); }), DatabaseError);
    // The same title and tag may be paired only once.
    EXPECT_THROW(db.writer()->writeNow([&](SqlConnection& c) {
        insertRecord(c, TitleTag{title.id, anime.id});
    }),
                 DatabaseError);
    EXPECT_EQ(decoded<Tag>(coded(anime)), anime);
    // A pairing without its tag id is refused instead of being read with a blank one.
    EXPECT_THROW(decoded<TitleTag>(R"({"titleId":")" + title.id.upperText() + R"("})"), base::JsonError);

    db.writer()->writeNow([&](SqlConnection& c) { deleteRecord<Tag>(c, anime.id); });
    // Deleting the tag removed its pairing too; the two umlaut tags are untouched.
    EXPECT_EQ(rows<TitleTag>(), 0U);
    EXPECT_EQ(rows<Tag>(), 2U);
}

TEST(LibraryCodedForms, MediaFileAndWatchStateLeaveAbsentMembersOut) {
    const WatchState state{.id = base::Uuid::random(),
                           .titleId = base::Uuid::random(),
                           .positionSeconds = 3,
                           .watched = false,
                           .updatedAt = day(2025, 1, 1)};
    const std::string text = coded(state);
    // An absent duration is left out altogether, not written as null.
    EXPECT_EQ(text.find("durationSeconds"), std::string::npos) << text;
    EXPECT_EQ(decoded<WatchState>(text), state);

    MediaFile file{.id = base::Uuid::random(),
                   .titleId = base::Uuid::random(),
                   .path = "/lib/a.mkv",
                   .size = 9,
                   .importedAt = day(2025, 1, 1),
                   .createdAt = day(2025, 1, 1),
                   .updatedAt = day(2025, 1, 1)};
    // Empty lists inside the media info must come back as empty lists for the records to compare
    // equal.
    file.mediaInfo = MediaInfo{.container = "mkv", .audioTracks = {}, .subtitleLanguages = {}};
    EXPECT_EQ(decoded<MediaFile>(coded(file)), file);
}

}  // namespace
}  // namespace pellora::core
