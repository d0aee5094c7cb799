// The logind sleep assertion and the UPower monitor against mock services on a private bus.
#include <fcntl.h>

#include <future>

#include <gtest/gtest.h>
#include <asio/co_spawn.hpp>
#include <asio/thread_pool.hpp>
#include <asio/use_future.hpp>

#include "engine/downloads/LogindSleepAssertion.hpp"
#include "engine/downloads/PrivateSystemBus.hpp"
#include "engine/downloads/UPowerSourceMonitor.hpp"
#include "support/RunToEnd.hpp"

namespace pellora::engine {
namespace {

using namespace std::chrono_literals;
using test::PrivateSystemBus;

struct Inhibitor {
    std::string what, who, why, mode;
};

// Asks the mock over a fresh connection and copies each entry out. A call that fails yields an
// empty vector, while a failed connect throws out of here.
std::vector<Inhibitor> listInhibitors(const PrivateSystemBus& bus) {
    sd_bus* connection = bus.connect();
    sd_bus_error error{};  // SD_BUS_ERROR_NULL, without its C compound literal
    sd_bus_message* reply = nullptr;
    std::vector<Inhibitor> out;
    if (::sd_bus_call_method(connection, "org.freedesktop.login1", "/org/freedesktop/login1",
                             "org.freedesktop.login1.Manager", "ListInhibitors", &error, &reply, "") >= 0) {
        ::sd_bus_message_enter_container(reply, 'a', "(ssssuu)");
        // The read fills these with pointers into the reply message, so the strings must be copied
        // before the message is released below.
        const char *what, *who, *why, *mode;
        std::uint32_t uid = 0, pid = 0;
        // Each read takes one struct of the array and returns 0 at its end, which stops the loop
        // as an error would.
        while (::sd_bus_message_read(reply, "(ssssuu)", &what, &who, &why, &mode, &uid, &pid) > 0) {
            out.push_back({what, who, why, mode});
        }
    }
    ::sd_bus_error_free(&error);
    ::sd_bus_message_unref(reply);
    ::sd_bus_flush_close_unref(connection);
    return out;
}

// The mock notices a dropped inhibitor on its own time (when its copy of the descriptor is closed
// and the hang-up is seen); each round trip lets its loop run, so ask until the list is empty.
bool inhibitorsDropped(const PrivateSystemBus& bus) {
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    while (!listInhibitors(bus).empty()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
    }
    return true;
}

// Writes the property through the standard Properties interface. The variant in "ssv" takes two
// arguments, its own signature "b" and then the value, which sd-bus reads as an int.
void setOnBattery(const PrivateSystemBus& bus, bool onBattery) {
    sd_bus* connection = bus.connect();
    sd_bus_error error{};  // SD_BUS_ERROR_NULL, without its C compound literal
    const int set = ::sd_bus_call_method(connection, "org.freedesktop.UPower", "/org/freedesktop/UPower",
                                         "org.freedesktop.DBus.Properties", "Set", &error, nullptr, "ssv",
                                         "org.freedesktop.UPower", "OnBattery", "b", onBattery ? 1 : 0);
    ::sd_bus_error_free(&error);
    ::sd_bus_flush_close_unref(connection);
    if (set < 0) throw std::runtime_error("could not set OnBattery");
}

class PowerIntegration : public ::testing::Test {
protected:
    // Skipping here keeps the test body from running, so no bus is started where the tools are
    // missing.
    void SetUp() override {
        if (!PrivateSystemBus::available()) GTEST_SKIP() << "dbus-daemon or python3-dbusmock is not installed";
    }

    template <class T>
    T await(asio::awaitable<T> work) {
        return pellora::test::runToEnd(pool, std::move(work), 30s);
    }

