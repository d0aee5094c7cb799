/*
 * Formats timings, marks and stall totals as single lines and sends them to standard error or to a
 * test sink. record() and mark() test isEnabled() and then go through writeLine(), whose lock
 * keeps lines from different threads apart. The stall counters have a lock of their own and grow
 * even while the log is off, because noteStall() makes no such test.
 */
#include "ui/diagnostics/PerfLog.hpp"

#include <charconv>
#include <cstdlib>
#include <mutex>

#include <unistd.h>

#include <fmt/format.h>

namespace pellora::ui::PerfLog {

namespace {

// Empty leaves the decision to the environment; a value wins over it either way.
std::optional<bool> g_override;

bool enabledFromEnvironment() {
    const char* value = std::getenv("PELLORA_PERF");
    return value != nullptr && std::string_view(value) == "1";
}

std::mutex& outputLock() {
    static std::mutex lock;
    return lock;
}

// Read and replaced under outputLock(); an empty function means standard error.
std::function<void(std::string_view)>& sink() {
    static std::function<void(std::string_view)> s;
    return s;
}

std::mutex g_counterLock;
StallCounters g_counters;

void writeLine(std::string line) {
    line += '\n';
    std::lock_guard lock(outputLock());
    if (sink()) {
        // The sink gets the line without its newline and runs with the output lock held. It must
        // not log or replace the sink itself, as the mutex is not recursive.
        sink()(std::string_view(line).substr(0, line.size() - 1));
        return;
    }
    const char* data = line.data();
    std::size_t left = line.size();
    // write() may take only part of the line, so the loop goes on from where it stopped; on an
    // error the rest is dropped.
    while (left > 0) {
        const ssize_t n = ::write(STDERR_FILENO, data, left);
        if (n <= 0) return;
        data += n;
        left -= static_cast<std::size_t>(n);
    }
}

// The blanks that are trimmed: tab and Unicode's space separators, in UTF-8.
constexpr std::string_view kBlanks[] = {"\t",           " ",
                                        "\xC2\xA0",     "\xE1\x9A\x80",
                                        "\xE2\x80\x80", "\xE2\x80\x81",
                                        "\xE2\x80\x82", "\xE2\x80\x83",
                                        "\xE2\x80\x84", "\xE2\x80\x85",
                                        "\xE2\x80\x86", "\xE2\x80\x87",
                                        "\xE2\x80\x88", "\xE2\x80\x89",
                                        "\xE2\x80\x8A", "\xE2\x80\xAF",
                                        "\xE2\x81\x9F", "\xE3\x80\x80"};

// Removing one blank can expose another that stands earlier in the table, so passes repeat until
// one removes nothing. For " \t5" the first pass drops the space, the second the tab, and the
// third ends the loop.
std::string_view trimBlanks(std::string_view text) {
    bool again = true;
    while (again && !text.empty()) {
        again = false;
        for (const auto blank : kBlanks) {
            if (text.starts_with(blank)) {
                text.remove_prefix(blank.size());
                again = true;
            }
            if (text.ends_with(blank)) {
                text.remove_suffix(blank.size());
                again = true;
            }
        }
    }
    return text;
}

}  // namespace

bool isEnabled() {
    if (g_override) return *g_override;
    // Read once, at the first call without an override; later changes to the variable go
    // unnoticed.
    static const bool enabled = enabledFromEnvironment();
    return enabled;
}

std::optional<std::int64_t> envInt(const char* name) {
    const char* raw = std::getenv(name);
    if (raw == nullptr) return std::nullopt;
    std::string_view text = trimBlanks(raw);
    // std::from_chars takes a minus sign but no plus, so the plus is removed here. Without the
    // second test "+-5" would pass as -5.
    if (text.starts_with('+')) {
        text.remove_prefix(1);
        if (text.starts_with('-')) return std::nullopt;
    }
    if (text.empty()) return std::nullopt;
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The number must fill the whole text: "12ms" stops at the "m" and gives nullopt, as does a
    // value beyond 64 bits.
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

void record(std::string_view label, double secs) {
    if (!isEnabled()) return;
    // Linux has no signpost facility; the line on standard error is the record.
    writeLine(fmt::format("perf {} {:.2f}ms", label, secs * 1000.0));
}

void mark(std::string_view label) {
    if (!isEnabled()) return;
    writeLine(fmt::format("perf {}", label));
}

double seconds(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }

void noteStall(double lateness) {
    std::lock_guard lock(g_counterLock);
    g_counters.count += 1;
    if (lateness > g_counters.worst) g_counters.worst = lateness;
    g_counters.total += lateness;
}

StallCounters stalls() {
    std::lock_guard lock(g_counterLock);
    return g_counters;
}

void dumpStalls() {
    if (!isEnabled()) return;
    // Works on a copy, so the counter lock is free again before anything is formatted or written.
    const StallCounters c = stalls();
    mark(fmt::format("SUMMARY stalls={} worst={:.1f}ms total={:.1f}ms", c.count, c.worst * 1000.0, c.total * 1000.0));
}

void resetStalls() {
    {
        // The inner scope releases the counter lock before mark() takes the output lock.
        std::lock_guard lock(g_counterLock);
        g_counters = {};
    }
    mark("RESET");
}

void setEnabledForTesting(std::optional<bool> enabled) { g_override = enabled; }

void setSinkForTesting(std::function<void(std::string_view)> s) {
    std::lock_guard lock(outputLock());
    sink() = std::move(s);
}

}  // namespace pellora::ui::PerfLog
