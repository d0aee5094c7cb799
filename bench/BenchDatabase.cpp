// The database's write latency (one small transaction at a time on a write-ahead-log file), with
// and without live observations, and the cost of reading 10,000 records.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <vector>

#include <benchmark/benchmark.h>

#include "core/records/AppDatabase.hpp"
#include "core/records/HealthIssue.hpp"
#include "core/records/db/DatabaseObservation.hpp"

namespace {

using namespace pellora;
using namespace pellora::core;

// Picks a random path but creates nothing itself; the destructor removes whatever was put there.
// Declare it before the database, so that reverse destruction order lets go of the database first.
struct TempFile {
    std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("pellora-bench-" + base::Uuid::random().lowerText());
    ~TempFile() { std::filesystem::remove_all(folder); }
};

HealthIssue issue(std::int64_t n) {
    const auto now = base::currentDate();
    return HealthIssue{.id = base::Uuid::random(),
                       .code = "bench",
                       .severity = HealthIssue::Severity::warning,
                       .message = "Issue " + std::to_string(n),
                       .entityId = std::to_string(n),
                       .createdAt = now,
                       .updatedAt = now};
}

void writeLatency(benchmark::State& state, int observers) {
    TempFile file;
    auto db = AppDatabase::onDisk(file.folder / "pellora.sqlite");
    // Atomic so that deliveries may arrive on another thread. It is declared before the handles,
    // so they are destroyed while the counter their callbacks write to still exists.
    std::atomic<std::int64_t> delivered{0};
    std::vector<ObservationHandle> handles;
    for (int i = 0; i < observers; ++i) {
        handles.push_back(observe(
            db.writer(),
            [](SqlConnection& c) {
                // A count gives exactly one row, even over an empty table, so a single step is
                // enough.
                auto& s = c.cached("SELECT count(*) FROM healthIssue WHERE resolvedAt IS NULL");
                s.step();
                return s.columnInt64(0);
            },
            [&](std::int64_t) { ++delivered; }, nullptr));
    }
    std::vector<double> micros;
    std::int64_t n = 0;
    for (auto _ : state) {
        // The percentiles describe the last iteration's 1,000 writes, while n runs on and keeps
        // the messages distinct.
        micros.clear();
        for (int i = 0; i < 1000; ++i) {
            // Built before the clock starts, so making the id and the strings stays out of the
            // write's latency.
            const HealthIssue record = issue(n++);
            const auto start = std::chrono::steady_clock::now();
            db.writer()->writeNow([&](SqlConnection& c) { insertRecord(c, record); });
            micros.push_back(
                std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
        }
    }
    std::sort(micros.begin(), micros.end());
    state.counters["p50_us"] = micros[micros.size() / 2];
    // Multiplying before dividing matters in integers: 1000 * 99 / 100 is index 990 of the sorted
    // times, whereas 99 / 100 alone would be 0.
    state.counters["p99_us"] = micros[micros.size() * 99 / 100];
    // The sum over all observers of what has arrived by now; nothing here waits for deliveries
    // still under way.
    state.counters["deliveries"] = static_cast<double>(delivered.load());
}

void BM_SmallWrites(benchmark::State& state) { writeLatency(state, 0); }
void BM_SmallWritesWithFiveObservers(benchmark::State& state) { writeLatency(state, 5); }
BENCHMARK(BM_SmallWrites)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SmallWritesWithFiveObservers)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_Read10000Records(benchmark::State& state) {
    TempFile file;
    auto db = AppDatabase::onDisk(file.folder / "pellora.sqlite");
    // One call inserts all the rows, ahead of the loop, so filling the table is not timed.
    db.writer()->writeNow([](SqlConnection& c) {
        for (int i = 0; i < 10000; ++i) {
            insertRecord(c, issue(i));
        }
    });
    for (auto _ : state) {
        auto rows = db.writer()->readNow([](SqlConnection& c) { return fetchRecords<HealthIssue>(c); });
        benchmark::DoNotOptimize(rows.data());
    }
    state.SetItemsProcessed(state.iterations() * 10000);
}
BENCHMARK(BM_Read10000Records)->Unit(benchmark::kMillisecond);

}  // namespace
