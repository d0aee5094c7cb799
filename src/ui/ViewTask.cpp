#include "ui/ViewTask.hpp"

#include <exception>
#include <type_traits>
#include <utility>

#include <QObject>

#include <asio/any_io_executor.hpp>
#include <asio/bind_cancellation_slot.hpp>
#include <asio/cancellation_signal.hpp>
#include <asio/co_spawn.hpp>
#include <asio/this_coro.hpp>

#include "base/async/Cancellation.hpp"
#include "base/async/UnobservedError.hpp"
#include "ui/MainExecutor.hpp"

namespace pellora::ui {

// Open while the owner lives. Read only on the main thread, inside the work the gate lets through.
struct ViewTask::Gate {
    bool open = true;
};

// One started body: its cancellation and whether it has ended.
struct ViewTask::Run {
    asio::cancellation_signal signal;
    bool done = false;
};

namespace {

// The main executor, dropping (destroying unrun) whatever reaches it once the gate has closed. Every
// resumption of a body passes through it, so a closed gate stops a body wherever it waits; dropping
// the last handler of a coroutine destroys its frame.
class GatedExecutor {
public:
    GatedExecutor(MainExecutor inner, std::shared_ptr<ViewTask::Gate> gate)
        : m_inner(std::move(inner)), m_gate(std::move(gate)) {}

    asio::execution_context& query(asio::execution::context_t) const noexcept {
        return m_inner.query(asio::execution::context);
    }
    static constexpr asio::execution::blocking_t query(asio::execution::blocking_t) noexcept {
        return asio::execution::blocking.never;
    }
    GatedExecutor require(asio::execution::blocking_t::never_t) const noexcept { return *this; }

    template <class F>
    void execute(F&& f) const {
        m_inner.execute([gate = m_gate, f = std::decay_t<F>(std::forward<F>(f))]() mutable {
            if (gate->open) std::move(f)();
        });
    }

    friend bool operator==(const GatedExecutor& a, const GatedExecutor& b) noexcept {
        return a.m_inner == b.m_inner && a.m_gate == b.m_gate;
    }
    friend bool operator!=(const GatedExecutor& a, const GatedExecutor& b) noexcept { return !(a == b); }

private:
    MainExecutor m_inner;
    std::shared_ptr<ViewTask::Gate> m_gate;
};

// The body's callable lives in the shared state for as long as the coroutine it made runs: a
// lambda coroutine's captures live in the lambda, not in the frame. The run is over in the turn
// its body ends.
asio::awaitable<void> runBody(std::shared_ptr<ViewTask::Body> body, std::shared_ptr<ViewTask::Run> run) {
    try {
        co_await (*body)();
    } catch (...) {
        run->done = true;
        throw;
    }
    run->done = true;
}

}  // namespace

ViewTask::ViewTask(QObject* owner) : m_gate(std::make_shared<Gate>()) {
    if (owner) m_ownerGone = QObject::connect(owner, &QObject::destroyed, owner, [this] { close(); });
}

ViewTask::~ViewTask() {
    QObject::disconnect(m_ownerGone);
    close();
}

void ViewTask::run(const QVariant& key, Body body) {
    if (running() && key == m_key) return;
    cancel();
    m_key = key;
    start(std::move(body));
}

void ViewTask::restart(Body body) {
    cancel();
    start(std::move(body));
}

void ViewTask::cancel() {
    // Emitted here, on the main thread the body runs on: a wait the body is parked in is withdrawn
    // now, and the body meets the cancellation at its very next wait.
    if (m_run && !m_run->done) m_run->signal.emit(asio::cancellation_type::terminal);
    m_run.reset();
}

bool ViewTask::running() const { return m_run && !m_run->done; }

asio::awaitable<void> ViewTask::throwIfCancelled() {
    // Awaiting this in a cancelled coroutine throws already, unless the body turned that off.
    const asio::cancellation_state state = co_await asio::this_coro::cancellation_state;
    if (state.cancelled() != asio::cancellation_type::none) base::throwCancellation();
}

void ViewTask::close() {
    m_gate->open = false;
    cancel();
}

void ViewTask::start(Body body) {
    auto run = std::make_shared<Run>();
    m_run = run;
    const asio::any_io_executor executor(GatedExecutor(MainContext::current().executor(), m_gate));
    asio::co_spawn(executor, runBody(std::make_shared<Body>(std::move(body)), run),
                   asio::bind_cancellation_slot(run->signal.slot(), [run](const std::exception_ptr& failure) {
                       if (failure && !base::isCancellation(failure)) base::reportUnobservedTaskError(failure);
                   }));
}

}  // namespace pellora::ui
