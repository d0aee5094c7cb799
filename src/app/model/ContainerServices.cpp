/*
 * Adapts one AppServices container to the interfaces the model and its screens use: general
 * services, activity, catalogue and settings, each adapter sharing ownership of the container.
 * Most calls are plain forwarding, with texts converted to UTF-8 or info hashes and run results
 * cut down to a count. Torrent control goes to the engine's current session, looked up at each
 * call, while stored rows and monitoring are reached through the container and need no session.
 * `buildLiveLibrary` puts the real library and these adapters over the same container.
 */
#include "app/model/ContainerServices.hpp"

#include "app/model/ContainerSettings.hpp"
#include "app/player/PlayerPresenter.hpp"
#include "app/services/AppServices.hpp"
#include "app/services/DownloadMonitor.hpp"
#include "core/library/SqlLibraryRepository.hpp"
#include "core/library/SqlWatchStateRepository.hpp"
#include "engine/host/EngineHost.hpp"
#include "torrent/TorrentError.hpp"
#include "torrent/TorrentSession.hpp"
#include "ui/TextConversion.hpp"

namespace pellora::app {

// --- ContainerModelServices ----------------------------------------------------------------------

ContainerModelServices::ContainerModelServices(std::shared_ptr<AppServices> services)
    : m_services(std::move(services)),
      m_catalogue(std::make_shared<ContainerCatalogue>(m_services)),
      m_activity(std::make_shared<ContainerActivity>(m_services)),
      m_settings(std::make_shared<ContainerSettings>(m_services)) {}

// The container's callback is never left empty: passing none installs one that does nothing, which
// also silences an earlier one.
void ContainerModelServices::setAnnounce(Announce announce) {
    if (!announce) announce = [](const QString&, const std::optional<QString>&, const QString&) {};
    m_services->announce = std::move(announce);
}

AppModelServices::Readiness ContainerModelServices::readiness() const {
    return {m_services->indexerCount(), m_services->hasMetadataKey()};
}

// Disconnecting before connecting keeps a single callback in force, and passing an empty one just
// stops the reports. The container is also the connections' context object, so they end when it is
// destroyed.
void ContainerModelServices::setReadinessDidChange(std::function<void()> didChange) {
    for (const auto& connection : m_readinessConnections) QObject::disconnect(connection);
    m_readinessConnections.clear();
    if (!didChange) return;
    m_readinessConnections.push_back(
        QObject::connect(m_services.get(), &AppServices::indexerCountChanged, m_services.get(), didChange));
    m_readinessConnections.push_back(
        QObject::connect(m_services.get(), &AppServices::hasMetadataKeyChanged, m_services.get(), didChange));
}

// As with the notices, an empty callback is swapped for one that does nothing.
void ContainerModelServices::setLibraryDidChange(std::function<void()> libraryDidChange) {
    if (!libraryDidChange) libraryDidChange = [] {};
    m_services->libraryDidChange = std::move(libraryDidChange);
}

asio::awaitable<void> ContainerModelServices::start() {
    // Holding the container in the coroutine's frame lets the start-up finish even if the model
    // drops this object while it is suspended.
    auto services = m_services;
    co_await services->start();
}

// Awaits the filling step by itself, so a caller can wait for the library without waiting for all
// of `start`.
asio::awaitable<void> ContainerModelServices::libraryFilled() {
    auto services = m_services;
    co_await services->fillLibrary();
}

asio::awaitable<void> ContainerModelServices::play(PlayTarget target) {
    auto services = m_services;
    co_await services->play(std::move(target));
}

asio::awaitable<void> ContainerModelServices::setWatched(base::Uuid titleId, bool watched) {
    auto services = m_services;
    co_await services->setWatched(titleId, watched);
}

void ContainerModelServices::noteLibraryChanged() { m_services->noteLibraryChanged(); }

// Dereferenced without a test, as are the watch states below: the container must have both
// repositories before the model writes through them.
core::LibraryRepository& ContainerModelServices::library() { return *m_services->library(); }

core::WatchStateRepository& ContainerModelServices::watchStates() { return *m_services->watchStates(); }

// The same object at every call, so connections made to its signals stay good for as long as this
// adapter lives.
std::shared_ptr<CatalogueServices> ContainerModelServices::catalogue() { return m_catalogue; }

std::shared_ptr<ActivityServices> ContainerModelServices::activity() { return m_activity; }

std::shared_ptr<SettingsServices> ContainerModelServices::settings() { return m_settings; }

// --- ContainerActivity ---------------------------------------------------------------------------

namespace {

// An info hash as the activity rows carry it; a text that is none names no torrent.
base::InfoHash infoHashOf(const std::string& text) {
    // The thrown code is the one `removeWithFiles` catches, so a malformed text and a torrent the
    // session doesn't know end in the same result there.
    if (const auto hash = base::InfoHash::parse(text)) return *hash;
    throw torrent::TorrentError(torrent::TorrentError::Code::notFound, "That download isn't known.");
}

}  // namespace

ContainerActivity::ContainerActivity(std::shared_ptr<AppServices> services) : m_services(std::move(services)) {}

base::AsyncQueue<std::vector<core::Torrent>> ContainerActivity::observeTorrents() {
    return m_services->torrents()->observeTorrents();
}

// Only the number of grabbed releases is kept from the run's result.
asio::awaitable<std::int64_t> ContainerActivity::searchNow(base::Uuid titleID) {
    const auto result = co_await m_services->searchNow(titleID);
    co_return result.grabbed;
}

bool ContainerActivity::hasSession() const { return m_services->engineHost()->currentSession() != nullptr; }

// Without a session the answer is false before the text is looked at, so a malformed hash throws
// only while a session runs.
asio::awaitable<bool> ContainerActivity::isPaused(std::string infoHash) {
    const auto session = m_services->engineHost()->currentSession();
    if (!session) co_return false;
    const auto status = co_await session->status(infoHashOf(infoHash));
    co_return status.isPaused;
}

// Does nothing without a session, whatever the text. With one, a text that is no info hash throws
// `notFound`, and the session's own errors pass through; `resume` behaves alike.
asio::awaitable<void> ContainerActivity::pause(std::string infoHash) {
    if (const auto session = m_services->engineHost()->currentSession()) co_await session->pause(infoHashOf(infoHash));
}

asio::awaitable<void> ContainerActivity::resume(std::string infoHash) {
    if (const auto session = m_services->engineHost()->currentSession()) co_await session->resume(infoHashOf(infoHash));
}

// Reports `notFound` in three cases: no session is running, the text is no info hash, or the
// session doesn't know the torrent.
asio::awaitable<ActivityServices::Removal> ContainerActivity::removeWithFiles(std::string infoHash) {
    const auto session = m_services->engineHost()->currentSession();
    if (!session) co_return Removal::notFound;
    try {
        co_await session->remove(infoHashOf(infoHash), true);
    } catch (const torrent::TorrentError& error) {
        // Other codes are rethrown unchanged, so a removal that really failed isn't mistaken for a
        // torrent that was already gone.
        if (error.code() != torrent::TorrentError::Code::notFound) throw;
        co_return Removal::notFound;
    }
    co_return Removal::removed;
}

// A text that is no info hash is ignored here, whereas `removeStoredRow` throws for it.
asio::awaitable<void> ContainerActivity::forgetMonitored(std::string infoHash) {
    if (const auto hash = base::InfoHash::parse(infoHash)) co_await m_services->monitor()->remove(*hash);
}

// Works on the stored row alone and leaves the session untouched, so it can follow a
// `removeWithFiles` that answered `notFound`.
asio::awaitable<void> ContainerActivity::removeStoredRow(std::string infoHash) {
    co_await m_services->torrents()->remove(infoHashOf(infoHash));
}

// Read from the stored row and not from the session, so the path is available while no engine
// runs. An unreadable hash and a missing row both give none.
asio::awaitable<std::optional<std::filesystem::path>> ContainerActivity::savePath(std::string infoHash) {
    const auto hash = base::InfoHash::parse(infoHash);
    if (!hash) co_return std::nullopt;
    const auto row = co_await m_services->torrents()->torrent(*hash);
    if (!row) co_return std::nullopt;
    co_return std::filesystem::path(row->savePath);
}

void ContainerActivity::noteLibraryChanged() { m_services->noteLibraryChanged(); }

// --- ContainerCatalogue --------------------------------------------------------------------------

ContainerCatalogue::ContainerCatalogue(std::shared_ptr<AppServices> services) : m_services(std::move(services)) {
    // Signal to signal: the container's change is emitted again as this object's own, so screens
    // need to know only the catalogue interface. Qt drops the connection when either object is
    // destroyed.
    QObject::connect(m_services.get(), &AppServices::hasMetadataKeyChanged, this,
                     &CatalogueServices::hasMetadataKeyChanged);
}

bool ContainerCatalogue::hasMetadataKey() const { return m_services->hasMetadataKey(); }

asio::awaitable<QSet<QString>> ContainerCatalogue::libraryCatalogueIDs() {
    // As in the model services, the local copy keeps the container alive across the await. Nothing
    // is caught in these operations, so the container's errors reach the screen that awaits them.
    auto services = m_services;
    co_return co_await services->libraryCatalogueIDs();
}

asio::awaitable<std::vector<BrowseHit>> ContainerCatalogue::browseSearch(std::string query) {
    auto services = m_services;
    co_return co_await services->browseSearch(std::move(query));
}

asio::awaitable<std::vector<CatalogueResult>> ContainerCatalogue::catalogueSearch(std::string query) {
    auto services = m_services;
    co_return co_await services->catalogueSearch(std::move(query));
}

asio::awaitable<core::Title> ContainerCatalogue::addToLibrary(CatalogueResult result,
                                                              core::QualityProfileConfig preset) {
    auto services = m_services;
    co_return co_await services->addToLibrary(std::move(result), std::move(preset));
}

asio::awaitable<core::Title> ContainerCatalogue::addPosterItemToLibrary(ui::PosterItem item) {
    auto services = m_services;
    co_return co_await services->addPosterItemToLibrary(std::move(item));
}

// The container takes its ids as UTF-8 text, so the Qt string is converted on the way in;
// `browseDetails` and `grabsForTitle` do the same.
asio::awaitable<std::optional<core::Title>> ContainerCatalogue::libraryTitleForCatalogueID(QString id) {
    auto services = m_services;
    co_return co_await services->libraryTitleForCatalogueID(ui::utf8(id));
}

// Asked of the class and not of this container, as is remembering it below, so no container state
// takes part in the choice.
core::QualityProfileConfig ContainerCatalogue::defaultQualityPreset() const {
    return AppServices::defaultQualityPreset();
}

void ContainerCatalogue::rememberQualityPreset(const core::QualityProfileConfig& preset) {
    AppServices::rememberQualityPreset(preset);
}

asio::awaitable<DiscoverSnapshot> ContainerCatalogue::discoverSnapshot() {
    auto services = m_services;
    co_return co_await services->discoverSnapshot();
}

asio::awaitable<std::vector<ui::PosterItem>> ContainerCatalogue::filteredPicks(std::optional<std::int64_t> genre,
                                                                               std::optional<std::int64_t> provider) {
    auto services = m_services;
    co_return co_await services->filteredPicks(genre, provider);
}

asio::awaitable<std::vector<CalendarEvent>> ContainerCatalogue::calendarEvents(base::Date start, std::int64_t days) {
    auto services = m_services;
    co_return co_await services->calendarEvents(start, days);
}

// Returns at once without fetching and doesn't check the age of what was kept. An empty list can
// mean that nothing was kept yet or that the kept window had no events.
std::vector<CalendarEvent> ContainerCatalogue::cachedCalendarEvents() const {
    if (!m_services->calendarCache) return {};
    return m_services->calendarCache->value;
}

asio::awaitable<std::optional<BrowseDetails>> ContainerCatalogue::browseDetails(QString id) {
    auto services = m_services;
    co_return co_await services->browseDetails(ui::utf8(id));
}

asio::awaitable<Filmography> ContainerCatalogue::personFilmography(std::int64_t id) {
    auto services = m_services;
    co_return co_await services->personFilmography(id);
}

asio::awaitable<std::vector<core::Grab>> ContainerCatalogue::grabsForTitle(QString id) {
    auto services = m_services;
    co_return co_await services->grabsForTitle(ui::utf8(id));
}

// Runs the same container search as the activity screen's `searchNow`, and likewise hands back
// just the count of grabs.
asio::awaitable<std::int64_t> ContainerCatalogue::searchNow(base::Uuid titleID) {
    auto services = m_services;
    const engine::AutomationRunResult result = co_await services->searchNow(titleID);
    co_return result.grabbed;
}

asio::awaitable<void> ContainerCatalogue::monitorTitle(base::Uuid titleID) {
    auto services = m_services;
    co_await services->monitorTitle(titleID);
}

// --- The live builder ----------------------------------------------------------------------------

LiveLibrary buildLiveLibrary(ContainerOptions options, std::shared_ptr<ui::Scheduler> scheduler,
                             PlayerPresenting* presenter) {
    // The database and secret store are handed over to the container, which leaves `options`
    // without them.
    auto container =
        AppServices::create(options.demo, options.fixtures, std::move(options.database), std::move(options.secrets));
    // Set before the container is handed to anyone, so no play request can arrive ahead of it. The
    // container holds a plain pointer, and the presenter must live longer.
    container->presenter = presenter;
    // Playback then runs on the same scheduler as the library, which takes over the pointer below.
    if (scheduler) container->playbackClock = scheduler;
    // The library keeps the function made from this, and a weak pointer stops it from holding the
    // container alive.
    std::weak_ptr<AppServices> weak = container;
    // Called from the library's operations, which the model awaits on the main thread.
    RealLibrary::MetadataClient tmdb = [weak]() -> asio::awaitable<std::shared_ptr<core::TMDBClient>> {
        // The client is asked for at each call and not stored, so the library gets the one the
        // container has at that moment.
        if (auto services = weak.lock()) co_return services->tmdbClient();
        co_return nullptr;
    };
    auto source = std::make_shared<RealLibrary>(container->database(), container->monitor(), std::move(tmdb),
                                                std::move(scheduler));
    // The braces evaluate from left to right, and the container is given away last because the
    // library's construction above still needs it.
    return {std::move(source), std::make_shared<ContainerModelServices>(std::move(container))};
}

std::unique_ptr<AppModel> makeAppModel() {
    AppModelEnvironment environment;
    environment.scheduler = std::make_shared<ui::QtScheduler>();
    // A copy for the lambda, made while the environment still holds its scheduler; the order in
    // which the call below evaluates its arguments isn't fixed.
    const auto scheduler = environment.scheduler;
    // The builder runs only when real data is wanted, so with sample data no container is created
    // and the presenter isn't touched.
    return makeAppModel(std::move(environment), [scheduler](ContainerOptions options) {
        return buildLiveLibrary(std::move(options), scheduler, &PlayerPresenter::shared());
    });
}

}  // namespace pellora::app
