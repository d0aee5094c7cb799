#pragma once
// Fans the session's events out to every subscriber and remembers the latest listening port of each
// socket kind. Publishing runs on the C interface's alert thread and only enqueues: each subscriber has
// its own unbounded stream, so no reader ever holds up the alert thread. Every member is thread-safe.

#include <memory>
#include <mutex>
#include <optional>
#include <unordered_map>

#include "base/async/AsyncQueue.hpp"
#include "base/async/FanOut.hpp"
#include "torrent/TorrentEvent.hpp"

namespace pellora::torrent {

class EventHub {
public:
    static std::shared_ptr<EventHub> create() { return std::shared_ptr<EventHub>(new EventHub()); }

    // A new stream of every event published from now on; it leaves the hub when it ends.
    base::AsyncQueue<TorrentEvent> events() { return m_fanOut.subscribe(); }
    // The port of the latest listening event of that kind.
    std::optional<int> listenPort(ListenKind kind) const;
    void publish(const TorrentEvent& event);
    // Ends every current stream; the listening ports are kept and later streams are still taken.
    void finishAll() { m_fanOut.finishSubscriptions(); }
    std::size_t subscriberCount() const { return m_fanOut.subscriberCount(); }

private:
    EventHub() = default;

    base::FanOut<TorrentEvent> m_fanOut;
    mutable std::mutex m_portsLock;
    std::unordered_map<ListenKind, int> m_listenPorts;
};

}  // namespace pellora::torrent
