#pragma once
// The system-sleep assertion over logind: while asked to keep the computer awake it holds one
// "idle" inhibitor in "block" mode ("Pellora is downloading"), which is the file descriptor logind
// hands back, duplicated close-on-exec; closing it releases the inhibitor. Without a system bus
// or logind it holds nothing and the next request tries again; it never fails. Thread-safe: the
// bus calls run on the calling thread under the object's lock and take a few milliseconds.

#include <mutex>
#include <optional>
#include <string>

#include "engine/downloads/DownloadSleepAssertion.hpp"

struct sd_bus;

namespace pellora::engine {

class LogindSleepAssertion final : public DownloadSleepAssertion {
public:
    // The system bus, or the bus at `busAddress` (a D-Bus address such as "unix:path=…").
    explicit LogindSleepAssertion(std::optional<std::string> busAddress = std::nullopt);
    // Releases a held inhibitor.
    ~LogindSleepAssertion() override;
    LogindSleepAssertion(const LogindSleepAssertion&) = delete;
    LogindSleepAssertion& operator=(const LogindSleepAssertion&) = delete;

    void setPreventSleep(bool prevent) override;

    // The inhibitor's descriptor, or -1 while none is held.
    int heldDescriptor() const;

private:
    // Opens the bus when there is none; false when it can't be reached.
    bool connect();
    void disconnect();

    mutable std::mutex m_lock;
    std::optional<std::string> m_busAddress;
    sd_bus* m_bus = nullptr;
    int m_descriptor = -1;
};

}  // namespace pellora::engine
