#pragma once
// The download rate the application's streams last measured, shared by all their controllers, so
// that a new stream's first deadline budget starts from what this connection last delivered.
// Safe from any thread.

#include <atomic>
#include <optional>

namespace pellora::engine {

class DownloadRateMemory {
public:
    // Bytes per second, or none before any stream measured a rate.
    std::optional<double> last() const {
        const double rate = m_rate.load(std::memory_order_relaxed);
        if (rate > 0) return rate;
        return std::nullopt;
    }
    // A rate of 0 or less is no measurement and is not kept.
    void remember(double bytesPerSecond) {
        if (bytesPerSecond > 0) m_rate.store(bytesPerSecond, std::memory_order_relaxed);
    }

private:
    std::atomic<double> m_rate{0};
};

}  // namespace pellora::engine
