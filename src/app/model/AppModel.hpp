#pragma once
// The one object every screen reads: navigation (destination, pushed title pages, sidebar,
// palette and add sheet), the single notice, and what was loaded from the library data source
// (the titles, the home shelves, the activity), with the play, watched and remove actions. It owns
// the data source, the optional service container, the lifecycle watcher and the download tracker.
// Properties notify only on a real change, except that every assignment of the titles moves
// `titlesRevision`. Main thread only; its tasks run on the main executor, hold the model weakly and
// time their waits on the injected scheduler.

#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include <qqmlintegration.h>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <asio/awaitable.hpp>

#include "app/model/AppModelServices.hpp"
#include "app/model/SidebarItem.hpp"
#include "app/model/Toast.hpp"
#include "base/async/SharedLoad.hpp"
#include "core/metadata/PersonRecords.hpp"
#include "ui/Scheduler.hpp"
#include "ui/lifecycle/AppLifecycle.hpp"
#include "ui/models/ActivityListModel.hpp"
#include "ui/models/LibraryDataSource.hpp"
#include "ui/models/PosterListModel.hpp"
#include "ui/models/ShelfListModel.hpp"
#include "ui/progress/DownloadTracker.hpp"

namespace pellora::base {
class Preferences;
}

namespace pellora::ui {
class LifecycleEvents;
}

namespace pellora::app {

// What the model runs on besides its data. Absent members take the application's own: a Qt
// timer scheduler, the standard preferences, the platform's lifecycle events and the image
// pipeline's memory cache.
struct AppModelEnvironment {
    std::shared_ptr<ui::Scheduler> scheduler;
    std::shared_ptr<base::Preferences> preferences;
    // Not owned; must outlive the model.
    ui::LifecycleEvents* lifecycleEvents = nullptr;
    std::function<void()> purgeImages;
};

class AppModel final : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The application model is made at launch")
    // A destination's raw value; empty when none is selected.
    Q_PROPERTY(QString selection READ selectionRaw WRITE setSelectionRaw NOTIFY selectionChanged FINAL)
    Q_PROPERTY(QStringList path READ path WRITE setPath NOTIFY pathChanged FINAL)
    Q_PROPERTY(ColumnVisibility columnVisibility READ columnVisibility WRITE setColumnVisibility NOTIFY
                   columnVisibilityChanged FINAL)
    Q_PROPERTY(bool isPaletteShown READ isPaletteShown WRITE setPaletteShown NOTIFY isPaletteShownChanged FINAL)
    Q_PROPERTY(bool isAddSheetShown READ isAddSheetShown WRITE setAddSheetShown NOTIFY isAddSheetShownChanged FINAL)
    // A person's filmography sheet is open over the main window (see `presentedPerson`).
    Q_PROPERTY(bool isPersonSheetShown READ isPersonSheetShown NOTIFY presentedPersonChanged FINAL)
    Q_PROPERTY(bool hasLoaded READ hasLoaded NOTIFY hasLoadedChanged FINAL)
    // Why the latest read of the library failed, as shown; empty once a read has succeeded. An
    // unreadable library is not an empty one: the pages say this instead of inviting additions.
    Q_PROPERTY(QString libraryFailure READ libraryFailure NOTIFY libraryFailureChanged FINAL)
    // {id, title, detail, systemImage, actionTitle, showsButton} (absent fields undefined); undefined
    // without one.
    Q_PROPERTY(pellora::app::ToastValue toast READ toastValue NOTIFY toastChanged FINAL)
    Q_PROPERTY(pellora::ui::PosterListModel* titles READ titlesModel NOTIFY titlesChanged FINAL)
    Q_PROPERTY(qint64 titlesRevision READ titlesRevision NOTIFY titlesRevisionChanged FINAL)
    // QML has no 64-bit integer; the count is held within int there.
    Q_PROPERTY(int activeDownloads READ activeDownloadsShown NOTIFY activeDownloadsChanged FINAL)
    Q_PROPERTY(pellora::ui::ShelfListModel* homeShelves READ homeShelvesModel NOTIFY homeShelvesChanged FINAL)
    Q_PROPERTY(bool didLoadHomeShelves READ didLoadHomeShelves NOTIFY didLoadHomeShelvesChanged FINAL)
    Q_PROPERTY(pellora::ui::ActivityListModel* activityItems READ activityItemsModel NOTIFY activityItemsChanged FINAL)
    Q_PROPERTY(bool didLoadActivity READ didLoadActivity NOTIFY didLoadActivityChanged FINAL)
    Q_PROPERTY(pellora::ui::DownloadTracker* tracker READ tracker CONSTANT FINAL)
    Q_PROPERTY(pellora::ui::AppLifecycle* lifecycle READ lifecycle CONSTANT FINAL)
    // Whether the model runs over the service container (not the sample catalogue), and what the
    // container has set up.
    Q_PROPERTY(bool hasServices READ hasServices CONSTANT FINAL)
    Q_PROPERTY(int indexerCount READ indexerCount NOTIFY readinessChanged FINAL)
    Q_PROPERTY(bool hasMetadataKey READ hasMetadataKey NOTIFY readinessChanged FINAL)
public:
    // Whether the sidebar column shows: the model itself writes only `all` and `detailOnly`.
    enum class ColumnVisibility { automatic, all, doubleColumn, detailOnly };
    Q_ENUM(ColumnVisibility)

