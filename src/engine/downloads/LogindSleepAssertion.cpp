#include "engine/downloads/LogindSleepAssertion.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <systemd/sd-bus.h>

#include "engine/downloads/SystemBus.hpp"

namespace pellora::engine {

LogindSleepAssertion::LogindSleepAssertion(std::optional<std::string> busAddress)
    : m_busAddress(std::move(busAddress)) {}

LogindSleepAssertion::~LogindSleepAssertion() {
    std::lock_guard lock(m_lock);
    if (m_descriptor >= 0) ::close(m_descriptor);
    disconnect();
}

int LogindSleepAssertion::heldDescriptor() const {
    std::lock_guard lock(m_lock);
    return m_descriptor;
}

bool LogindSleepAssertion::connect() {
    if (m_bus == nullptr) m_bus = systemBus::open(m_busAddress);
    return m_bus != nullptr;
}

void LogindSleepAssertion::disconnect() {
    systemBus::close(m_bus);
    m_bus = nullptr;
}

void LogindSleepAssertion::setPreventSleep(bool prevent) {
    std::lock_guard lock(m_lock);
    if (!prevent) {
        if (m_descriptor >= 0) {
            ::close(m_descriptor);
            m_descriptor = -1;
        }
        return;
    }
    if (m_descriptor >= 0 || !connect()) return;

    sd_bus_error error{};  // SD_BUS_ERROR_NULL, without its C compound literal
    sd_bus_message* reply = nullptr;
    const int called = ::sd_bus_call_method(m_bus, "org.freedesktop.login1", "/org/freedesktop/login1",
                                            "org.freedesktop.login1.Manager", "Inhibit", &error, &reply, "ssss", "idle",
                                            "Pellora", "Pellora is downloading", "block");
    ::sd_bus_error_free(&error);
    if (called < 0) {
        // No logind, or a connection that went away: start from a fresh one next time.
        ::sd_bus_message_unref(reply);
        disconnect();
        return;
    }
    int received = -1;
    if (::sd_bus_message_read(reply, "h", &received) >= 0 && received >= 0) {
        // The message owns the descriptor it carries; the inhibitor lives as long as our copy.
        m_descriptor = ::fcntl(received, F_DUPFD_CLOEXEC, 3);
    }
    ::sd_bus_message_unref(reply);
}

}  // namespace pellora::engine
