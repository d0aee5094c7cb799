#pragma once
// A libmpv stand-in for the engine's unit tests: an MPVLibrary whose entry points record every
// option, property write and command of one handle, answer property reads from a table and hand
// out events queued by the test (raising the wake-up callback as libmpv would).

#include <deque>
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
    std::map<std::string, std::string> properties;  // answers of getPropertyString
    int initializeResult = 0;
    int renderCreateResult = 0;
    unsigned long apiVersion = (2UL << 16) | 0;
    bool failCreate = false;

    std::vector<std::string> commands() const;  // just the "command ..." entries, without the prefix
    std::vector<std::string> optionNames() const;
    std::optional<std::string> option(const std::string& name) const;
    std::vector<std::string> propertyWrites() const;  // "name=value"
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
    void (*wakeup)(void*) = nullptr;
    void* wakeupContext = nullptr;
    std::deque<Pending> pending;
    Pending current;  // the event handed out last, valid until the next wait
};

// The library whose handles are `fake` (one handle at a time).
player::MPVLibrary fakeLibrary(FakeMpv& fake);

}  // namespace pellora::test