    // Outlives the monitors that use its executor, because they are locals of the test bodies and
    // the pool belongs to the fixture.
    asio::thread_pool pool{2};
};

TEST_F(PowerIntegration, OneInhibitorIsHeldAcrossRepeatedRequestsAndClosedOnRelease) {
    PrivateSystemBus bus;
    bus.startMock("logind", "org.freedesktop.login1");
    LogindSleepAssertion assertion(bus.address());

    assertion.setPreventSleep(true);
    const int descriptor = assertion.heldDescriptor();
    ASSERT_GE(descriptor, 0);
    // A child process that inherited the descriptor would keep the inhibitor alive after this
    // process closed its own copy.
    EXPECT_TRUE(::fcntl(descriptor, F_GETFD) & FD_CLOEXEC);
    assertion.setPreventSleep(true);
    // An equal number could also come from closing and reopening, so the list is checked as well:
    // one entry means no second inhibitor was left open.
    EXPECT_EQ(assertion.heldDescriptor(), descriptor);
    const auto held = listInhibitors(bus);
    ASSERT_EQ(held.size(), 1u);
    EXPECT_EQ(held[0].what, "idle");
    EXPECT_EQ(held[0].who, "Pellora");
    EXPECT_EQ(held[0].why, "Pellora is downloading");
    EXPECT_EQ(held[0].mode, "block");

    assertion.setPreventSleep(false);
    EXPECT_EQ(assertion.heldDescriptor(), -1);
    EXPECT_TRUE(inhibitorsDropped(bus));
    assertion.setPreventSleep(false);
}

TEST_F(PowerIntegration, WithoutLogindOrABusNothingIsHeldAndNothingFails) {
    PrivateSystemBus bus;
    LogindSleepAssertion withoutLogind(bus.address());
    withoutLogind.setPreventSleep(true);
    // The bus answers but nobody owns the logind name yet, so the request fails quietly and leaves
    // -1.
    EXPECT_EQ(withoutLogind.heldDescriptor(), -1);
    // Logind appears later: the next request holds the inhibitor.
    bus.startMock("logind", "org.freedesktop.login1");
    withoutLogind.setPreventSleep(true);
    EXPECT_GE(withoutLogind.heldDescriptor(), 0);

    LogindSleepAssertion withoutBus(std::string("unix:path=/nonexistent/pellora-bus"));
    withoutBus.setPreventSleep(true);
    EXPECT_EQ(withoutBus.heldDescriptor(), -1);
}

TEST_F(PowerIntegration, TheMonitorReadsOnBatteryAndFollowsItsChanges) {
    PrivateSystemBus bus;
    // Starting from true matters: false is also what the monitor reports without UPower, so only
    // true shows that the property was read.
    bus.startMock("upower", "org.freedesktop.UPower", R"({"OnBattery": true})");
    UPowerSourceMonitor monitor(pool.get_executor(), bus.address());
    std::promise<bool> changed;
    // The handler refers to a local promise that is destroyed before the monitor, so it must be
    // replaced or the monitor stopped before the test ends. The promise accepts one value, and the
    // test changes the property once.
    PowerSourceMonitoring::ChangeHandler handler = [&changed](bool onBattery) -> asio::awaitable<void> {
        changed.set_value(onBattery);
        co_return;
    };
    EXPECT_TRUE(await(monitor.start(handler)));

    auto next = changed.get_future();
    setOnBattery(bus, false);
    ASSERT_EQ(next.wait_for(30s), std::future_status::ready);
    EXPECT_FALSE(next.get());

    // Started again: the handler is replaced and the last known state returned.
    PowerSourceMonitoring::ChangeHandler none = [](bool) -> asio::awaitable<void> { co_return; };
    // The first start returned true; false here shows that the kept state moved on with the
    // change.
    EXPECT_FALSE(await(monitor.start(none)));
    await(monitor.stop());
    await(monitor.stop());
}

TEST_F(PowerIntegration, WithoutUPowerOrABusTheMonitorReportsMainsPower) {
    PrivateSystemBus bus;
    PowerSourceMonitoring::ChangeHandler none = [](bool) -> asio::awaitable<void> { co_return; };
    UPowerSourceMonitor withoutUPower(pool.get_executor(), bus.address());
    EXPECT_FALSE(await(withoutUPower.start(none)));
    await(withoutUPower.stop());
    // Here even the connection fails, since no socket exists at that path, and start still returns
    // false instead of throwing.
    UPowerSourceMonitor withoutBus(pool.get_executor(), std::string("unix:path=/nonexistent/pellora-bus"));
    EXPECT_FALSE(await(withoutBus.start(none)));
    await(withoutBus.stop());
}

}  // namespace
}  // namespace pellora::engine
