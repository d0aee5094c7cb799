/*
 * Passes the shared session and server to each new controller, calling the configuration function
 * once per controller.
 */
#include "engine/play/SessionControllerFactory.hpp"

#include "engine/stream/StreamSessionController.hpp"

namespace pellora::engine {

std::shared_ptr<StreamControlling> SessionControllerFactory::makeController() {
    return StreamSessionController::create(m_executor, m_session, m_server, m_configuration(), m_clock);
}

}  // namespace pellora::engine
