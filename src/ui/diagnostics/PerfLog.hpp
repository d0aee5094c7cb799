#pragma once
// The application's performance log: timings, marks and main-thread stalls written to standard
// error, one whole line each ("perf <label> 12.34ms", "perf <label>"). Off unless the environment
// variable PELLORA_PERF is exactly "1" at the first look; off, every call is one test of a Boolean.
// Every operation may be called from any thread.

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <asio/awaitable.hpp>

namespace pellora::ui::PerfLog {

using Clock = std::chrono::steady_clock;

bool isEnabled();
// The variable's value, trimmed of spaces and tabs, as a decimal integer with optional sign.
std::optional<std::int64_t> envInt(const char* name);

void record(std::string_view label, double seconds);
void mark(std::string_view label);
double seconds(Clock::time_point since);
void dumpStalls();
void resetStalls();

// Counts one main-thread stall of `lateness` seconds (the watchdog's report).
void noteStall(double lateness);

struct StallCounters {
    std::int64_t count = 0;
    double worst = 0;
    double total = 0;
};
StallCounters stalls();

// Writes a timed entry for `label` whether `work` returns or throws, and passes both on.
template <class T>
asio::awaitable<T> measure(std::string label, asio::awaitable<T> work) {
    if (!isEnabled()) co_return co_await std::move(work);
    const auto start = Clock::now();
    struct Entry {
        std::string label;
        Clock::time_point start;
        ~Entry() { record(label, seconds(start)); }
    } entry{std::move(label), start};
    co_return co_await std::move(work);
}

// For tests: switch the log on or off and catch its lines instead of standard error.
void setEnabledForTesting(std::optional<bool> enabled);
void setSinkForTesting(std::function<void(std::string_view line)> sink);

}  // namespace pellora::ui::PerfLog
