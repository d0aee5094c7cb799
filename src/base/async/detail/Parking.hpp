#pragma once
// Parking a coroutine until another party resumes it: the one building block of every wait in
// base/async. A parked wait completes exactly once, resumed by its owner or by cancellation, and
// always resumes on the waiting coroutine's own executor (never inline in the resuming call).
// Coroutines that park run on a strand or a single-threaded context: Asio delivers cancellation on
// the coroutine's executor.

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

#include <asio/any_io_executor.hpp>
#include <asio/associated_cancellation_slot.hpp>
#include <asio/associated_executor.hpp>
#include <asio/async_result.hpp>
#include <asio/awaitable.hpp>
#include <asio/cancellation_state.hpp>
#include <asio/cancellation_type.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>

namespace pellora::base::detail {

struct ParkingRegistry;

// One parked coroutine. Owned by whoever will resume it (a waiting list); thread-safe.
class Parked : public std::enable_shared_from_this<Parked> {
public:
    // Runs, on the coroutine's executor, when the coroutine is cancelled while parked. It decides
    // what cancellation means for this wait: usually withdraw it from the list and `resume(true)`.
    using CancelAction = std::function<void(const std::shared_ptr<Parked>&)>;

    Parked(const Parked&) = delete;
    Parked& operator=(const Parked&) = delete;
    virtual ~Parked();

    // Resumes the coroutine (posted to its executor); `cancelled` makes its wait report
    // cancellation. Only the first call has an effect.
    void resume(bool cancelled);
    // Runs the cancel action unless the wait has been resumed already.
    void cancel();
    bool resumed() const noexcept { return m_resumed.load(std::memory_order_acquire); }

    // Registers with the executor's context (so its shutdown can release the waiting coroutine)
    // and stores the cancel action. Called once, right after construction.
    void enrol(CancelAction onCancel);

protected:
    explicit Parked(asio::any_io_executor executor);
    virtual void invoke(bool cancelled) = 0;
    virtual void drop() noexcept = 0;

private:
    friend struct ParkingRegistry;
    void releaseAtShutdown() noexcept;

    asio::any_io_executor m_executor;  // leaves with the first resume()
    CancelAction m_onCancel;
    std::shared_ptr<ParkingRegistry> m_registry;
    std::atomic<bool> m_resumed{false};
};

using ParkedPtr = std::shared_ptr<Parked>;

// Installed in the waiting coroutine's cancellation slot.
struct ParkedCancelHandler {
    std::weak_ptr<Parked> parked;
    void operator()(asio::cancellation_type_t type) const;
};

template <class Handler>
class ParkedWith final : public Parked {
public:
    explicit ParkedWith(Handler handler)
        : Parked(asio::get_associated_executor(handler)), m_handler(std::move(handler)) {}

private:
    void invoke(bool cancelled) override {
        if (!m_handler) return;
        Handler handler = std::move(*m_handler);
        m_handler.reset();
        std::move(handler)(cancelled);
    }
    void drop() noexcept override { m_handler.reset(); }

    std::optional<Handler> m_handler;
};

// Parks the calling coroutine. `arm(parked)` runs first, on the coroutine's executor: it returns
// false when there is nothing to wait for, or stores `parked` where the resuming party finds it and
// returns true. `onCancel` (empty: the wait ignores cancellation) runs when the coroutine is
// cancelled while parked, or at once when it was cancelled before. Returns true when the wait was
// resumed as cancelled. Both are taken by reference and must outlive the wait: g++ 12 may destroy a
// temporary argument of a `co_await` expression twice, so callers keep them in named variables.
template <class Arm>
asio::awaitable<bool> park(const Arm& arm, const Parked::CancelAction& onCancel) {
    bool cancelledBefore = false;
    if (onCancel) {
        const asio::cancellation_state state = co_await asio::this_coro::cancellation_state;
        cancelledBefore = state.cancelled() != asio::cancellation_type::none;
    }
    co_return co_await asio::async_initiate<decltype(asio::use_awaitable), void(bool)>(
        [&arm, &onCancel, cancelledBefore](auto handler) {
            auto slot = asio::get_associated_cancellation_slot(handler);
            auto parked = std::make_shared<ParkedWith<decltype(handler)>>(std::move(handler));
            const bool cancellable = static_cast<bool>(onCancel) && slot.is_connected();
            parked->enrol(onCancel);
            // The slot is set up before `arm` publishes the wait: once published, another thread
            // may resume it, and the resumed handler clears the slot on this coroutine's executor.
            if (cancellable) slot.template emplace<ParkedCancelHandler>(ParkedCancelHandler{parked});
            if (!arm(ParkedPtr(parked))) {
                if (cancellable) slot.clear();
                parked->resume(false);
                return;
            }
            if (cancelledBefore) parked->cancel();
        },
        asio::use_awaitable);
}

}  // namespace pellora::base::detail
