/*
 * Owns the stream server and hands out one shared torrent session, created on first request and
 * kept until it is taken out.
 */
#include "app/services/EngineHost.hpp"

#include <utility>

#include "core/streaming/StreamServer.hpp"
#include "torrent/TorrentSession.hpp"

namespace pellora::app {

EngineHost::EngineHost(const asio::any_io_executor& executor, SessionFactory makeSession)
    : m_server(core::StreamServer::create(executor, kChunkSize, kMaxConnections)),
      m_makeSession(makeSession ? std::move(makeSession) : [](const torrent::SessionConfiguration& configuration) {
          return torrent::TorrentSession::start(configuration);
      }) {}

std::shared_ptr<torrent::TorrentSession> EngineHost::currentSession() const {
    const std::lock_guard lock(m_mutex);
    return m_session;
}

// Creating under the lock makes simultaneous callers wait and share one session. Once it exists,
// `configuration` is ignored.
std::shared_ptr<torrent::TorrentSession> EngineHost::session(const torrent::SessionConfiguration& configuration) {
    const std::lock_guard lock(m_mutex);
    if (!m_session) m_session = m_makeSession(configuration);
    return m_session;
}

// The caller receives the slot's reference, so dropping it happens outside the lock.
std::shared_ptr<torrent::TorrentSession> EngineHost::takeSession() {
    const std::lock_guard lock(m_mutex);
    return std::exchange(m_session, nullptr);
}

}  // namespace pellora::app
