/*
 * Checks the plain value types of the indexer search with no client, transport or clock involved:
 * starting values, the adjustment made when a configuration is built through `make`, the counting
 * of outcomes in a result, and equality. The cases are independent of each other and share just a
 * constant id and a small outcome builder.
 */
#include <gtest/gtest.h>

#include "core/search/CoordinatedSearchResult.hpp"
#include "core/search/IndexerCoordinatorConfiguration.hpp"
#include "core/search/IndexerEvent.hpp"
#include "core/search/IndexerHealth.hpp"

namespace pellora::core {
namespace {

const base::Uuid kIndexer = *base::Uuid::parse("8E1B0A60-46D2-4E0C-9E43-3D1C2B3A4F50");

// Fixes the id, the name and the trailing fields, so two outcomes built here can differ only in
// status or latency.
IndexerSearchOutcome outcome(IndexerSearchOutcome::Status status, double latency = 1) {
    return IndexerSearchOutcome{kIndexer, "Jackett", std::move(status), latency, 0, false};
}

TEST(IndexerSearchValues, FreshHealthAndConfigurationDefaults) {
    const IndexerHealth health;
    EXPECT_EQ(health.consecutiveFailures, 0);
    EXPECT_EQ(health.totalQueries, 0);
    EXPECT_EQ(health.totalFailures, 0);
    // One set member would turn the whole expression true, so this passes only when all five
    // convert to false.
    EXPECT_FALSE(health.lastError || health.lastSuccess || health.lastFailure || health.lastLatency ||
                 health.averageLatency);
    EXPECT_FALSE(health.isAutoDisabled);

    const IndexerCoordinatorConfiguration defaults;
    EXPECT_EQ(defaults.perIndexerTimeout, 15);
    EXPECT_EQ(defaults.failureThreshold, 5);
}

TEST(IndexerSearchValues, ConfigurationRaisesTheThresholdToOne) {
    // Pairs of given and stored threshold: 0 and -3 are raised to 1, while 1 and 7 pass through
    // unchanged.
    const std::vector<std::pair<std::int64_t, std::int64_t>> thresholds{{0, 1}, {-3, 1}, {1, 1}, {7, 7}};
    for (const auto& [given, stored] : thresholds) {
        EXPECT_EQ(IndexerCoordinatorConfiguration::make({.perIndexerTimeout = 15, .failureThreshold = given})
                      .failureThreshold,
                  stored)
            << given;
    }
    // The timeout gets no such lower bound: 0 stays 0, and 2.5 keeps its fraction.
    EXPECT_EQ(IndexerCoordinatorConfiguration::make({.perIndexerTimeout = 0, .failureThreshold = 5}).perIndexerTimeout,
              0);
    EXPECT_EQ(
        IndexerCoordinatorConfiguration::make({.perIndexerTimeout = 2.5, .failureThreshold = 5}).perIndexerTimeout,
        2.5);
}

TEST(IndexerSearchValues, ResultCountsSuccessesAndFailures) {
    EXPECT_EQ(CoordinatedSearchResult{}.succeededCount(), 0);
    EXPECT_EQ(CoordinatedSearchResult{}.failedCount(), 0);

    // The first outcome is a success carrying 0, which still has to count as a success, giving 2
    // against 1.
    const CoordinatedSearchResult result{{},
                                         {outcome(IndexerSearchOutcome::Status::success(0)),
                                          outcome(IndexerSearchOutcome::Status::failure(IndexerError::timeout())),
                                          outcome(IndexerSearchOutcome::Status::success(12))},
                                         0};
    EXPECT_EQ(result.succeededCount(), 2);
    EXPECT_EQ(result.failedCount(), 1);
}

TEST(IndexerSearchValues, EqualityIsMemberwise) {
    // Both statuses are equal, so the inequality rests on the latency alone, 1.0 against 1.5.
    EXPECT_NE(outcome(IndexerSearchOutcome::Status::success(1), 1.0),
              outcome(IndexerSearchOutcome::Status::success(1), 1.5));
    EXPECT_NE(IndexerSearchOutcome::Status::success(0), IndexerSearchOutcome::Status::failure(IndexerError::timeout()));
    EXPECT_EQ(IndexerSearchOutcome::Status::failure(IndexerError::serverError(503)),
              IndexerSearchOutcome::Status::failure(IndexerError::serverError(503)));
    // Same indexer, name and error; the failure count, 5 against 6, is enough to tell the events
    // apart.
    EXPECT_NE(IndexerEvent::autoDisabled(kIndexer, "A", 5, IndexerError::timeout()),
              IndexerEvent::autoDisabled(kIndexer, "A", 6, IndexerError::timeout()));
    EXPECT_NE(IndexerEvent::reenabled(kIndexer, "A"), IndexerEvent::reenabled(kIndexer, "B"));
    // Setting a single member on otherwise fresh health must already break equality.
    IndexerHealth failed;
    failed.lastError = IndexerError::network("reset");
    EXPECT_NE(failed, IndexerHealth{});
}

}  // namespace
}  // namespace pellora::core
