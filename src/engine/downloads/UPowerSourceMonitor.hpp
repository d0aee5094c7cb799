#pragma once
// The power source over UPower: its "OnBattery" property, read when the monitor starts and then
// followed through its PropertiesChanged signal on a thread of the monitor's own ("pellora.power").
// Each change calls the handler in a new task on a strand over the executor given, so handlers
// start in the order the changes came. Without a system bus or UPower it reports mains power and
// stays quiet. Thread-safe; start and stop may be called from any executor.

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include <asio/any_io_executor.hpp>

#include "base/async/Task.hpp"
#include "engine/downloads/PowerSourceMonitoring.hpp"

namespace pellora::engine {

class UPowerSourceMonitor final : public PowerSourceMonitoring {
public:
    // The system bus, or the bus at `busAddress` (a D-Bus address), for tests.
    explicit UPowerSourceMonitor(const asio::any_io_executor& executor,
                                 std::optional<std::string> busAddress = std::nullopt);
    // Stops first, so no change reaches a monitor that is gone.
    ~UPowerSourceMonitor() override;
    UPowerSourceMonitor(const UPowerSourceMonitor&) = delete;
    UPowerSourceMonitor& operator=(const UPowerSourceMonitor&) = delete;

    // Started already: replaces the handler and returns the last known state.
    asio::awaitable<bool> start(ChangeHandler onChange) override;
    asio::awaitable<void> stop() override;

    struct Listener;

private:
    void stopListening();

    base::Strand m_strand;
    std::optional<std::string> m_busAddress;
    std::shared_ptr<Listener> m_listener;  // present while started
    std::mutex m_lock;                     // guards m_listener
};

}  // namespace pellora::engine
