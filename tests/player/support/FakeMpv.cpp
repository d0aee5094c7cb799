/*
 * Builds a table of libmpv entry points that act on a FakeMpv instead of a player. The handle
 * given out is the FakeMpv's own address, so calls with a handle cast it back, and calls without
 * one go through g_fake. Most calls become text entries in one list, which the query methods
 * filter by prefix. Events travel the other way: emitDouble queues one and runs the wake-up
 * callback, and waitEvent hands it out. One mutex guards the call lists, the queue and the
 * callback.
 */
#include "player/support/FakeMpv.hpp"

#include <cstdlib>
#include <cstring>

#include <pthread.h>

namespace pellora::test {

namespace {

// Set by fakeLibrary. A second call with another fake redirects the entry points of earlier tables
// that take no handle, so only one fake can be in use at a time.
FakeMpv* g_fake = nullptr;
player::mpvapi::Event g_none{player::mpvapi::eventNone, 0, 0, nullptr};
// Only its address is used, as a non-null render context.
int g_renderContext = 0;

FakeMpv& fake(player::mpvapi::Handle* handle) { return *reinterpret_cast<FakeMpv*>(handle); }

std::string threadName() {
    // Linux limits thread names to 16 bytes with the terminating null.
    char name[16] = {};
    ::pthread_getname_np(::pthread_self(), name, sizeof name);
    return name;
}

// Both lists grow under one lock, so index i in callThreads belongs to index i in calls. The
// notification comes after the unlock, so a woken waiter can take the mutex at once.
void record(FakeMpv& f, std::string entry) {
    {
        std::lock_guard lock(f.mutex);
        f.calls.push_back(std::move(entry));
        f.callThreads.push_back(threadName());
    }
    f.called.notify_all();
}

void record(player::mpvapi::Handle* handle, std::string entry) { record(fake(handle), std::move(entry)); }

}  // namespace

std::vector<std::string> FakeMpv::commands() const {
    std::lock_guard lock(mutex);
    std::vector<std::string> result;
    for (const auto& call : calls) {
        // rfind at position 0 tests for a prefix, whose length is 8: "command seek 10" gives "seek
        // 10".
        if (call.rfind("command ", 0) == 0) result.push_back(call.substr(8));
    }
    return result;
}

std::vector<std::string> FakeMpv::optionNames() const {
    std::lock_guard lock(mutex);
    std::vector<std::string> result;
    for (const auto& call : calls) {
        // The name lies between the 7-character prefix and the first equals sign: in "option vo=x"
        // that sign is at 9, so 2 characters are taken.
        if (call.rfind("option ", 0) == 0) result.push_back(call.substr(7, call.find('=') - 7));
    }
    return result;
}

std::optional<std::string> FakeMpv::option(const std::string& name) const {
    std::lock_guard lock(mutex);
    std::optional<std::string> value;
    for (const auto& call : calls) {
        // The 8 covers "option " and the equals sign. The loop runs on after a match, so the last
        // value set wins; an option never set gives nullopt.
        if (call.rfind("option " + name + "=", 0) == 0) value = call.substr(8 + name.size());
    }
    return value;
}

std::vector<std::string> FakeMpv::propertyWrites() const {
    std::lock_guard lock(mutex);
    std::vector<std::string> result;
    for (const auto& call : calls) {
        if (call.rfind("set ", 0) == 0) result.push_back(call.substr(4));
    }
    return result;
}

void FakeMpv::emitDouble(const std::string& name, double value) {
    void (*callback)(void*) = nullptr;
    void* context = nullptr;
    {
        std::lock_guard lock(mutex);
        pending.push_back(Pending{name, value});
        callback = wakeup;
        context = wakeupContext;
    }
    // Called with the mutex released, because a callback that goes straight to waitEvent would
    // lock it again and deadlock.
    if (callback) callback(context);
}

std::vector<std::string> FakeMpv::threadsOf(const std::string& prefix) const {
    std::lock_guard lock(mutex);
    std::vector<std::string> result;
    for (std::size_t i = 0; i < calls.size(); ++i) {
        if (calls[i].rfind(prefix, 0) == 0) result.push_back(callThreads[i]);
    }
    return result;
}

bool FakeMpv::waitForCall(const std::string& entry, std::chrono::seconds bound) const {
    std::unique_lock lock(mutex);
    // The condition is tested before the first wait, so a call recorded earlier returns true at
    // once. The whole entry must match, not a prefix.
    return called.wait_for(lock, bound, [&] { return std::find(calls.begin(), calls.end(), entry) != calls.end(); });
}

// Empties both lists together to keep their indexes paired. Queued events, properties, results and
// render counters stay as they are.
void FakeMpv::clear() {
    std::lock_guard lock(mutex);
    calls.clear();
    callThreads.clear();
}

// The fake must outlive every use of the returned table, since the entry points keep only its
// address. The lambdas capture nothing and find their state through the handle or g_fake.
player::MPVLibrary fakeLibrary(FakeMpv& f) {
    g_fake = &f;
    player::MPVLibrary api{};
    api.clientAPIVersion = [] { return g_fake->apiVersion; };
    api.errorString = [](int code) -> const char* { return code == -1 ? "fake failure" : nullptr; };
    // Pairs with the strdup in getPropertyString.
    api.free = [](void* data) { std::free(data); };
    api.create = []() -> player::mpvapi::Handle* {
        if (g_fake->failCreate) return nullptr;
        return reinterpret_cast<player::mpvapi::Handle*>(g_fake);
    };
    api.initialize = [](player::mpvapi::Handle* h) {
        record(h, "initialize");
        return fake(h).initializeResult;
    };
    api.terminateDestroy = [](player::mpvapi::Handle* h) { record(h, "destroy"); };
    api.setOptionString = [](player::mpvapi::Handle* h, const char* name, const char* value) {
        record(h, std::string("option ") + name + "=" + value);
        return 0;
    };
    api.setPropertyString = [](player::mpvapi::Handle* h, const char* name, const char* value) {
        record(h, std::string("set ") + name + "=" + value);
        return 0;
    };
    api.getPropertyString = [](player::mpvapi::Handle* h, const char* name) -> char* {
        auto& f = fake(h);
        std::lock_guard lock(f.mutex);
        const auto it = f.properties.find(name);
        // The caller gets its own copy and releases it through the table's free; a property absent
        // from the map reads as null.
        return it == f.properties.end() ? nullptr : ::strdup(it->second.c_str());
    };
    api.commandAsync = [](player::mpvapi::Handle* h, std::uint64_t, const char** args) {
        std::string entry = "command";
        // The argument array ends with a null pointer: {"seek", "10", nullptr} is recorded as
        // "command seek 10".
        for (; *args != nullptr; ++args) entry += std::string(" ") + *args;
        record(h, entry);
        return 0;
    };
    api.observeProperty = [](player::mpvapi::Handle* h, std::uint64_t, const char* name, int format) {
        record(h, "observe " + std::string(name) + " " + std::to_string(format));
        return 0;
    };
    api.waitEvent = [](player::mpvapi::Handle* h, double) -> player::mpvapi::Event* {
        auto& f = fake(h);
        std::lock_guard lock(f.mutex);
        // The timeout is ignored: an empty queue answers at once, so a caller can drain it until
        // it meets this event.
        if (f.pending.empty()) return &g_none;
        // Moved into its lasting place before the pointers below are taken, because they point
        // into current itself. The next event handed out overwrites it, which ends the life of the
        // earlier pointers.
        f.current = std::move(f.pending.front());
        f.pending.pop_front();
        f.current.property = {f.current.name.c_str(), player::mpvapi::formatDouble, &f.current.number};
        f.current.event = {player::mpvapi::eventPropertyChange, 0, 0, &f.current.property};
        return &f.current.event;
    };
    api.setWakeupCallback = [](player::mpvapi::Handle* h, player::mpvapi::WakeupFunction callback, void* context) {
        auto& f = fake(h);
        {
            std::lock_guard lock(f.mutex);
            f.wakeup = callback;
            f.wakeupContext = context;
        }
        // Outside the block above, as record locks the same mutex.
        record(h, callback ? "wakeup set" : "wakeup cleared");
    };
    api.requestLogMessages = [](player::mpvapi::Handle* h, const char* level) {
        record(h, std::string("log ") + level);
        return 0;
    };
    api.renderContextCreate = [](player::mpvapi::RenderContext** result, player::mpvapi::Handle* h,
                                 player::mpvapi::RenderParam*) {
        record(h, "render-create");
        // The attempt is already recorded, and the result pointer is left untouched on failure.
        if (fake(h).renderCreateResult < 0) return fake(h).renderCreateResult;
        *result = reinterpret_cast<player::mpvapi::RenderContext*>(&g_renderContext);
        return 0;
    };
    api.renderContextSetUpdateCallback = [](player::mpvapi::RenderContext*, player::mpvapi::RenderUpdateFunction,
                                            void*) {};
    api.renderContextUpdate = [](player::mpvapi::RenderContext*) -> std::uint64_t { return 0; };
    api.renderContextRender = [](player::mpvapi::RenderContext*, player::mpvapi::RenderParam*) {
        std::function<void()> during;
        {
            std::lock_guard lock(g_fake->mutex);
            ++g_fake->renders;
            g_fake->renderThread = threadName();
            // Copied under the lock but run after it, so a test that holds a frame in the hook can
            // still query the fake from another thread.
            during = g_fake->duringRender;
        }
        if (during) during();
        return 0;
    };
    api.renderContextReportSwap = [](player::mpvapi::RenderContext*) {
        std::lock_guard lock(g_fake->mutex);
        ++g_fake->swapReports;
    };
    api.renderContextFree = [](player::mpvapi::RenderContext*) { record(*g_fake, "render-free"); };
    return api;
}

}  // namespace pellora::test
