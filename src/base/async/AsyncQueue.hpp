#pragma once
// A single-consumer asynchronous stream with two ends. The producer end (copyable, callable from
// any thread, never suspends) offers values, which the buffering policy keeps or drops, and
// finishes the stream; the consumer end (move-only, one reader) takes values with a suspending
// `next()`. A termination hook runs once when the stream ends: finished by the producer, the last
// producer end dropped (also "finished"), or the consumer stopping (its end destroyed, `stop()`,
// or its `next()` cancelled: "cancelled"). Used for status, progress and event streams.

#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <utility>

#include "base/async/Cancellation.hpp"
#include "base/async/detail/Parking.hpp"

namespace pellora::base {

// What a queue does with values its consumer has not taken yet.
struct Buffering {
    enum class Kind { unbounded, newest, oldest };
    Kind kind = Kind::unbounded;
    std::size_t limit = 0;

    // Every value is kept.
    static Buffering unbounded() { return {Kind::unbounded, 0}; }
    // At most `n` values; a full queue drops its oldest value to take the new one.
    static Buffering newest(std::size_t n) { return {Kind::newest, n}; }
    // At most `n` values; a full queue drops the new value.
    static Buffering oldest(std::size_t n) { return {Kind::oldest, n}; }
};

// How a stream ended, as its termination hook learns it.
enum class Termination { finished, cancelled };

// What became of an offered value.
enum class PushResult {
    enqueued,    // kept (under "newest", possibly in place of the oldest value)
    dropped,     // refused by a full "oldest" queue
    terminated,  // the stream has ended; the value went nowhere
};

template <class T>
class AsyncQueue {
    struct State;

public:
    class Producer {
    public:
        // Offers a value. A waiting consumer gets it directly, whatever the buffering.
        PushResult push(T value) const { return m_life->state->push(std::move(value)); }
        // Ends the stream: the consumer takes the values already queued, then sees the end.
        void finish() const { m_life->state->terminate(Termination::finished, false); }
        // Sets the hook that runs once when the stream ends (on the thread that ended it, with no
        // lock held). Set on a stream that has ended already, it runs at once.
        void onTermination(std::function<void(Termination)> hook) const { m_life->state->setHook(std::move(hook)); }
        bool isTerminated() const { return m_life->state->isTerminated(); }

    private:
        friend class AsyncQueue;
        // Shared by all copies of one producer end; the last copy to go finishes the stream.
        struct Life {
            explicit Life(std::shared_ptr<State> s) : state(std::move(s)) {}
            Life(const Life&) = delete;
            Life& operator=(const Life&) = delete;
            ~Life() { state->terminate(Termination::finished, false); }
            std::shared_ptr<State> state;
        };
        explicit Producer(std::shared_ptr<State> state) : m_life(std::make_shared<Life>(std::move(state))) {}
        std::shared_ptr<Life> m_life;
    };

    // A new stream: its consumer end and its producer end.
    static std::pair<AsyncQueue, Producer> create(Buffering buffering = Buffering::unbounded()) {
        auto state = std::make_shared<State>(buffering);
        return {AsyncQueue(state), Producer(state)};
    }

    AsyncQueue(AsyncQueue&&) noexcept = default;
    AsyncQueue& operator=(AsyncQueue&& other) noexcept {
        if (this != &other) {
            stop();
            m_state = std::move(other.m_state);
        }
        return *this;
    }
    ~AsyncQueue() { stop(); }

    // The next value, or none once the stream has ended and its queue is empty. One call at a time.
    // Cancelling the caller ends the stream (hook: "cancelled") and throws the cancellation error.
    asio::awaitable<std::optional<T>> next() { return nextOf(m_state); }

    // A value already queued, without waiting; none when the queue is empty (ended or not). Not while
    // next() waits.
    std::optional<T> tryNext() {
        if (!m_state) return std::nullopt;
        return m_state->takeHandoff();
    }

    // The consumer stops listening: queued values are dropped and the hook runs ("cancelled").
    void stop() {
        if (m_state) m_state->terminate(Termination::cancelled, true);
    }

private:
    explicit AsyncQueue(std::shared_ptr<State> state) : m_state(std::move(state)) {}

