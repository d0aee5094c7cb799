#pragma once
// An Asio executor over the Qt event loop of the main thread: work given to it runs later, from the
// event loop, on the thread of the application object. App-side coroutines spawned on it (or on a
// strand over it) await services and resume on the main thread. Copies are cheap and thread-safe;
// work posted after the main context has gone is dropped.
//
// It has no timers: Asio timers need an io_context. Timed work on the main thread goes through
// `ui::Scheduler`.

#include <functional>
#include <memory>
#include <type_traits>
#include <utility>

#include <asio/any_io_executor.hpp>
#include <asio/execution.hpp>
#include <asio/execution_context.hpp>

namespace pellora::ui {

namespace detail {
class MainContextState;
// Posts `work` to the main thread's event loop. Returns false when the context has gone.
bool postToMain(const std::shared_ptr<MainContextState>& state, std::function<void()> work);
}  // namespace detail

// Owns the execution context behind every `MainExecutor`. Create one on the main thread after the
// QGuiApplication and before any executor is used; its destruction shuts the context down (parked
// waits are released, pending work is dropped). A context made while another lives is current
// until it goes, and the other is current again after it.
class MainContext {
public:
    MainContext();
    ~MainContext();
    MainContext(const MainContext&) = delete;
    MainContext& operator=(const MainContext&) = delete;

    // The context installed by the live MainContext. Only valid while one exists.
    static MainContext& current();

    // What destruction does, ahead of it: work posted from now on is dropped, pending work is
    // dropped, and parked waits are released. The program does it at quit before the objects that
    // pending work refers to go; the context stays current until it is destroyed.
    void shutDown();

    class MainExecutor executor() const;
    // Runs the work already posted (test helper: lets a test drain without a running event loop).
    static void drain();

private:
    std::shared_ptr<detail::MainContextState> m_state;
    MainContext* m_previous = nullptr;
};

class MainExecutor {
public:
    explicit MainExecutor(std::shared_ptr<detail::MainContextState> state) : m_state(std::move(state)) {}

    asio::execution_context& query(asio::execution::context_t) const noexcept;
    static constexpr asio::execution::blocking_t query(asio::execution::blocking_t) noexcept {
        return asio::execution::blocking.never;
    }
    MainExecutor require(asio::execution::blocking_t::never_t) const noexcept { return *this; }

    template <class F>
    void execute(F&& f) const {
        // Handlers may be move-only; std::function needs a copyable callable.
        auto holder = std::make_shared<std::decay_t<F>>(std::forward<F>(f));
        detail::postToMain(m_state, [holder]() mutable { std::move (*holder)(); });
    }

    friend bool operator==(const MainExecutor& a, const MainExecutor& b) noexcept { return a.m_state == b.m_state; }
    friend bool operator!=(const MainExecutor& a, const MainExecutor& b) noexcept { return !(a == b); }

private:
    std::shared_ptr<detail::MainContextState> m_state;
};

// The executor of the live main context, as Asio's type-erased executor.
asio::any_io_executor mainExecutor();

}  // namespace pellora::ui
