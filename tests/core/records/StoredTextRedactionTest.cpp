// Free texts that may quote an address with its key are redacted on their way into the database.

#include <gtest/gtest.h>

#include "core/library/SqlLibraryRepository.hpp"
#include "core/records/SqlBlocklistRepository.hpp"
#include "core/records/SqlGrabRepository.hpp"
#include "core/records/SqlHealthIssueRepository.hpp"
#include "core/records/SqlHistoryRepository.hpp"
#include "core/records/SqlTorrentRepository.hpp"
#include "support/LibraryTestSupport.hpp"

namespace pellora::core {
namespace {

using test::runToEnd;

// Holds two secrets, the user info before the host and the apikey value. The id parameter after
// the key shows where redaction has to stop.
constexpr const char* kLeaky = "GET https://alice:pw@x.test/dl?apikey=K1&id=5 failed";
// The user name and password collapse into one marker, and the key's value into another; the host,
// the parameter names and id=5 survive, so the message stays useful.
constexpr const char* kClean = "GET https://REDACTED@x.test/dl?apikey=REDACTED&id=5 failed";

// The database is declared before the title because the title's initialiser writes to it.
struct StoredTextRedactionTest : ::testing::Test {
    AppDatabase database = AppDatabase::inMemory();
    test::TestClock clock;
    base::Date t0 = test::day(2025, 5, 1, 9);
    base::Uuid title = [this] {
        SqlLibraryRepository library(database);
        return runToEnd(library.add(test::makeTitle(TitleKind::movie, "Quiet Harbor"), {})).id;
    }();
};

TEST_F(StoredTextRedactionTest, DecisionLogsReasonsAndPayloads) {
    SqlGrabRepository grabs(database, clock.function());
    // Puts the leaky text at two depths, as an object member and as an array element. The
    // neighbouring "fine" and the number 3 must come back unchanged, so redaction has to walk the
    // JSON without altering other values.
    const Grab grab{.id = base::Uuid::random(),
                    .titleId = title,
                    .releaseTitle = "Quiet.Harbor.2024",
                    .reason = base::JSONValue::object(
                        {{"failureDetail", kLeaky}, {"reasons", base::JSONValue::array({"fine", kLeaky, 3})}}),
                    .createdAt = t0,
                    .updatedAt = t0};
    runToEnd(grabs.save(grab));
    // Reads the grab back by id, so the check covers what was stored and not the object passed in.
    EXPECT_EQ(
        runToEnd(grabs.grab(grab.id))->reason,
        base::JSONValue::object({{"failureDetail", kClean}, {"reasons", base::JSONValue::array({"fine", kClean, 3})}}));

    SqlBlocklistRepository blocklist(database);
    // Here the reason is a plain string, not JSON.
    runToEnd(blocklist.add({.id = base::Uuid::random(),
                            .titleId = title,
                            .releaseTitle = "Quiet.Harbor.CAM",
                            .reason = kLeaky,
                            .createdAt = t0}));
    EXPECT_EQ(runToEnd(blocklist.entries(title)).at(0).reason, kClean);

    SqlHistoryRepository history(database);
    // History takes a JSON payload again, through a repository of its own that must redact too.
    runToEnd(history.append({.id = base::Uuid::random(),
                             .type = HistoryEventType::grabbed,
                             .titleId = title,
                             .payload = base::JSONValue::object({{"error", kLeaky}}),
                             .occurredAt = t0}));
    EXPECT_EQ(runToEnd(history.events(title, 10)).at(0).payload, base::JSONValue::object({{"error", kClean}}));
}

TEST_F(StoredTextRedactionTest, HealthMessagesAndTorrentErrors) {
    SqlHealthIssueRepository health(database, clock.function());
    // The issue returned by report must already be redacted, as callers may show it without
    // reading it back; the next check covers the stored row.
    EXPECT_EQ(
        runToEnd(health.report("downloadFailed", HealthIssue::Severity::error, kLeaky, std::nullopt, std::nullopt))
            .message,
        kClean);
    EXPECT_EQ(runToEnd(health.active()).at(0).message, kClean);

    SqlTorrentRepository torrents(database, clock.function());
    const auto hash = base::InfoHash::from("0123456789abcdef0123456789abcdef01234567");
    Torrent torrent{.infoHash = hash,
                    .name = "Quiet.Harbor",
                    .savePath = "/tmp/d",
                    .titleId = title,
                    .lastError = kLeaky,
                    .addedAt = t0,
                    .createdAt = t0,
                    .updatedAt = t0};
    // The whole-row write is one way for an error text to get in.
    runToEnd(torrents.upsert(torrent));
    EXPECT_EQ(runToEnd(torrents.torrent(hash))->lastError, kClean);
    // The progress report is a second way in, with its own error argument, so it needs redacting
    // as well. Only the value P9 is replaced; the address and the parameter name passkey remain.
    runToEnd(torrents.updateProgress(hash, 0.5, TorrentState::error, "tracker https://t.test/announce?passkey=P9"));
    EXPECT_EQ(runToEnd(torrents.torrent(hash))->lastError, "tracker https://t.test/announce?passkey=REDACTED");
}

}  // namespace
}  // namespace pellora::core