    static asio::awaitable<std::optional<T>> nextOf(std::shared_ptr<State> state) {
        if (!state) co_return std::nullopt;
        state->checkSingleReader();
        std::optional<T> value;
        const auto arm = [&](const detail::ParkedPtr& parked) { return state->arm(parked, value); };
        const detail::Parked::CancelAction onCancel =
            [weak = std::weak_ptr<State>(state)](const detail::ParkedPtr& parked) {
                if (auto strong = weak.lock()) strong->cancelWait(parked);
            };
        const bool cancelled = co_await detail::park(arm, onCancel);
        if (cancelled) throwCancellation();
        if (!value) value = state->takeHandoff();
        co_return value;
    }

    struct State {
        explicit State(Buffering b) : buffering(b) {}

        std::mutex mutex;
        Buffering buffering;
        std::deque<T> buffer;
        detail::ParkedPtr waiter;
        std::optional<T> handoff;
        bool terminated = false;
        std::function<void(Termination)> hook;
        std::optional<Termination> how;

        PushResult push(T value) {
            detail::ParkedPtr wake;
            PushResult result = PushResult::enqueued;
            {
                std::lock_guard lock(mutex);
                if (terminated) return PushResult::terminated;
                if (waiter) {
                    handoff = std::move(value);
                    wake = std::move(waiter);
                    waiter.reset();
                } else if (buffering.kind == Buffering::Kind::unbounded || buffer.size() < buffering.limit) {
                    buffer.push_back(std::move(value));
                } else if (buffering.kind == Buffering::Kind::newest) {
                    if (buffering.limit == 0) return PushResult::dropped;
                    buffer.pop_front();
                    buffer.push_back(std::move(value));
                } else {
                    result = PushResult::dropped;
                }
            }
            if (wake) wake->resume(false);
            return result;
        }

        // With the consumer's wait: take a queued value, see the end, or park.
        bool arm(const detail::ParkedPtr& parked, std::optional<T>& out) {
            std::lock_guard lock(mutex);
            if (!buffer.empty()) {
                out = std::move(buffer.front());
                buffer.pop_front();
                return false;
            }
            if (terminated) return false;
            waiter = parked;
            return true;
        }

        void checkSingleReader() {
            std::lock_guard lock(mutex);
            if (waiter) throw std::logic_error("AsyncQueue::next() called while another call waits");
        }

        std::optional<T> takeHandoff() {
            std::lock_guard lock(mutex);
            if (handoff) return std::exchange(handoff, std::nullopt);
            if (!buffer.empty()) {
                std::optional<T> value(std::move(buffer.front()));
                buffer.pop_front();
                return value;
            }
            return std::nullopt;
        }

        void cancelWait(const detail::ParkedPtr& parked) {
            {
                std::lock_guard lock(mutex);
                if (waiter != parked) return;
                waiter.reset();
            }
            parked->resume(true);
            terminate(Termination::cancelled, true);
        }

        // Ends the stream once; `dropQueued` when the consumer is the one who stopped.
        void terminate(Termination reason, bool dropQueued) {
            detail::ParkedPtr wake;
            std::deque<T> dropped;
            std::function<void(Termination)> run;
            {
                std::lock_guard lock(mutex);
                if (dropQueued) {
                    dropped.swap(buffer);
                    handoff.reset();
                }
                if (terminated) return;
                terminated = true;
                how = reason;
                wake = std::move(waiter);
                waiter.reset();
                run = std::move(hook);
                hook = nullptr;
            }
            if (wake) wake->resume(false);
            if (run) run(reason);
        }

        void setHook(std::function<void(Termination)> newHook) {
            Termination reason;
            {
                std::lock_guard lock(mutex);
                if (!terminated) {
                    hook = std::move(newHook);
                    return;
                }
                reason = *how;
            }
            if (newHook) newHook(reason);
        }

        bool isTerminated() {
            std::lock_guard lock(mutex);
            return terminated;
        }
    };

    std::shared_ptr<State> m_state;
};

}  // namespace pellora::base
