#pragma once
// The stream server and the slot of the application's single torrent session, shared by downloads,
// streaming, the download monitor and the activity actions. It has no executor of its own: its one
// mutex guards the slot and is held only to read it, to create the session inside it (on the main
// thread) or to take it out at shutdown. Any thread.

#include <functional>
#include <memory>
#include <mutex>

#include <asio/any_io_executor.hpp>

#include "torrent/SessionConfiguration.hpp"

namespace pellora::core {
class StreamServer;
}
namespace pellora::torrent {
class TorrentSession;
}

namespace pellora::app {

class EngineHost final {
public:
    // How a session is made; the application starts a real one, tests hand in fakes.
    using SessionFactory =
        std::function<std::shared_ptr<torrent::TorrentSession>(const torrent::SessionConfiguration&)>;

    static constexpr int kChunkSize = 262144;
    static constexpr int kMaxConnections = 256;

    // The server is built here but not started. An empty factory starts real sessions.
    EngineHost(const asio::any_io_executor& executor, SessionFactory makeSession = {});
    EngineHost(const EngineHost&) = delete;
    EngineHost& operator=(const EngineHost&) = delete;

    const std::shared_ptr<core::StreamServer>& server() const noexcept { return m_server; }

    // The session if one exists; never creates one.
    std::shared_ptr<torrent::TorrentSession> currentSession() const;
    // The session, made with `configuration` inside the lock when there is none yet. A failed
    // construction leaves the slot empty and throws its error.
    std::shared_ptr<torrent::TorrentSession> session(const torrent::SessionConfiguration& configuration);
    // Takes the session out, leaving the slot empty.
    std::shared_ptr<torrent::TorrentSession> takeSession();

private:
    std::shared_ptr<core::StreamServer> m_server;
    SessionFactory m_makeSession;
    mutable std::mutex m_mutex;
    std::shared_ptr<torrent::TorrentSession> m_session;
};

}  // namespace pellora::app
