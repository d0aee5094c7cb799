#include "torrent/EventHub.hpp"

#include <vector>

namespace pellora::torrent {

base::AsyncQueue<TorrentEvent> EventHub::events() {
    auto [consumer, producer] = base::AsyncQueue<TorrentEvent>::create(base::Buffering::unbounded());
    uint64_t id = 0;
    {
        std::lock_guard lock(m_lock);
        id = m_nextSubscriber++;
        m_subscribers.emplace(id, producer);
    }
    // Set outside the lock: on a stream that has already ended the hook runs at once.
    producer.onTermination([weak = weak_from_this(), id](base::Termination) {
        auto hub = weak.lock();
        if (!hub) return;
        std::optional<base::AsyncQueue<TorrentEvent>::Producer> removed;
        std::lock_guard lock(hub->m_lock);
        if (auto found = hub->m_subscribers.find(id); found != hub->m_subscribers.end()) {
            removed = std::move(found->second);
            hub->m_subscribers.erase(found);
        }
    });
    return std::move(consumer);
}

std::optional<int> EventHub::listenPort(ListenKind kind) const {
    std::lock_guard lock(m_lock);
    if (auto found = m_listenPorts.find(kind); found != m_listenPorts.end()) return found->second;
    return std::nullopt;
}

void EventHub::publish(const TorrentEvent& event) {
    std::vector<base::AsyncQueue<TorrentEvent>::Producer> targets;
    {
        std::lock_guard lock(m_lock);
        if (const auto* listening = std::get_if<events::Listening>(&event)) {
            m_listenPorts[listening->kind] = listening->port;
        }
        targets.reserve(m_subscribers.size());
        for (const auto& [id, producer] : m_subscribers) targets.push_back(producer);
    }
    for (const auto& producer : targets) producer.push(event);
}

void EventHub::finishAll() {
    std::unordered_map<uint64_t, base::AsyncQueue<TorrentEvent>::Producer> finishing;
    {
        std::lock_guard lock(m_lock);
        finishing.swap(m_subscribers);
    }
    for (const auto& [id, producer] : finishing) producer.finish();
}

std::size_t EventHub::subscriberCount() const {
    std::lock_guard lock(m_lock);
    return m_subscribers.size();
}

}  // namespace pellora::torrent
