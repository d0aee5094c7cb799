#include "engine/downloads/SystemBus.hpp"

#include <systemd/sd-bus.h>

namespace pellora::engine::systemBus {

namespace {

constexpr std::uint64_t kMethodCallTimeoutMicroseconds = 2'000'000;

}  // namespace

sd_bus* open(const std::optional<std::string>& address) {
    sd_bus* bus = nullptr;
    if (!address) {
        if (::sd_bus_open_system(&bus) < 0) return nullptr;
    } else {
        if (::sd_bus_new(&bus) < 0) return nullptr;
        if (::sd_bus_set_address(bus, address->c_str()) < 0 || ::sd_bus_set_bus_client(bus, 1) < 0 ||
            ::sd_bus_start(bus) < 0) {
            ::sd_bus_flush_close_unref(bus);
            return nullptr;
        }
    }
    (void)::sd_bus_set_method_call_timeout(bus, kMethodCallTimeoutMicroseconds);
    return bus;
}

void close(sd_bus* bus) {
    if (bus != nullptr) ::sd_bus_flush_close_unref(bus);
}

}  // namespace pellora::engine::systemBus
