#include "ui/MainExecutor.hpp"

#include <atomic>
#include <cstdio>
#include <exception>
#include <mutex>

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QThread>

namespace pellora::ui {

namespace {

// Work posted and not yet run, over all contexts: lets `drain` run work that posts more work.
std::atomic<long> g_pending{0};

const QEvent::Type kWorkEvent = static_cast<QEvent::Type>(QEvent::registerEventType());

class WorkEvent final : public QEvent {
public:
    explicit WorkEvent(std::function<void()> work) : QEvent(kWorkEvent), work(std::move(work)) {
        g_pending.fetch_add(1);
    }
    ~WorkEvent() override { g_pending.fetch_sub(1); }
    std::function<void()> work;
};

// Receives the posted work on the main thread.
class Receiver final : public QObject {
public:
    bool event(QEvent* event) override {
        if (event->type() != kWorkEvent) return QObject::event(event);
        auto& work = static_cast<WorkEvent*>(event)->work;
        try {
            if (work) work();
        } catch (const std::exception& e) {
            // Nothing above the event loop could handle it; keep the application alive.
            std::fprintf(stderr, "main thread: uncaught exception in posted work: %s\n", e.what());
        } catch (...) {
            std::fprintf(stderr, "main thread: uncaught exception in posted work\n");
        }
        return true;
    }
};

std::atomic<MainContext*> g_current{nullptr};

}  // namespace

namespace detail {

class MainContextState : public asio::execution_context {
public:
    MainContextState() = default;

    void shutDownServices() { shutdown(); }

    void close() {
        std::lock_guard lock(mutex);
        open = false;
    }

    Receiver receiver;
    std::mutex mutex;
    bool open = true;
};

bool postToMain(const std::shared_ptr<MainContextState>& state, std::function<void()> work) {
    if (!state) return false;
    std::lock_guard lock(state->mutex);
    if (!state->open) return false;
    QCoreApplication::postEvent(&state->receiver, new WorkEvent(std::move(work)));
    return true;
}

}  // namespace detail

MainContext::MainContext() : m_state(std::make_shared<detail::MainContextState>()) {
    m_previous = g_current.exchange(this);
}

MainContext::~MainContext() {
    MainContext* self = this;
    g_current.compare_exchange_strong(self, m_previous);
    shutDown();
}

void MainContext::shutDown() {
    m_state->close();
    QCoreApplication::removePostedEvents(&m_state->receiver, kWorkEvent);
    // Executors copied into pending work keep the state; shut the services down now so parked
    // waits are released while the objects they refer to still exist.
    m_state->shutDownServices();
}

MainContext& MainContext::current() { return *g_current.load(); }

MainExecutor MainContext::executor() const { return MainExecutor(m_state); }

void MainContext::drain() {
    // Qt delivers events posted during a delivery only in its next round.
    // Work that keeps posting work ends the drain after a bounded number of rounds.
    for (int round = 0; round < 1000 && g_pending.load() > 0; ++round) {
        QCoreApplication::sendPostedEvents(nullptr, kWorkEvent);
    }
}

asio::execution_context& MainExecutor::query(asio::execution::context_t) const noexcept { return *m_state; }

asio::any_io_executor mainExecutor() { return MainContext::current().executor(); }

}  // namespace pellora::ui
