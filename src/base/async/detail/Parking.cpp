#include "base/async/detail/Parking.hpp"

#include <mutex>
#include <unordered_map>
#include <vector>

#include <asio/execution/context.hpp>
#include <asio/execution/outstanding_work.hpp>
#include <asio/execution_context.hpp>
#include <asio/prefer.hpp>
#include <asio/query.hpp>

#include "base/async/PostHome.hpp"

namespace pellora::base::detail {

// The parked waits of one execution context. When the context shuts down (its destructor), the
// coroutines still parked are released like Asio's own pending operations, so nothing leaks.
struct ParkingRegistry {
    std::mutex mutex;
    bool shutDown = false;
    std::unordered_map<const Parked*, std::weak_ptr<Parked>> parked;

    void shutdown() {
        std::vector<std::shared_ptr<Parked>> release;
        {
            std::lock_guard lock(mutex);
            shutDown = true;
            for (auto& [key, weak] : parked) {
                if (auto strong = weak.lock()) release.push_back(std::move(strong));
            }
            parked.clear();
        }
        for (auto& p : release) p->releaseAtShutdown();
    }
};

namespace {

class ParkingService final : public asio::execution_context::service {
public:
    static asio::execution_context::id id;

    explicit ParkingService(asio::execution_context& context)
        : asio::execution_context::service(context), m_registry(std::make_shared<ParkingRegistry>()) {}

    const std::shared_ptr<ParkingRegistry>& registry() const { return m_registry; }

private:
    void shutdown() override { m_registry->shutdown(); }

    std::shared_ptr<ParkingRegistry> m_registry;
};

asio::execution_context::id ParkingService::id;

}  // namespace

Parked::Parked(asio::any_io_executor executor) : m_executor(std::move(executor)) {}

Parked::~Parked() {
    if (m_registry) {
        std::lock_guard lock(m_registry->mutex);
        m_registry->parked.erase(this);
    }
}

void Parked::enrol(CancelAction onCancel) {
    m_onCancel = std::move(onCancel);
    asio::execution_context& context = asio::query(m_executor, asio::execution::context);
    auto registry = asio::use_service<ParkingService>(context).registry();
    std::lock_guard lock(registry->mutex);
    if (registry->shutDown) return;
    registry->parked.emplace(this, weak_from_this());
    m_registry = std::move(registry);
}

void Parked::resume(bool cancelled) {
    if (m_resumed.exchange(true, std::memory_order_acq_rel)) return;
    // The executor leaves with the resumption, counted: the resuming thread (often another
    // context's) may hold the last reference to this wait after the coroutine has gone on, and must
    // not hold the coroutine's strand then. Let go of here while `home` still shares it.
    auto home = asio::prefer(m_executor, asio::execution::outstanding_work.tracked);
    m_executor = asio::any_io_executor();
    postHome(std::move(home), [self = shared_from_this(), cancelled] { self->invoke(cancelled); });
}

void Parked::cancel() {
    if (m_onCancel && !resumed()) m_onCancel(shared_from_this());
}

void Parked::releaseAtShutdown() noexcept {
    if (!m_resumed.exchange(true, std::memory_order_acq_rel)) drop();
}

void ParkedCancelHandler::operator()(asio::cancellation_type_t type) const {
    if (type == asio::cancellation_type::none) return;
    if (auto p = parked.lock()) p->cancel();
}

}  // namespace pellora::base::detail
