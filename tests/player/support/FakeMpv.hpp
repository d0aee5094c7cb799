#pragma once
// A libmpv stand-in for the engine's unit tests: an MPVLibrary whose entry points record every
// option, property write and command of one handle, answer property reads from a table and hand
// out events queued by the test (raising the wake-up callback as libmpv would).

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "player/mpv/MPVLibrary.hpp"

namespace pellora::test {

struct FakeMpv {
    // What the engine did, in order: "option name=value", "set name=value", "command a b c",
    // "observe name format", "log level", "initialize", "destroy", "render-create",
    // "render-free", "wakeup set" / "wakeup cleared".
    std::vector<std::string> calls;
    // The name of the thread each call of `calls` was made on.
    std::vector<std::string> callThreads;
    // Run inside every render, on the rendering thread (a test holds a frame there with it).
    std::function<void()> duringRender;
    int renders = 0;
    int swapReports = 0;
    std::string renderThread;                       // the name of the thread that rendered last
    std::map<std::string, std::string> properties;  // answers of getPropertyString
    int initializeResult = 0;
    int renderCreateResult = 0;
    unsigned long apiVersion = (2UL << 16) | 0;
    bool failCreate = false;

    std::vector<std::string> commands() const;  // just the "command ..." entries, without the prefix
    std::vector<std::string> optionNames() const;
    std::optional<std::string> option(const std::string& name) const;
    std::vector<std::string> propertyWrites() const;  // "name=value"
    // The thread names of the calls that begin with `prefix`.
    std::vector<std::string> threadsOf(const std::string& prefix) const;
    // Waits until `entry` is among the calls; false when `bound` passed first (a hang's guard).
    bool waitForCall(const std::string& entry, std::chrono::seconds bound = std::chrono::seconds(30)) const;
    void clear();

    // Queues a change of a double property and wakes the engine up, as libmpv would.
    void emitDouble(const std::string& name, double value);

    struct Pending {
        std::string name;
        double number = 0;
        player::mpvapi::EventProperty property{};
        player::mpvapi::Event event{};
    };
    mutable std::mutex mutex;
    mutable std::condition_variable called;
    void (*wakeup)(void*) = nullptr;
    void* wakeupContext = nullptr;
    std::deque<Pending> pending;
    Pending current;  // the event handed out last, valid until the next wait
};

// The library whose handles are `fake` (one handle at a time).
player::MPVLibrary fakeLibrary(FakeMpv& fake);

}  // namespace pellora::test
