#pragma once
// Makes one StreamSessionController per call over the application's one torrent session and
// stream server, each with a configuration asked for afresh. Runs on the caller's thread; copies
// share the session and the server.

#include <functional>
#include <memory>

#include <asio/any_io_executor.hpp>

#include "base/async/Clock.hpp"
#include "engine/play/StreamControllerFactory.hpp"
#include "engine/stream/StreamControllerConfiguration.hpp"

namespace pellora::torrent {
class TorrentSession;
}
namespace pellora::core {
class StreamServer;
}

namespace pellora::engine {

class SessionControllerFactory final : public StreamControllerFactory {
public:
    // `configuration` may be called from any thread. Without a clock controllers run on the
    // machine's steady clock.
    SessionControllerFactory(asio::any_io_executor executor, std::shared_ptr<torrent::TorrentSession> session,
                             std::shared_ptr<core::StreamServer> server,
                             std::function<StreamControllerConfiguration()> configuration,
                             std::shared_ptr<base::Clock> clock = nullptr)
        : m_executor(std::move(executor)),
          m_session(std::move(session)),
          m_server(std::move(server)),
          m_configuration(std::move(configuration)),
          m_clock(std::move(clock)) {}

    std::shared_ptr<StreamControlling> makeController() override;

private:
    asio::any_io_executor m_executor;
    std::shared_ptr<torrent::TorrentSession> m_session;
    std::shared_ptr<core::StreamServer> m_server;
    std::function<StreamControllerConfiguration()> m_configuration;
    std::shared_ptr<base::Clock> m_clock;
};

}  // namespace pellora::engine