    // Seconds a notice stays: page feedback and hints, service notices and removals, start-up failure.
    static constexpr double kFeedbackSeconds = 3.6;
    static constexpr double kServiceNoticeSeconds = 6;
    static constexpr double kStartupFailureSeconds = 8;

    // Selects the start screen from "initialScreen" and, with a container, installs its notice and
    // library-change callbacks (each holding the model weakly).
    AppModel(std::shared_ptr<ui::LibraryDataSource> source, std::shared_ptr<AppModelServices> services,
             AppModelEnvironment environment = {}, QObject* parent = nullptr);
    ~AppModel() override;

    const std::shared_ptr<ui::LibraryDataSource>& source() const { return m_source; }
    const std::shared_ptr<AppModelServices>& services() const { return m_services; }
    bool hasServices() const { return m_services != nullptr; }
    int indexerCount() const { return m_readiness.indexerCount; }
    bool hasMetadataKey() const { return m_readiness.hasMetadataKey; }
    ui::AppLifecycle* lifecycle() const { return m_lifecycle.get(); }
    ui::DownloadTracker* tracker() const { return m_tracker.get(); }
    ui::Scheduler& scheduler() const { return *m_scheduler; }
    const std::shared_ptr<ui::Scheduler>& sharedScheduler() const { return m_scheduler; }
    const std::shared_ptr<base::Preferences>& preferences() const { return m_preferences; }

    // --- State -----------------------------------------------------------------------------------
    std::optional<SidebarItem> selection() const { return m_selection; }
    void setSelection(std::optional<SidebarItem> item);
    QString selectionRaw() const { return m_selection ? rawValue(*m_selection) : QString(); }
    // Anything but a raw value selects none.
    void setSelectionRaw(const QString& raw);

    const QStringList& path() const { return m_path; }
    void setPath(QStringList path);

    ColumnVisibility columnVisibility() const { return m_columnVisibility; }
    void setColumnVisibility(ColumnVisibility visibility);

    bool isPaletteShown() const { return m_isPaletteShown; }
    void setPaletteShown(bool shown);
    bool isAddSheetShown() const { return m_isAddSheetShown; }
    void setAddSheetShown(bool shown);
    bool hasLoaded() const { return m_hasLoaded; }
    const QString& libraryFailure() const { return m_libraryFailure; }

    // The person whose filmography sheet is open; any screen presents one, the root view shows it.
    const std::optional<core::PersonSummary>& presentedPerson() const { return m_presentedPerson; }
    bool isPersonSheetShown() const { return m_presentedPerson.has_value(); }
    void presentPerson(core::PersonSummary person);
    // The same from QML: an empty department counts as none.
    Q_INVOKABLE void presentPerson(qint64 id, const QString& name, const QString& knownForDepartment = QString());
    // The sheet closed, by its buttons or otherwise.
    Q_INVOKABLE void dismissPerson();

    const std::optional<Toast>& toast() const { return m_toast; }
    // A direct write (the overlay, an undo) leaves the running timer alone.
    void setToast(std::optional<Toast> toast);
    ToastValue toastValue() const;
    // The overlay's close: clears the notice.
    Q_INVOKABLE void dismissToast();
    // The notice's button: runs its action.
    Q_INVOKABLE void triggerToastAction();

