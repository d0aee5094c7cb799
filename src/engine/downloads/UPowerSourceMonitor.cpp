#include "engine/downloads/UPowerSourceMonitor.hpp"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cstring>
#include <functional>

#include <systemd/sd-bus.h>
#include <asio/strand.hpp>

#include "base/NamedThread.hpp"
#include "base/async/AsyncQueue.hpp"
#include "engine/downloads/SystemBus.hpp"

namespace pellora::engine {

namespace {

constexpr const char* kService = "org.freedesktop.UPower";
constexpr const char* kPath = "/org/freedesktop/UPower";
constexpr const char* kInterface = "org.freedesktop.UPower";

// The property as UPower reports it now; none when it can't be read.
std::optional<bool> readOnBattery(sd_bus* bus) {
    sd_bus_error error{};  // SD_BUS_ERROR_NULL, without its C compound literal
    int value = 0;
    const int read = ::sd_bus_get_property_trivial(bus, kService, kPath, kInterface, "OnBattery", &error, 'b', &value);
    ::sd_bus_error_free(&error);
    if (read < 0) return std::nullopt;
    return value != 0;
}

}  // namespace

// The bus connection and the thread that follows the signal. The handler may be replaced while
// the thread runs; everything else belongs to the thread once it has started.
struct UPowerSourceMonitor::Listener {
    base::Strand strand;
    std::mutex lock;
    ChangeHandler handler;  // guarded by lock
    std::atomic<bool> onBattery{false};
    int wakeUp = -1;  // an eventfd that ends the thread
    sd_bus* bus = nullptr;
    sd_bus_slot* match = nullptr;
    std::thread thread;

    explicit Listener(base::Strand s) : strand(std::move(s)) {}

    void deliver(bool value) {
        onBattery.store(value);
        ChangeHandler current;
        {
            std::lock_guard guard(lock);
            current = handler;
        }
        if (!current) return;
        (void)base::spawnTask(strand, call(std::move(current), value));
    }

    // The handler's copy lives in this frame for as long as its coroutine runs: a coroutine lambda
    // reads its captures through the closure, which must outlast every suspension.
    static asio::awaitable<void> call(ChangeHandler handler, bool value) { co_await handler(value); }

    static int onPropertiesChanged(sd_bus_message* message, void* user, sd_bus_error*) {
        auto* self = static_cast<Listener*>(user);
        const char* interface = nullptr;
        if (::sd_bus_message_read(message, "s", &interface) < 0 || interface == nullptr ||
            std::strcmp(interface, kInterface) != 0) {
            return 0;
        }
        std::optional<bool> changed;
        bool invalidated = false;
        if (::sd_bus_message_enter_container(message, 'a', "{sv}") >= 0) {
            while (::sd_bus_message_enter_container(message, 'e', "sv") > 0) {
                const char* name = nullptr;
                if (::sd_bus_message_read(message, "s", &name) < 0) break;
                if (name != nullptr && std::strcmp(name, "OnBattery") == 0) {
                    int value = 0;
                    if (::sd_bus_message_read(message, "v", "b", &value) >= 0) changed = value != 0;
                } else {
                    ::sd_bus_message_skip(message, "v");
                }
                ::sd_bus_message_exit_container(message);
            }
            ::sd_bus_message_exit_container(message);
        }
        if (::sd_bus_message_enter_container(message, 'a', "s") >= 0) {
            const char* name = nullptr;
            while (::sd_bus_message_read(message, "s", &name) > 0) {
                if (name != nullptr && std::strcmp(name, "OnBattery") == 0) invalidated = true;
            }
            ::sd_bus_message_exit_container(message);
        }
        if (!changed && invalidated) changed = readOnBattery(::sd_bus_message_get_bus(message));
        if (changed) self->deliver(*changed);
        return 0;
    }

