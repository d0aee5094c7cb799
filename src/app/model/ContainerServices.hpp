#pragma once
// The service container as the application model sees it (its narrow view of `AppServices`), and
// the factory's live builder that makes the container and the real library over its members.
// Main thread.

#include <memory>
#include <vector>

#include <QMetaObject>

#include "app/model/AppModelFactory.hpp"
#include "app/model/AppModelServices.hpp"
#include "app/model/RealLibrary.hpp"

namespace pellora::app {

class AppServices;
class PlayerPresenting;

class ContainerModelServices final : public AppModelServices {
public:
    explicit ContainerModelServices(std::shared_ptr<AppServices> services);

    void setAnnounce(Announce announce) override;
    void setLibraryDidChange(std::function<void()> libraryDidChange) override;
    Readiness readiness() const override;
    void setReadinessDidChange(std::function<void()> didChange) override;
    asio::awaitable<void> start() override;
    asio::awaitable<void> libraryFilled() override;
    asio::awaitable<void> play(PlayTarget target) override;
    asio::awaitable<void> setWatched(base::Uuid titleId, bool watched) override;
    void noteLibraryChanged() override;
    core::LibraryRepository& library() override;
    core::WatchStateRepository& watchStates() override;
    std::shared_ptr<CatalogueServices> catalogue() override;
    std::shared_ptr<ActivityServices> activity() override;
    std::shared_ptr<SettingsServices> settings() override;

    const std::shared_ptr<AppServices>& container() const { return m_services; }

private:
    std::shared_ptr<AppServices> m_services;
    std::vector<QMetaObject::Connection> m_readinessConnections;
    std::shared_ptr<CatalogueServices> m_catalogue;
    std::shared_ptr<ActivityServices> m_activity;
    std::shared_ptr<SettingsServices> m_settings;
};

// The container's torrent session, monitor and torrent repository as the activity screen sees them.
class ContainerActivity final : public ActivityServices {
public:
    explicit ContainerActivity(std::shared_ptr<AppServices> services);

    base::AsyncQueue<std::vector<core::Torrent>> observeTorrents() override;
    asio::awaitable<std::int64_t> searchNow(base::Uuid titleID) override;
    bool hasSession() const override;
    asio::awaitable<bool> isPaused(std::string infoHash) override;
    asio::awaitable<void> pause(std::string infoHash) override;
    asio::awaitable<void> resume(std::string infoHash) override;
    asio::awaitable<Removal> removeWithFiles(std::string infoHash) override;
    asio::awaitable<void> forgetMonitored(std::string infoHash) override;
    asio::awaitable<void> removeStoredRow(std::string infoHash) override;
    asio::awaitable<std::optional<std::filesystem::path>> savePath(std::string infoHash) override;
    void noteLibraryChanged() override;

private:
    std::shared_ptr<AppServices> m_services;
};

// The container's catalogue operations as the screens see them.
class ContainerCatalogue final : public CatalogueServices {
public:
    explicit ContainerCatalogue(std::shared_ptr<AppServices> services);

    bool hasMetadataKey() const override;
    asio::awaitable<QSet<QString>> libraryCatalogueIDs() override;
    asio::awaitable<std::vector<BrowseHit>> browseSearch(std::string query) override;
    asio::awaitable<std::vector<CatalogueResult>> catalogueSearch(std::string query) override;
    asio::awaitable<core::Title> addToLibrary(CatalogueResult result, core::QualityProfileConfig preset) override;
    asio::awaitable<core::Title> addPosterItemToLibrary(ui::PosterItem item) override;
    asio::awaitable<std::optional<core::Title>> libraryTitleForCatalogueID(QString id) override;
    core::QualityProfileConfig defaultQualityPreset() const override;
    void rememberQualityPreset(const core::QualityProfileConfig& preset) override;
    asio::awaitable<DiscoverSnapshot> discoverSnapshot() override;
    asio::awaitable<std::vector<ui::PosterItem>> filteredPicks(std::optional<std::int64_t> genre,
                                                               std::optional<std::int64_t> provider) override;
    asio::awaitable<std::vector<CalendarEvent>> calendarEvents(base::Date start, std::int64_t days) override;
    std::vector<CalendarEvent> cachedCalendarEvents() const override;
    asio::awaitable<std::optional<BrowseDetails>> browseDetails(QString id) override;
    asio::awaitable<Filmography> personFilmography(std::int64_t id) override;
    asio::awaitable<std::vector<core::Grab>> grabsForTitle(QString id) override;
    asio::awaitable<std::int64_t> searchNow(base::Uuid titleID) override;
    asio::awaitable<void> monitorTitle(base::Uuid titleID) override;

private:
    std::shared_ptr<AppServices> m_services;
};

// Builds `AppServices` with the options (throwing its error) and the real library over its
// database, its download monitor and its metadata client. `scheduler` paces the library's progress
// and playback's pauses; `presenter` (not owned, outliving the container) shows the player.
LiveLibrary buildLiveLibrary(ContainerOptions options, std::shared_ptr<ui::Scheduler> scheduler,
                             PlayerPresenting* presenter);

// The application's model: the factory over the container and the real library, on the
// application's own scheduler, preferences and lifecycle events.
std::unique_ptr<AppModel> makeAppModel();

}  // namespace pellora::app
