#include <chrono>

#include <gtest/gtest.h>

#include "core/library/SqlLibraryRepository.hpp"
#include "core/records/SqlHealthIssueRepository.hpp"
#include "core/records/SqlHistoryRepository.hpp"
#include "core/records/db/DatabaseError.hpp"
#include "core/records/db/Record.hpp"
#include "support/LibraryTestSupport.hpp"

namespace pellora::core {
namespace {

using std::chrono::minutes;
using test::runToEnd;
using Severity = HealthIssue::Severity;

struct HealthIssueRepositoryTest : ::testing::Test {
    AppDatabase database = AppDatabase::inMemory();
    test::TestClock clock;
    SqlHealthIssueRepository repository{database, clock.function()};
    const std::string hash = "0123456789abcdef0123456789abcdef01234567";

    std::vector<HealthIssue> allRows() {
        return runToEnd(database.writer()->read([](SqlConnection& c) { return fetchRecords<HealthIssue>(c); }));
    }
};

TEST_F(HealthIssueRepositoryTest, ReportUpdatesTheOpenIssueOfItsKey) {
    const auto first = runToEnd(repository.report("downloadFailed", Severity::warning, "one", "retryDownload", hash));
    clock.advance(minutes(1));
    const auto second = runToEnd(repository.report("downloadFailed", Severity::error, "two", std::nullopt, hash));
    EXPECT_EQ(second.id, first.id);
    EXPECT_EQ(second.createdAt, first.createdAt);
    EXPECT_GT(second.updatedAt, first.updatedAt);
    EXPECT_EQ(second.severity, Severity::error);
    EXPECT_EQ(second.message, "two");
    EXPECT_EQ(second.fixAction, std::nullopt) << "an absent fix action clears the stored one";
    EXPECT_EQ(allRows(), (std::vector<HealthIssue>{second}));
}

TEST_F(HealthIssueRepositoryTest, AbsentEntityIsItsOwnKeyAndResolvedIssuesStayClosed) {
    const auto withEntity = runToEnd(repository.report("missingRootFolder", Severity::error, "a", std::nullopt, "X"));
    const auto without =
        runToEnd(repository.report("missingRootFolder", Severity::error, "b", std::nullopt, std::nullopt));
    EXPECT_NE(withEntity.id, without.id);
    runToEnd(repository.resolve("missingRootFolder", std::nullopt));
    auto open = runToEnd(repository.active());
    ASSERT_EQ(open.size(), 1u);
    EXPECT_EQ(open[0].id, withEntity.id);

    const auto again =
        runToEnd(repository.report("missingRootFolder", Severity::error, "c", std::nullopt, std::nullopt));
    EXPECT_NE(again.id, without.id);
    EXPECT_EQ(allRows().size(), 3u);
    runToEnd(repository.resolve("nothingOpen", "Y"));  // no error
}

TEST_F(HealthIssueRepositoryTest, ResolveClosesDirectDuplicates) {
    const auto reported = runToEnd(repository.report("suspiciousImport", Severity::error, "a", std::nullopt, "k"));
    auto duplicate = reported;
    duplicate.id = base::Uuid::random();
    runToEnd(database.writer()->write([duplicate](SqlConnection& c) { insertRecord(c, duplicate); }));
    clock.advance(minutes(1));
    runToEnd(repository.resolve("suspiciousImport", "k"));
    EXPECT_TRUE(runToEnd(repository.active()).empty());
    for (const auto& row : allRows()) EXPECT_EQ(row.resolvedAt, *clock.current);
}

TEST_F(HealthIssueRepositoryTest, ActiveOrdersBySeverityTextThenNewest) {
    runToEnd(repository.report("e", Severity::error, "m", std::nullopt, std::nullopt));
    clock.advance(minutes(1));
    runToEnd(repository.report("i", Severity::info, "m", std::nullopt, std::nullopt));
    clock.advance(minutes(1));
    runToEnd(repository.report("w1", Severity::warning, "m", std::nullopt, std::nullopt));
    clock.advance(minutes(1));
    runToEnd(repository.report("w2", Severity::warning, "m", std::nullopt, std::nullopt));
    std::vector<std::string> codes;
    for (const auto& issue : runToEnd(repository.active())) codes.push_back(issue.code);
    EXPECT_EQ(codes, (std::vector<std::string>{"w2", "w1", "i", "e"}));
}

struct HistoryRepositoryTest : ::testing::Test {
    AppDatabase database = AppDatabase::inMemory();
    SqlHistoryRepository history{database};
    base::Date t0 = test::day(2025, 4, 1, 9);
    base::Uuid title = [this] {
        SqlLibraryRepository library(database);
        return runToEnd(library.add(test::makeTitle(TitleKind::movie, "Quiet Harbor"), {})).id;
    }();

    HistoryEvent event(HistoryEventType type, HistoryEntityType entityType, std::optional<std::string> entityId,
                       std::optional<base::Uuid> titleId, int minute) {
        return HistoryEvent{.id = base::Uuid::random(),
                            .type = std::move(type),
                            .entityType = entityType,
                            .entityId = std::move(entityId),
                            .titleId = titleId,
                            .occurredAt = t0 + minutes(minute)};
    }
};

TEST_F(HistoryRepositoryTest, ReadsNewestFirstByKindEntityAndTitle) {
    const base::Uuid grab = base::Uuid::random();
    const auto a = event(HistoryEventType::grabbed, HistoryEntityType::grab, grab.upperText(), title, 1);
    const auto b = event(HistoryEventType::blocklisted, HistoryEntityType::grab, grab.lowerText(), title, 2);
    const auto c = event(HistoryEventType::grabbed, HistoryEntityType::release, grab.upperText(), std::nullopt, 3);
    const auto d = event("custom", HistoryEntityType::title, title.upperText(), title, 4);
    for (const auto& e : {a, b, c, d}) runToEnd(history.append(e));

    EXPECT_EQ(runToEnd(history.recent(std::nullopt, 2)), (std::vector<HistoryEvent>{d, c}));
    EXPECT_EQ(runToEnd(history.recent(std::nullopt, -1)).size(), 4u);
    EXPECT_EQ(runToEnd(history.recent(HistoryEventType::grabbed, 10)), (std::vector<HistoryEvent>{c, a}));
    EXPECT_EQ(runToEnd(history.recent(HistoryEventType("custom"), 10)), (std::vector<HistoryEvent>{d}));
    EXPECT_EQ(runToEnd(history.events(HistoryEntityType::grab, grab, 10)), (std::vector<HistoryEvent>{a}));
    EXPECT_EQ(runToEnd(history.events(title, 10)), (std::vector<HistoryEvent>{d, b, a}));
    EXPECT_THROW(runToEnd(history.append(a)), DatabaseError);
}

}  // namespace
}  // namespace pellora::core