    void run() {
        base::nameCurrentThread("pellora.power");
        while (true) {
            while (::sd_bus_process(bus, nullptr) > 0) {
            }
            pollfd fds[2] = {{::sd_bus_get_fd(bus), static_cast<short>(::sd_bus_get_events(bus)), 0},
                             {wakeUp, POLLIN, 0}};
            std::uint64_t timeout = 0;
            int milliseconds = -1;
            if (::sd_bus_get_timeout(bus, &timeout) > 0 && timeout != UINT64_MAX) {
                // An absolute CLOCK_MONOTONIC time in microseconds.
                timespec now{};
                ::clock_gettime(CLOCK_MONOTONIC, &now);
                const std::uint64_t current =
                    static_cast<std::uint64_t>(now.tv_sec) * 1'000'000 + static_cast<std::uint64_t>(now.tv_nsec) / 1000;
                milliseconds = timeout > current ? static_cast<int>((timeout - current + 999) / 1000) : 0;
            }
            if (::poll(fds, 2, milliseconds) < 0 && errno != EINTR) return;
            if (fds[1].revents != 0) return;
            if (fds[0].revents & (POLLHUP | POLLERR)) {
                // The bus went away: no more changes will come.
                (void)::sd_bus_process(bus, nullptr);
                return;
            }
        }
    }

    ~Listener() {
        if (thread.joinable()) {
            const std::uint64_t one = 1;
            (void)::write(wakeUp, &one, sizeof one);
            thread.join();
        }
        ::sd_bus_slot_unref(match);
        systemBus::close(bus);
        if (wakeUp >= 0) ::close(wakeUp);
    }
};

UPowerSourceMonitor::UPowerSourceMonitor(const asio::any_io_executor& executor, std::optional<std::string> busAddress)
    : m_strand(asio::make_strand(executor)), m_busAddress(std::move(busAddress)) {}

UPowerSourceMonitor::~UPowerSourceMonitor() { stopListening(); }

void UPowerSourceMonitor::stopListening() {
    std::shared_ptr<Listener> listener;
    {
        std::lock_guard guard(m_lock);
        listener = std::move(m_listener);
    }
    if (listener) {
        std::lock_guard guard(listener->lock);
        listener->handler = nullptr;
    }
    // Destroying the listener ends and joins its thread.
}

asio::awaitable<bool> UPowerSourceMonitor::start(ChangeHandler onChange) {
    {
        std::lock_guard guard(m_lock);
        if (m_listener) {
            std::lock_guard handlerGuard(m_listener->lock);
            m_listener->handler = std::move(onChange);
            co_return m_listener->onBattery.load();
        }
    }
    // Connecting, subscribing and the first reading block on the bus: they run on a thread of their
    // own, which then goes on following the signal.
    auto [answer, producer] = base::AsyncQueue<bool>::create();
    auto listener = std::make_shared<Listener>(m_strand);
    listener->handler = std::move(onChange);
    // The thread sees the listener through a plain pointer: the listener joins it before it goes.
    auto setUp = [listener = listener.get(), producer = std::move(producer), address = m_busAddress]() mutable {
        listener->bus = systemBus::open(address);
        if (listener->bus == nullptr) {
            producer.push(false);
            return;
        }
        // Matched by UPower's name, so a UPower that starts later is followed too.
        (void)::sd_bus_match_signal(listener->bus, &listener->match, kService, kPath, "org.freedesktop.DBus.Properties",
                                    "PropertiesChanged", &Listener::onPropertiesChanged, listener);
        const bool onBattery = readOnBattery(listener->bus).value_or(false);
        listener->onBattery.store(onBattery);
        producer.push(onBattery);
        listener->run();
    };
    listener->wakeUp = ::eventfd(0, EFD_CLOEXEC);
    listener->thread = std::thread(std::move(setUp));
    {
        std::lock_guard guard(m_lock);
        m_listener = listener;
    }
    const std::optional<bool> first = co_await answer.next();
    co_return first.value_or(false);
}

asio::awaitable<void> UPowerSourceMonitor::stop() {
    stopListening();
    co_return;
}

}  // namespace pellora::engine
