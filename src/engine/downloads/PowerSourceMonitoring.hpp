#pragma once
// Whether the computer runs on battery, now and whenever the power source changes. Each change
// calls the handler in a task of its own; the handler must hold its owner weakly.

#include <functional>

#include <asio/awaitable.hpp>

namespace pellora::engine {

class PowerSourceMonitoring {
public:
    // Receives the new on-battery flag.
    using ChangeHandler = std::function<asio::awaitable<void>(bool onBattery)>;

    virtual ~PowerSourceMonitoring() = default;
    // Installs the handler (replacing an earlier one) and returns whether the computer runs on
    // battery now.
    virtual asio::awaitable<bool> start(ChangeHandler onChange) = 0;
    // Removes the handler; a change already on its way finds none. Never fails.
    virtual asio::awaitable<void> stop() = 0;
};

}  // namespace pellora::engine