    const std::vector<ui::PosterItem>& titles() const { return *m_titles; }
    // The same list, shared read-only with work on other threads.
    std::shared_ptr<const std::vector<ui::PosterItem>> sharedTitles() const { return m_titles; }
    // Notifies `titles` only when the list differs, and moves `titlesRevision` every time.
    void setTitles(std::vector<ui::PosterItem> titles);
    ui::PosterListModel* titlesModel() const { return m_titlesModel; }
    std::int64_t titlesRevision() const { return m_titlesRevision; }
    std::int64_t activeDownloads() const { return m_activeDownloads; }
    int activeDownloadsShown() const;

    const std::vector<ui::ShelfModel>& homeShelves() const { return m_homeShelves; }
    ui::ShelfListModel* homeShelvesModel() const { return m_homeShelvesModel; }
    bool didLoadHomeShelves() const { return m_didLoadHomeShelves; }
    const std::vector<ui::ActivityItem>& activityItems() const { return m_activityItems; }
    ui::ActivityListModel* activityItemsModel() const { return m_activityItemsModel; }
    bool didLoadActivity() const { return m_didLoadActivity; }

    // Titles taken off the list by removals not undone yet, with their former index, newest last.
    const std::vector<std::pair<std::int64_t, ui::PosterItem>>& removed() const { return m_removed; }
    bool isLoadingHomeShelves() const { return m_homeShelfLoad.isRunning(); }
    bool isLoadingActivity() const { return m_activityLoad.isRunning(); }

    // --- Notices and navigation ------------------------------------------------------------------
    // Shows the notice for `seconds`, replacing any other at once; only the newest timer clears.
    void showToast(Toast toast, double seconds);
    // A service notice: no button, 6 seconds.
    void announce(const QString& title, const std::optional<QString>& detail, const QString& systemImage);
    // The notice of a setting that couldn't be saved.
    static QString saveFailureTitle();
    static QString saveFailureDetail();

    // Selects a destination and pops its pushed pages.
    void selectTab(SidebarItem item);
    Q_INVOKABLE void selectTab(const QString& raw);
    // Pushes a title page, also when it is already on top.
    Q_INVOKABLE void openTitle(const QString& id);
    Q_INVOKABLE void toggleSidebar();

    // --- Loads -----------------------------------------------------------------------------------
    // A load already running is joined instead of asking the source again. The load itself runs to
    // its end when its caller is cancelled; that caller then changes nothing.
    asio::awaitable<void> loadHomeShelves();
    asio::awaitable<void> loadActivity();
    void applyActivity(std::vector<ui::ActivityItem> items);
    asio::awaitable<void> refreshAfterLibraryChange();

    // --- Start-up --------------------------------------------------------------------------------
    // Once, when the main window is first shown: starts the lifecycle watcher and the container,
    // reads the library, loads the shelves and the activity, opens "initialDetail" and schedules
    // the tab walk.
    asio::awaitable<void> start();
    // With PELLORA_TABS a positive count: walks every destination that many times, after 2 s and
    // 0.7 s apart, then writes the stall summary of the performance log.
    void tabWalkFromEnvironment();

