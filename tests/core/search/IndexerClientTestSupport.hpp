/*
 * Drives indexer tests without real time or network. The transport stores each request, waits its
 * latency on the shared recording clock and then calls the handler; that clock keeps a list of the
 * sleeps asked for and a set of the deadlines still pending. The runner drains the io_context,
 * checks its condition and otherwise moves the clock on to the next deadline, so it depends on the
 * code under test sleeping through the same RecordingClock. The task helpers build on the runner
 * and either hand back a task's result or turn its failure into a value to compare.
 */
#pragma once
// A scripted indexer transport, a clock that records its sleeps, and a runner that drives an
// io_context on virtual time: whenever everything waits, time jumps to the earliest sleep.

#include <chrono>
#include <cmath>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <vector>

#include <gtest/gtest.h>
#include <asio/io_context.hpp>

#include "base/async/ManualClock.hpp"
#include "base/async/Task.hpp"
#include "core/indexers/IndexerError.hpp"
#include "core/records/SecretStore.hpp"
#include "core/search/IndexerClient.hpp"
#include "core/search/IndexerClock.hpp"
#include "core/search/IndexerTransport.hpp"
#include "support/RunToEnd.hpp"

namespace pellora::test {

class RecordingClock final : public core::IndexerClock {
public:
    // Both members share the manual clock: advancing it through m_manual wakes sleeps made through
    // m_clock. m_manual is declared first, so the copy is taken before the pointer is moved from.
    explicit RecordingClock(std::shared_ptr<base::ManualClock> manual) : m_manual(manual), m_clock(std::move(manual)) {}

    double now() const override { return m_clock.now(); }
    asio::awaitable<void> sleep(double seconds) override {
        double deadline = 0;
        {
            std::lock_guard lock(m_mutex);
            // Zero and negative sleeps are recorded too but get no deadline, since the runner has
            // nothing to jump to for them.
            m_sleeps.push_back(seconds);
            deadline = now() + seconds;
            if (seconds > 0) m_pending.insert(deadline);
        }
        // Removes the deadline when the coroutine frame ends, whether by waking, by cancellation
        // or by an exception; one left behind would make the runner step toward a sleep that no
        // longer exists. It erases by iterator, not by value, so a second sleep with an equal
        // deadline stays pending.
        struct Done {
            RecordingClock* self;
            double deadline;
            bool armed;
            ~Done() {
                if (!armed) return;
                std::lock_guard lock(self->m_mutex);
                if (auto it = self->m_pending.find(deadline); it != self->m_pending.end()) self->m_pending.erase(it);
            }
        } done{this, deadline, seconds > 0};
        co_await m_clock.sleep(seconds);
    }

    std::vector<double> sleeps() const {
        std::lock_guard lock(m_mutex);
        return m_sleeps;
    }
    std::optional<double> earliestDeadline() const {
        std::lock_guard lock(m_mutex);
        if (m_pending.empty()) return std::nullopt;
        return *m_pending.begin();
    }
    void advance(double seconds) {
        // The cast to clock ticks can round down and leave a sleeper just short of its deadline,
        // so one tick is added. Virtual time therefore runs slightly ahead, and tests compare
        // times with a tolerance such as 1e-6.
        m_manual->advance(std::chrono::duration_cast<base::Clock::Duration>(std::chrono::duration<double>(seconds)) +
                          base::Clock::Duration{1});
    }
    base::ManualClock& manual() { return *m_manual; }

private:
    std::shared_ptr<base::ManualClock> m_manual;
    core::SystemIndexerClock m_clock;
    mutable std::mutex m_mutex;
    std::vector<double> m_sleeps;
    std::multiset<double> m_pending;
};

// Answers each request with the handler's response (or its exception), after `latency` seconds of
// virtual time.
class FakeTransport final : public core::IndexerTransport {
public:
    using Handler = std::function<core::IndexerHTTPResponse(const core::IndexerHTTPRequest&)>;

    FakeTransport(std::shared_ptr<RecordingClock> clock, Handler handler)
        : m_clock(std::move(clock)), m_handler(std::move(handler)) {}

