#include "app/shell/AppLifetime.hpp"

#include <QCoreApplication>
#include <QEvent>
#include <QQmlEngine>

#include "app/model/AppModel.hpp"
#include "app/shell/AppCommands.hpp"
#include "app/shell/AppContext.hpp"
#include "base/async/WorkerPool.hpp"
#include "player/mpv/MPVPlaybackEngine.hpp"
#include "ui/window/FinishIncubations.hpp"

namespace pellora::app {

AppLifetime::AppLifetime() = default;

AppLifetime::~AppLifetime() { quit(); }

void AppLifetime::setEngine(std::unique_ptr<QQmlEngine> engine) { m_engine = std::move(engine); }

void AppLifetime::setModel(std::unique_ptr<AppModel> model) { m_model = std::move(model); }

void AppLifetime::setShell(std::unique_ptr<AppContext> context, std::unique_ptr<AppCommands> commands) {
    m_context = std::move(context);
    m_commands = std::move(commands);
}

void AppLifetime::quit() {
    if (m_quit) return;
    m_quit = true;
    // Views whose deletion was deferred (a rehearsed view, a retired player) go before the models
    // they bind to, as the event loop would have had them go.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // What the views were still making between frames (a shelf's cards, a view rehearsed ahead)
    // is finished before they go, never cut off halfway (see FinishIncubations).
    if (m_engine) ui::finishIncubations(*m_engine);
    if (m_context) m_context->releaseWindows();
    m_engine.reset();
    m_commands.reset();
    m_context.reset();
    player::MPVPlaybackEngine::finishShutdowns();
    base::WorkerPool::stopAll();
    // A task suspended on the main thread holds what it awaits (the download monitor, a service's
    // executor): dropped here, it lets go of them while the services exist.
    m_mainContext.shutDown();
    m_model.reset();
}

}  // namespace pellora::app
