/*
 * Keeps one mutex-guarded record per task, through which waiters, cancellers and the finishing
 * body meet. A wait enters the joiner list only while the task is not done, and completion sets
 * done and empties that list under the same lock, so no waiter can slip in between and be left
 * parked. Waiters are resumed and the error handler is called after these locks are released. A
 * failure that is still unseen when the state is destroyed goes to the process-wide handler.
 */
#include "base/async/Task.hpp"

#include <cstdio>
#include <mutex>
#include <vector>

#include <asio/post.hpp>

#include "base/async/Cancellation.hpp"
#include "base/async/UnobservedError.hpp"
#include "base/async/detail/Parking.hpp"

namespace pellora::base {

namespace {

std::mutex g_handlerMutex;
std::function<void(std::exception_ptr)> g_unobservedHandler;

}  // namespace

void reportUnobservedTaskError(const std::exception_ptr& error) {
    std::function<void(std::exception_ptr)> handler;
    {
        std::lock_guard lock(g_handlerMutex);
        // Copied so that it runs unlocked: a handler that itself calls
        // setUnobservedTaskErrorHandler would otherwise deadlock on this mutex.
        handler = g_unobservedHandler;
    }
    if (handler) {
        handler(error);
        return;
    }
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "pellora: a background task failed: %s\n", e.what());
    } catch (...) {
        std::fprintf(stderr, "pellora: a background task failed with an unknown error\n");
    }
}

void setUnobservedTaskErrorHandler(std::function<void(std::exception_ptr)> handler) {
    std::lock_guard lock(g_handlerMutex);
    g_unobservedHandler = std::move(handler);
}

namespace detail {

struct TaskStateBase::Waiting {
    mutable std::mutex mutex;
    bool done = false;
    bool cancelRequested = false;
    bool errorSeen = false;
    std::exception_ptr error;
    std::vector<ParkedPtr> joiners;

    // The result decides who resumes the wait. True means it was still listed and the caller must
    // now resume it; false means complete() has already taken it and resumes it as not cancelled.
    bool withdraw(const ParkedPtr& parked) {
        std::lock_guard lock(mutex);
        for (auto it = joiners.begin(); it != joiners.end(); ++it) {
            if (*it == parked) {
                joiners.erase(it);
                return true;
            }
        }
        return false;
    }
};

TaskStateBase::TaskStateBase(Strand strand) : m_strand(std::move(strand)), m_waiting(std::make_unique<Waiting>()) {}

TaskStateBase::~TaskStateBase() {
    // No lock is needed, as the last reference is gone. An error read only through peekError still
    // counts as unseen.
    if (m_waiting->error && !m_waiting->errorSeen && !isCancellation(m_waiting->error)) {
        reportUnobservedTaskError(m_waiting->error);
    }
}

void TaskStateBase::cancel() {
    {
        std::lock_guard lock(m_waiting->mutex);
        // Repeated calls post a single emit, and a call after the end posts none.
        if (m_waiting->done || m_waiting->cancelRequested) return;
        m_waiting->cancelRequested = true;
    }
    // Asio's cancellation signals are not thread-safe: emit on the task's own strand.
    asio::post(m_strand, [self = shared_from_this()] { self->m_signal.emit(asio::cancellation_type::terminal); });
}

bool TaskStateBase::isDone() const {
    std::lock_guard lock(m_waiting->mutex);
    return m_waiting->done;
}

void TaskStateBase::complete(std::exception_ptr error) {
    std::vector<ParkedPtr> joiners;
    {
        std::lock_guard lock(m_waiting->mutex);
        m_waiting->done = true;
        m_waiting->error = std::move(error);
        joiners.swap(m_waiting->joiners);
    }
    for (auto& joiner : joiners) joiner->resume(false);
}

std::exception_ptr TaskStateBase::takeError() {
    std::lock_guard lock(m_waiting->mutex);
    m_waiting->errorSeen = true;
    // The error stays stored, so later joiners get the same one.
    return m_waiting->error;
}

std::exception_ptr TaskStateBase::peekError() const {
    std::lock_guard lock(m_waiting->mutex);
    return m_waiting->error;
}

asio::awaitable<void> TaskStateBase::waitDone(JoinMode mode) {
    std::shared_ptr<TaskStateBase> self = shared_from_this();
    // The cancel action is stored in the parked wait, which the state's joiner list holds; a
    // strong pointer there would form a cycle.
    std::weak_ptr<TaskStateBase> weak = self;
    Parked::CancelAction onCancel;
    if (mode == JoinMode::stopWaiting) {
        onCancel = [weak](const ParkedPtr& parked) {
            auto strong = weak.lock();
            if (strong && strong->m_waiting->withdraw(parked)) parked->resume(true);
        };
    } else if (mode == JoinMode::linked) {
        // The wait stays listed, so it ends through complete() and the caller sees the task's own
        // outcome.
        onCancel = [weak](const ParkedPtr&) {
            if (auto strong = weak.lock()) strong->cancel();
        };
    }
    const auto arm = [&self](const ParkedPtr& parked) {
        std::lock_guard lock(self->m_waiting->mutex);
        if (self->m_waiting->done) return false;
        self->m_waiting->joiners.push_back(parked);
        return true;
    };
    const bool cancelled = co_await park(arm, onCancel);
    if (cancelled) throwCancellation();
}

}  // namespace detail
}  // namespace pellora::base
