#include "torrent/EventHub.hpp"

namespace pellora::torrent {

std::optional<int> EventHub::listenPort(ListenKind kind) const {
    std::lock_guard lock(m_portsLock);
    if (auto found = m_listenPorts.find(kind); found != m_listenPorts.end()) return found->second;
    return std::nullopt;
}

void EventHub::publish(const TorrentEvent& event) {
    // Recorded first, so a subscriber that sees the listening event also finds its port.
    if (const auto* listening = std::get_if<events::Listening>(&event)) {
        std::lock_guard lock(m_portsLock);
        m_listenPorts[listening->kind] = listening->port;
    }
    m_fanOut.publish(event);
}

}  // namespace pellora::torrent
