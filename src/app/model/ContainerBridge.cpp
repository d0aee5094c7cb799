/*
 * Passes the model's service calls on to one shared AppServices container, and builds the real
 * library and this adapter over that same container. Callbacks are stored in the container or
 * connected to its signals, while operations are awaited through it. The library gets the
 * container's database and monitor directly, but reaches its metadata client through a weak
 * pointer. `makeAppModel` ties these together with one scheduler for the model, the library and
 * the playback clock.
 */
#include "app/model/ContainerBridge.hpp"

#include "app/player/PlayerPresenter.hpp"
#include "app/services/AppServices.hpp"
#include "app/services/DownloadMonitor.hpp"
#include "base/Error.hpp"
#include "core/library/SqlLibraryRepository.hpp"
#include "core/library/SqlWatchStateRepository.hpp"
#include "ui/Localized.hpp"

namespace pellora::app {

// --- ContainerModelServices ----------------------------------------------------------------------

ContainerModelServices::ContainerModelServices(std::shared_ptr<AppServices> services)
    : m_services(std::move(services)) {}

// An empty function becomes one that does nothing, so the container can call it without testing it
// first.
void ContainerModelServices::setAnnounce(Announce announce) {
    if (!announce) announce = [](const QString&, const std::optional<QString>&, const QString&) {};
    m_services->announce = std::move(announce);
}

AppModelServices::Readiness ContainerModelServices::readiness() const {
    return {m_services->indexerCount(), m_services->hasMetadataKey()};
}

// The old connections go first, so a replaced callback is never run again; an empty one only
// disconnects. The two signals are connected separately, so a change of both runs the callback
// twice.
void ContainerModelServices::setReadinessDidChange(std::function<void()> didChange) {
    for (const auto& connection : m_readinessConnections) QObject::disconnect(connection);
    m_readinessConnections.clear();
    if (!didChange) return;
    m_readinessConnections.push_back(
        QObject::connect(m_services.get(), &AppServices::indexerCountChanged, m_services.get(), didChange));
    m_readinessConnections.push_back(
        QObject::connect(m_services.get(), &AppServices::hasMetadataKeyChanged, m_services.get(), didChange));
}

void ContainerModelServices::setLibraryDidChange(std::function<void()> libraryDidChange) {
    if (!libraryDidChange) libraryDidChange = [] {};
    m_services->libraryDidChange = std::move(libraryDidChange);
}

asio::awaitable<void> ContainerModelServices::start() {
    // The copy lives in the coroutine's frame and keeps the container alive until the await ends,
    // even if this object is destroyed meanwhile. The other operations here do the same.
    auto services = m_services;
    co_await services->start();
}

asio::awaitable<void> ContainerModelServices::playTitle(base::Uuid titleId) {
    auto services = m_services;
    co_await services->play(PlayTarget::title(titleId));
}

asio::awaitable<void> ContainerModelServices::playEpisode(base::Uuid titleId, std::int64_t season,
                                                          std::int64_t episode) {
    auto services = m_services;
    co_await services->play(PlayTarget::episode(titleId, season, episode));
}

asio::awaitable<void> ContainerModelServices::playSeason(base::Uuid titleId, std::int64_t season,
                                                         std::optional<std::int64_t> startingAt) {
    auto services = m_services;
    co_await services->play(PlayTarget::season(titleId, season, startingAt));
}

asio::awaitable<void> ContainerModelServices::setWatched(base::Uuid titleId, bool watched) {
    auto services = m_services;
    co_await services->setWatched(titleId, watched);
}

void ContainerModelServices::noteLibraryChanged() { m_services->noteLibraryChanged(); }

// The pointer is dereferenced untested, so the container must have its repository by the time this
// is called.
core::LibraryRepository& ContainerModelServices::library() { return *m_services->library(); }

core::WatchStateRepository& ContainerModelServices::watchStates() { return *m_services->watchStates(); }

// The `co_return` after the throw makes this a coroutine, so the error reaches the caller at the
// await and not at the call itself.
asio::awaitable<core::Title> ContainerModelServices::addPosterItemToLibrary(ui::PosterItem) {
    // Adding from the catalogue comes with the discover and add-title screens.
    throw base::Error(ui::localized("Adding titles from the catalogue isn't available yet.").toStdString());
    co_return core::Title{};
}

asio::awaitable<std::optional<core::Title>> ContainerModelServices::libraryTitleForCatalogueID(QString) {
    co_return std::nullopt;
}

// --- The live builder ----------------------------------------------------------------------------

LiveLibrary buildLiveLibrary(ContainerOptions options, std::shared_ptr<ui::Scheduler> scheduler,
                             PlayerPresenting* presenter) {
    auto container =
        AppServices::create(options.demo, options.fixtures, std::move(options.database), std::move(options.secrets));
    // A plain pointer that the container doesn't own, so the presenter has to outlive it.
    container->presenter = presenter;
    // Copied, because the scheduler is moved into the library further down. With none given, the
    // container keeps the clock it has.
    if (scheduler) container->playbackClock = scheduler;
    // The library stores the function below; a weak pointer keeps it from prolonging the
    // container's life. Once the container has gone, the function yields a null client.
    std::weak_ptr<AppServices> weak = container;
    // Called from the library's operations, which the model awaits on the main thread.
    RealLibrary::MetadataClient tmdb = [weak]() -> asio::awaitable<std::shared_ptr<core::TMDBClient>> {
        if (auto services = weak.lock()) co_return services->tmdbClient();
        co_return nullptr;
    };
    auto source = std::make_shared<RealLibrary>(container->database(), container->monitor(), std::move(tmdb),
                                                std::move(scheduler));
    // The container is moved only here, after its database and monitor have been read for the
    // library.
    return {std::move(source), std::make_shared<ContainerModelServices>(std::move(container))};
}

std::unique_ptr<AppModel> makeAppModel() {
    AppModelEnvironment environment;
    environment.scheduler = std::make_shared<ui::QtScheduler>();
    // Taken out before the call, since the environment may be moved from before the lambda's
    // capture is evaluated.
    const auto scheduler = environment.scheduler;
    return makeAppModel(std::move(environment), [scheduler](ContainerOptions options) {
        return buildLiveLibrary(std::move(options), scheduler, &PlayerPresenter::shared());
    });
}

}  // namespace pellora::app
