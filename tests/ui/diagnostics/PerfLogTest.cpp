/*
 * Checks the performance log and the watchdog that feeds it, by catching each written line in a
 * vector. The log's switch, sink and stall counters are static, so a fixture sets them before each
 * test and puts them back afterwards. Coroutines are run by draining the main context, and the
 * watchdog reads a clock the test moves by hand, so nothing waits for real time.
 */
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>

#include <gtest/gtest.h>

#include "ui/MainExecutor.hpp"
#include "ui/diagnostics/MainThreadWatchdog.hpp"
#include "ui/diagnostics/PerfLog.hpp"

using namespace pellora::ui;

namespace {

// The sink holds a pointer to this fixture, so the destructor takes it out while `lines` still
// exists. Clearing `lines` last in the constructor keeps anything written during set-up out of the
// test.
struct PerfFixture : ::testing::Test {
    std::vector<std::string> lines;
    PerfFixture() {
        PerfLog::setEnabledForTesting(true);
        PerfLog::setSinkForTesting([this](std::string_view line) { lines.emplace_back(line); });
        PerfLog::resetStalls();
        lines.clear();
    }
    ~PerfFixture() override {
        PerfLog::setSinkForTesting({});
        PerfLog::setEnabledForTesting(std::nullopt);
    }
};

}  // namespace

TEST_F(PerfFixture, EntriesAreOneLineEach) {
    // Durations go in as seconds and come out as milliseconds: 0.25 becomes 250.00ms. An empty
    // label still gives a line, ending in the space after "perf".
    PerfLog::record("HomeScreen.load", 0.25);
    PerfLog::mark("");
    PerfLog::dumpStalls();
    EXPECT_EQ(lines, (std::vector<std::string>{"perf HomeScreen.load 250.00ms", "perf ",
                                               "perf SUMMARY stalls=0 worst=0.0ms total=0.0ms"}));
}

TEST_F(PerfFixture, DisabledWritesNothingButResetStillZeroes) {
    // Noted while the log is still on, so that the reset has something to clear. Noting a stall
    // counts it but writes no line.
    PerfLog::noteStall(0.5);
    PerfLog::setEnabledForTesting(false);
    PerfLog::record("x", 1);
    PerfLog::mark("x");
    PerfLog::resetStalls();
    EXPECT_TRUE(lines.empty());
    EXPECT_EQ(PerfLog::stalls().count, 0);
}

TEST_F(PerfFixture, MeasureWritesItsEntryAndPassesTheErrorOn) {
    // The unreachable co_return makes this lambda a coroutine. Without it the throw would happen
    // at the call, before `measure` had anything to time.
    auto failing = []() -> asio::awaitable<int> {
        throw std::runtime_error("boom");
        co_return 1;
    };
    std::string error;
    auto body = [&]() -> asio::awaitable<void> {
        try {
            co_await PerfLog::measure<int>("work", failing());
        } catch (const std::runtime_error& e) {
            error = e.what();
        }
    };
    // Spawning only queues the work; `drain` runs it on this thread, while the locals it refers to
    // are still alive.
    asio::co_spawn(mainExecutor(), body(), asio::detached);
    MainContext::drain();
    EXPECT_EQ(error, "boom");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(lines[0].starts_with("perf work ")) << lines[0];
    EXPECT_TRUE(lines[0].ends_with("ms"));
}

TEST(PerfLogEnv, EnvIntTrimsAndParses) {
    struct Row {
        const char* value;
        std::optional<std::int64_t> expected;
    };
    // Spaces, tabs and the Unicode em space are trimmed, a newline is not. A number too large for
    // 64 bits gives nothing instead of the nearest limit.
    const Row rows[] = {{" 42 ", 42},
                        {"+7", 7},
                        {"-3", -3},
                        {"", std::nullopt},
                        {"4x", std::nullopt},
                        {"1.5", std::nullopt},
                        {"99999999999999999999", std::nullopt},
                        {"\t5\xE2\x80\x83", 5},
                        {"+-1", std::nullopt},
                        {"\n5", std::nullopt}};
    for (const Row& row : rows) {
        ::setenv("PELLORA_TEST_INT", row.value, 1);
        EXPECT_EQ(PerfLog::envInt("PELLORA_TEST_INT"), row.expected) << row.value;
    }
    ::unsetenv("PELLORA_TEST_INT");
    EXPECT_EQ(PerfLog::envInt("PELLORA_TEST_INT"), std::nullopt);
}

TEST_F(PerfFixture, WatchdogCountsALongStallOnceAndReanchors) {
    std::uint64_t now = 1'000'000'000;
    // A period of a sixtieth of a second, a stall threshold of 16 ms, and a clock in nanoseconds.
    MainThreadWatchdog watchdog(1.0 / 60.0, 0.016, [&] { return now; });
    watchdog.start();
    // Starting twice is harmless: a single stop still ends it.
    watchdog.start();
    EXPECT_TRUE(watchdog.running());
    const std::uint64_t period = 16'666'666;
    // On time, then 15 ms late (not a stall), then the main thread blocked for 100 ms.
    now += period;
    watchdog.tick();
    now += period + 15'000'000;
    watchdog.tick();
    EXPECT_EQ(PerfLog::stalls().count, 0);
    // Lateness is the gap less one period: 100 ms − 16.7 ms is about 83.3 ms, which is why `worst`
    // is expected above 0.083.
    now += 100'000'000;
    watchdog.tick();
    auto counters = PerfLog::stalls();
    EXPECT_EQ(counters.count, 1);
    EXPECT_GT(counters.worst, 0.083);
    EXPECT_LE(counters.worst, 0.100);
    // Re-anchored at now: the next on-time tick is no stall.
    now += period;
    watchdog.tick();
    EXPECT_EQ(PerfLog::stalls().count, 1);
    // 16 ms late is a stall.
    now += period + 16'000'000;
    watchdog.tick();
    EXPECT_EQ(PerfLog::stalls().count, 2);
    ASSERT_FALSE(lines.empty());
    EXPECT_TRUE(lines.back().starts_with("perf stall "));
    watchdog.stop();
    EXPECT_FALSE(watchdog.running());
    EXPECT_EQ(PerfLog::stalls().count, 2);

    PerfLog::setEnabledForTesting(false);
    // With the log off there is nowhere to report to, so the watchdog does not start.
    watchdog.start();
    EXPECT_FALSE(watchdog.running());
}
