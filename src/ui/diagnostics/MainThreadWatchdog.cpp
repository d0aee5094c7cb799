/*
 * Measures how late a periodic timer reaches the main thread's event loop and reports long delays
 * to the performance log. start() arms a timerfd and sets the first due time; each firing is
 * drained through the notifier and handed to tick(), which compares the clock with m_nextDue and
 * then moves it on. stop() may be called at any point, and start() can arm a new timer afterwards.
 */
#include "ui/diagnostics/MainThreadWatchdog.hpp"

#include <cerrno>
#include <ctime>

#include <sys/timerfd.h>
#include <unistd.h>

#include <QSocketNotifier>

#include <fmt/format.h>

#include "ui/diagnostics/PerfLog.hpp"

namespace pellora::ui {

namespace {

std::uint64_t monotonicNanos() {
    timespec ts{};
    ::clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<std::uint64_t>(ts.tv_sec) * 1'000'000'000u + static_cast<std::uint64_t>(ts.tv_nsec);
}

std::uint64_t toNanos(double seconds) { return static_cast<std::uint64_t>(seconds * 1e9); }

}  // namespace

MainThreadWatchdog::MainThreadWatchdog(double interval, double threshold, Now now)
    : m_interval(interval), m_threshold(threshold), m_now(now ? std::move(now) : Now(monotonicNanos)) {}

MainThreadWatchdog::~MainThreadWatchdog() { stop(); }

MainThreadWatchdog& MainThreadWatchdog::shared() {
    // Never deleted, so no destructor runs for it during static destruction.
    static MainThreadWatchdog* watchdog = new MainThreadWatchdog(1.0 / 60.0, 0.016);
    return *watchdog;
}

void MainThreadWatchdog::start() {
    if (!PerfLog::isEnabled() || running()) return;
    const int fd = ::timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
    if (fd < 0) return;
    const std::uint64_t period = toNanos(m_interval);
    itimerspec spec{};
    spec.it_interval.tv_sec = static_cast<time_t>(period / 1'000'000'000u);
    spec.it_interval.tv_nsec = static_cast<long>(period % 1'000'000'000u);
    // A zero it_value would leave the timer disarmed, so the first firing is set one period away.
    spec.it_value = spec.it_interval;
    if (::timerfd_settime(fd, 0, &spec, nullptr) != 0) {
        ::close(fd);
        return;
    }
    m_fd = fd;
    m_nextDue = m_now() + period;
    m_notifier = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
    QObject::connect(m_notifier.get(), &QSocketNotifier::activated, m_notifier.get(), [this] {
        // Reading clears the descriptor's readiness; left unread, it would make the notifier fire
        // again at once.
        std::uint64_t expirations = 0;
        // However many periods passed, a late firing is one tick.
        while (::read(m_fd, &expirations, sizeof expirations) < 0 && errno == EINTR) {
        }
        tick();
    });
}

void MainThreadWatchdog::stop() {
    // The notifier goes first, so that it never watches a closed descriptor.
    m_notifier.reset();
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
}

void MainThreadWatchdog::tick() {
    const std::uint64_t now = m_now();
    const std::uint64_t period = toNanos(m_interval);
    // The signed cast turns an early tick into a small negative number, clamped to 0 below,
    // instead of a huge unsigned one.
    const auto difference = static_cast<std::int64_t>(now - m_nextDue);
    double lateness = static_cast<double>(difference) / 1e9;
    if (lateness < 0) lateness = 0;
    // After a long delay the schedule starts again from now, so one long stall counts once.
    m_nextDue = lateness > m_interval ? now + period : m_nextDue + period;
    if (lateness < m_threshold) return;
    PerfLog::noteStall(lateness);
    PerfLog::mark(fmt::format("stall {:.1f}ms", lateness * 1000.0));
}

}  // namespace pellora::ui