    // --- Actions ---------------------------------------------------------------------------------
    void playItem(const ui::PosterItem& item);
    // The notice for a poster that can't be played here, by its availability.
    void playHintToast(const ui::PosterItem& item);
    void playEpisode(const ui::PosterItem& item, const ui::EpisodeModel& episode);
    void playSeason(const ui::PosterItem& item, std::int64_t season, bool fromFirstEpisode);
    // Adds a catalogue title and plays it (a series from `season`); true when it plays.
    asio::awaitable<bool> addAndPlay(ui::PosterItem item, std::int64_t season);
    // Plays the library title of a catalogue id, adding it first when there is none.
    asio::awaitable<void> playCatalogueTitle(ui::PosterItem item);
    void toggleWatched(bool watched, const QString& id);
    void toggleEpisodeWatched(const ui::PosterItem& item, const ui::EpisodeModel& episode, bool watched);
    // Takes the title off the list at once and offers Undo.
    void removeFromLibrary(const QString& id);
    // Puts the most recent removal back.
    void undoRemove();
    // Play, Show Details, Mark as (Un)watched, Remove from Library…, each holding the model weakly.
    std::vector<ui::PosterAction> posterContextActions(const ui::PosterItem& item);

Q_SIGNALS:
    void selectionChanged();
    void pathChanged();
    void columnVisibilityChanged();
    void isPaletteShownChanged();
    void isAddSheetShownChanged();
    void presentedPersonChanged();
    void hasLoadedChanged();
    void libraryFailureChanged();
    void toastChanged();
    void titlesChanged();
    void titlesRevisionChanged();
    void activeDownloadsChanged();
    void homeShelvesChanged();
    void didLoadHomeShelvesChanged();
    void activityItemsChanged();
    void didLoadActivityChanged();
    void readinessChanged();

private:
    void setHasLoaded(bool value);
    // The sentence of a failed read, or none for one that succeeded.
    void noteLibraryRead(const std::exception_ptr& failure);
    void setTitlesRevision(std::int64_t value);
    void setActiveDownloads(std::int64_t value);
    void setHomeShelves(std::vector<ui::ShelfModel> shelves);
    void setDidLoadHomeShelves(bool value);
    void setActivityItems(std::vector<ui::ActivityItem> items);
    void setDidLoadActivity(bool value);
    // The list in place of the model's titles, known to differ from them: notifies `titles` and
    // moves `titlesRevision`.
    void replaceTitles(std::shared_ptr<std::vector<ui::PosterItem>> list);
    // Where the title `id` stands in the list; none when it is not there.
    std::optional<std::size_t> titleIndex(const QString& id) const;
    // The titles for an action to change at once, then hand to `titlesEdited`: the list itself
    // when nothing but the model holds it (no work elsewhere reads it), else a copy put in its place.
    std::vector<ui::PosterItem>& editableTitles();
    void titlesEdited();
    // Starts a main-thread task whose outcome nobody waits for.
    void detach(asio::awaitable<void> work);
    // Plays the target; nobody waits for it.
    void play(PlayTarget target);

    // The container goes after the library source: the source's reads hold the container's
    // services (the download monitor's strand runs on the container's threads).
    std::shared_ptr<AppModelServices> m_services;
    std::shared_ptr<ui::LibraryDataSource> m_source;
    std::shared_ptr<base::Preferences> m_preferences;
    std::uint64_t m_saveFailureObserver = 0;  // the preferences' token for the notice below
    std::shared_ptr<ui::Scheduler> m_scheduler;
    std::unique_ptr<ui::LifecycleEvents> m_ownedEvents;
    std::unique_ptr<ui::AppLifecycle> m_lifecycle;
    std::unique_ptr<ui::DownloadTracker> m_tracker;

    std::optional<SidebarItem> m_selection = SidebarItem::home;
    QStringList m_path;
    ColumnVisibility m_columnVisibility = ColumnVisibility::all;
    bool m_isPaletteShown = false;
    bool m_isAddSheetShown = false;
    std::optional<core::PersonSummary> m_presentedPerson;
    bool m_hasLoaded = false;
    QString m_libraryFailure;
    std::optional<Toast> m_toast;
    // Never null. Work elsewhere reads it through a reference of its own, and while one is held
    // the list is replaced, never changed in place.
    std::shared_ptr<std::vector<ui::PosterItem>> m_titles = std::make_shared<std::vector<ui::PosterItem>>();
    std::int64_t m_titlesRevision = 0;
    std::int64_t m_activeDownloads = 0;
    std::vector<ui::ShelfModel> m_homeShelves;
    bool m_didLoadHomeShelves = false;
    std::vector<ui::ActivityItem> m_activityItems;
    bool m_didLoadActivity = false;
    AppModelServices::Readiness m_readiness;

    ui::ScheduledAction m_toastTask;
    std::vector<std::pair<std::int64_t, ui::PosterItem>> m_removed;
    base::SharedLoad<std::vector<ui::ShelfModel>> m_homeShelfLoad;
    base::SharedLoad<std::vector<ui::ActivityItem>> m_activityLoad;

    ui::PosterListModel* m_titlesModel;
    ui::ShelfListModel* m_homeShelvesModel;
    ui::ActivityListModel* m_activityItemsModel;
};

// The split view's column visibility for QML (see ui/QmlEnums.hpp).
namespace qmlenums::ColumnVisibility {
Q_NAMESPACE
QML_ELEMENT
enum Value {
    Automatic = static_cast<int>(AppModel::ColumnVisibility::automatic),
    All = static_cast<int>(AppModel::ColumnVisibility::all),
    DoubleColumn = static_cast<int>(AppModel::ColumnVisibility::doubleColumn),
    DetailOnly = static_cast<int>(AppModel::ColumnVisibility::detailOnly),
};
Q_ENUM_NS(Value)
}  // namespace qmlenums::ColumnVisibility

}  // namespace pellora::app
