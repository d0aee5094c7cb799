#pragma once
// Notices when the main thread falls behind: a timer ticks every `interval` on the main thread
// (timerfd on CLOCK_MONOTONIC read through a QSocketNotifier, so a late tick arrives once, late),
// and a tick later than `threshold` counts as a stall for the performance log. Runs only while the
// performance log is enabled. Main thread only.

#include <cstdint>
#include <functional>
#include <memory>

class QSocketNotifier;

namespace pellora::ui {

class MainThreadWatchdog {
public:
    // Nanoseconds on a monotonic scale.
    using Now = std::function<std::uint64_t()>;

    MainThreadWatchdog(double interval, double threshold, Now now = {});
    ~MainThreadWatchdog();
    MainThreadWatchdog(const MainThreadWatchdog&) = delete;
    MainThreadWatchdog& operator=(const MainThreadWatchdog&) = delete;

    // 1/60 s ticks, stalls from 16 ms.
    static MainThreadWatchdog& shared();

    // Starts the timer when the log is enabled and no timer runs.
    void start();
    // Drops the timer, if any; the stall counters stay.
    void stop();
    bool running() const { return m_fd >= 0; }

    // One firing of the timer, measured at the clock's current reading.
    void tick();

private:
    double m_interval;
    double m_threshold;
    Now m_now;
    std::uint64_t m_nextDue = 0;
    int m_fd = -1;
    std::unique_ptr<QSocketNotifier> m_notifier;
};

}  // namespace pellora::ui