    asio::awaitable<core::IndexerHTTPResponse> send(core::IndexerHTTPRequest request) override {
        {
            std::lock_guard lock(m_mutex);
            // Stored before the latency, so count() and sentAt() include requests still in flight.
            m_sent.push_back(request);
            m_sentAt.push_back(m_clock->now());
        }
        const double wait = latencyOf ? latencyOf(request) : latency;
        // This wait goes through the recording clock and so shows up in sleeps() beside the
        // client's own waits.
        if (wait > 0) co_await m_clock->sleep(wait);
        co_return m_handler(request);
    }

    std::vector<core::IndexerHTTPRequest> sent() const {
        std::lock_guard lock(m_mutex);
        return m_sent;
    }
    std::vector<double> sentAt() const {
        std::lock_guard lock(m_mutex);
        return m_sentAt;
    }
    std::size_t count() const {
        std::lock_guard lock(m_mutex);
        return m_sent.size();
    }
    // Requests whose address contains `part`.
    std::size_t countContaining(const std::string& part) const {
        std::lock_guard lock(m_mutex);
        std::size_t n = 0;
        for (const auto& request : m_sent) n += request.url.toString().find(part) != std::string::npos ? 1 : 0;
        return n;
    }

    double latency = 0;
    // When set, the latency of each request instead of `latency`.
    std::function<double(const core::IndexerHTTPRequest&)> latencyOf;

private:
    std::shared_ptr<RecordingClock> m_clock;
    Handler m_handler;
    mutable std::mutex m_mutex;
    std::vector<core::IndexerHTTPRequest> m_sent;
    std::vector<double> m_sentAt;
};

inline core::IndexerHTTPResponse respond(std::int64_t status, std::string body = {},
                                         std::map<std::string, std::string> headers = {}) {
    return core::IndexerHTTPResponse{.statusCode = status, .headers = std::move(headers), .body = std::move(body)};
}

// Runs the context, jumping virtual time to the earliest pending sleep whenever nothing else can
// run, until `done()` holds. Fails when everything waits and no sleep is pending.
inline void runOnVirtualTime(asio::io_context& context, RecordingClock& clock, const std::function<bool()>& done) {
    for (int step = 0; step < 100000; ++step) {
        // Draining first lets ready work finish and register its sleeps before the deadline is
        // read.
        pellora::test::drain(context);
        if (done()) return;
        const auto deadline = clock.earliestDeadline();
        if (!deadline) throw std::logic_error("nothing can run and no sleep is pending");
        // The extra tick of an earlier jump may have carried time past this deadline, and a
        // negative step would move the clock back.
        clock.advance(std::max(0.0, *deadline - clock.now()));
    }
    throw std::logic_error("too many steps");
}

template <class T>
T runTask(asio::io_context& context, RecordingClock& clock, const base::Task<T>& task) {
    runOnVirtualTime(context, clock, [&] { return task.isDone(); });
    // The error keeps its own type, which indexerErrorOf relies on to catch an IndexerError;
    // another type passes through it to the test.
    if (auto error = task.error()) std::rethrow_exception(error);
    if constexpr (!std::is_void_v<T>) return pellora::test::runToEnd(context, task.join());
}

template <class T>
core::IndexerError indexerErrorOf(asio::io_context& context, RecordingClock& clock, const base::Task<T>& task) {
    try {
        runTask(context, clock, task);
    } catch (const core::IndexerError& error) {
        return error;
    }
    // Reports the unexpected success without ending the test, so some error still has to be
    // returned.
    ADD_FAILURE() << "expected an indexer error";
    return core::IndexerError::cancelled();
}

// A secret store that fails every read.
class BrokenSecretStore final : public core::SecretStore {
public:
    std::optional<std::string> get(const std::string&) override {
        throw core::SecretStoreError::fileError("unreadable");
    }
    void set(const std::string&, const std::string&) override {}
    void remove(const std::string&) override {}
};

}  // namespace pellora::test
