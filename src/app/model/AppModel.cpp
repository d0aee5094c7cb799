#include "app/model/AppModel.hpp"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <exception>
#include <limits>
#include <string>
#include <tuple>
#include <utility>

#include <QCoreApplication>
#include <QPointer>

#include <asio/strand.hpp>

#include "app/display/FailureText.hpp"
#include "app/model/ViewWork.hpp"
#include "base/Preferences.hpp"
#include "base/SettingKeys.hpp"
#include "base/async/Cancellation.hpp"
#include "base/async/Offload.hpp"
#include "base/async/Task.hpp"
#include "base/async/TaskGroup.hpp"
#include "ui/Localized.hpp"
#include "ui/MainExecutor.hpp"
#include "ui/NotifyingSetter.hpp"
#include "ui/ShownText.hpp"
#include "ui/TextConversion.hpp"
#include "ui/diagnostics/MainThreadWatchdog.hpp"
#include "ui/diagnostics/PerfLog.hpp"
#include "ui/images/ImagePipeline.hpp"
#include "ui/lifecycle/AppLifecycle.hpp"
#include "ui/lifecycle/LifecycleEvents.hpp"
#include "ui/models/ReleaseOffMain.hpp"
#include "ui/progress/DownloadTracker.hpp"

namespace pellora::app {

namespace {

base::Strand mainStrand() { return asio::make_strand(ui::mainExecutor()); }

std::chrono::steady_clock::duration toDuration(double seconds) {
    return std::chrono::round<std::chrono::steady_clock::duration>(std::chrono::duration<double>(seconds));
}

// Rethrows the current exception when it is the cancellation error; other failures are the
// caller's to swallow.
void rethrowCancellation() {
    if (base::isCancellation(std::current_exception())) throw;
}

// One read of the library: its titles, or the failure that took their place.
struct LibraryRead {
    std::optional<std::vector<ui::PosterItem>> titles;
    std::exception_ptr failure;
};

asio::awaitable<LibraryRead> readLibrary(std::shared_ptr<ui::LibraryDataSource> source) {
    LibraryRead read;
    try {
        read.titles = co_await source->library();
    } catch (...) {
        rethrowCancellation();
        read.failure = std::current_exception();
    }
    co_return read;
}

// A sleep that a cancellation ends early without ending the caller.
asio::awaitable<void> pause(ui::Scheduler& scheduler, double seconds) {
    try {
        co_await scheduler.sleep(toDuration(seconds));
    } catch (...) {
    }
}

// Below this many titles, telling a refreshed list from the one shown takes well under a
// millisecond, and is done on the main thread.
constexpr std::size_t kTitlesComparedHere = 2000;

template <class T>
asio::awaitable<T> orEmpty(asio::awaitable<T> work) {
    try {
        co_return co_await std::move(work);
    } catch (...) {
    }
    co_return T{};
}

}  // namespace

AppModel::AppModel(std::shared_ptr<ui::LibraryDataSource> source, std::shared_ptr<AppModelServices> services,
                   AppModelEnvironment environment, QObject* parent)
    : QObject(parent),
      m_services(std::move(services)),
      m_source(std::move(source)),
      m_preferences(environment.preferences ? std::move(environment.preferences) : base::Preferences::standard()),
      m_scheduler(environment.scheduler ? std::move(environment.scheduler) : std::make_shared<ui::QtScheduler>()),
      m_titlesModel(new ui::PosterListModel(this)),
      m_homeShelvesModel(new ui::ShelfListModel(this)),
      m_activityItemsModel(new ui::ActivityListModel(this)) {
    ui::LifecycleEvents* events = environment.lifecycleEvents;
    if (!events) {
        m_ownedEvents = std::make_unique<ui::QtLifecycleEvents>();
        events = m_ownedEvents.get();
    }
    auto purge = environment.purgeImages ? std::move(environment.purgeImages)
                                         : std::function<void()>([] { ui::ImagePipeline::shared().purgeMemory(); });
    m_lifecycle = std::make_unique<ui::AppLifecycle>(*events, *m_scheduler, std::move(purge));
    m_tracker = std::make_unique<ui::DownloadTracker>(m_source, m_lifecycle.get());

    // A setting that can't be saved lives until quit: the person hears of it once, while the program
    // runs, and every later change tries again.
    m_saveFailureObserver =
        m_preferences
            ->addFailureObserver([self = QPointer<AppModel>(this)](const base::PreferencesError& error) {
                const QString detail = ui::redactedForDisplay(ui::qtext(error.technicalDetail()));
                qWarning("Pellora couldn't save its settings: %s", qPrintable(detail));
                QMetaObject::invokeMethod(
                    QCoreApplication::instance(),
                    [self] {
                        if (self)
                            self->announce(saveFailureTitle(), saveFailureDetail(),
                                           QStringLiteral("exclamationmark.triangle"));
                    },
                    Qt::QueuedConnection);
            })
            .id;

    if (const auto screen = m_preferences->value(base::SettingKeys::initialScreen)) {
        if (const auto item = sidebarItemFromRaw(std::string_view(*screen))) m_selection = *item;
    }

    m_titlesModel->setActions([self = QPointer<AppModel>(this)](const ui::PosterItem& item) {
        return self ? self->posterContextActions(item) : std::vector<ui::PosterAction>{};
    });

    if (m_services) {
        m_services->setAnnounce([self = QPointer<AppModel>(this)](const QString& title,
                                                                  const std::optional<QString>& detail,
                                                                  const QString& systemImage) {
            if (self) self->announce(title, detail, systemImage);
        });
        m_services->setLibraryDidChange([self = QPointer<AppModel>(this)] {
            if (!self) return;
            self->detach([](QPointer<AppModel> model) -> asio::awaitable<void> {
                if (model) co_await model->refreshAfterLibraryChange();
            }(self));
        });
        m_readiness = m_services->readiness();
        m_services->setReadinessDidChange([self = QPointer<AppModel>(this)] {
            if (!self || !self->m_services) return;
            const AppModelServices::Readiness next = self->m_services->readiness();
            if (next == self->m_readiness) return;
            self->m_readiness = next;
            Q_EMIT self->readinessChanged();
        });
    }
}

AppModel::~AppModel() {
    m_preferences->removeObserver({m_saveFailureObserver});
    if (m_services) m_services->setReadinessDidChange({});
}

QString AppModel::saveFailureTitle() { return ui::localized("Couldn't save your settings"); }

QString AppModel::saveFailureDetail() {
    return ui::localized("Your changes hold until you quit; Pellora tries again at your next change.");
}

// --- State ---------------------------------------------------------------------------------------

void AppModel::setSelection(std::optional<SidebarItem> item) {
    ui::setNotifying(this, m_selection, item, &AppModel::selectionChanged);
}

void AppModel::setSelectionRaw(const QString& raw) { setSelection(sidebarItemFromRaw(raw)); }

void AppModel::setPath(QStringList path) { ui::setNotifying(this, m_path, std::move(path), &AppModel::pathChanged); }

int AppModel::activeDownloadsShown() const {
    return static_cast<int>(std::clamp<std::int64_t>(m_activeDownloads, 0, std::numeric_limits<int>::max()));
}

void AppModel::setColumnVisibility(ColumnVisibility visibility) {
    ui::setNotifying(this, m_columnVisibility, visibility, &AppModel::columnVisibilityChanged);
}

void AppModel::setPaletteShown(bool shown) {
    ui::setNotifying(this, m_isPaletteShown, shown, &AppModel::isPaletteShownChanged);
}

void AppModel::setAddSheetShown(bool shown) {
    ui::setNotifying(this, m_isAddSheetShown, shown, &AppModel::isAddSheetShownChanged);
}

void AppModel::presentPerson(core::PersonSummary person) {
    if (m_presentedPerson && m_presentedPerson->id == person.id && m_presentedPerson->name == person.name &&
        m_presentedPerson->knownForDepartment == person.knownForDepartment) {
        return;
    }
    m_presentedPerson = std::move(person);
    Q_EMIT presentedPersonChanged();
}

void AppModel::presentPerson(qint64 id, const QString& name, const QString& knownForDepartment) {
    core::PersonSummary person;
    person.id = id;
    person.name = ui::utf8(name);
    if (!knownForDepartment.isEmpty()) person.knownForDepartment = ui::utf8(knownForDepartment);
    presentPerson(std::move(person));
}

void AppModel::dismissPerson() {
    if (!m_presentedPerson) return;
    m_presentedPerson.reset();
    Q_EMIT presentedPersonChanged();
}

void AppModel::setHasLoaded(bool value) { ui::setNotifying(this, m_hasLoaded, value, &AppModel::hasLoadedChanged); }

void AppModel::noteLibraryRead(const std::exception_ptr& failure) {
    const QString sentence = failure ? shownFailureSentence(failure, genericFailureSentence()) : QString();
    ui::setNotifying(this, m_libraryFailure, sentence, &AppModel::libraryFailureChanged);
}

void AppModel::setToast(std::optional<Toast> toast) {
    ui::setNotifying(this, m_toast, std::move(toast), &AppModel::toastChanged);
}

ToastValue AppModel::toastValue() const { return m_toast ? ToastValue::of(*m_toast) : ToastValue{}; }

void AppModel::dismissToast() { setToast(std::nullopt); }

void AppModel::triggerToastAction() {
    if (!m_toast || !m_toast->action) return;
    // The action may replace the notice that holds it.
    const auto action = m_toast->action;
    action();
}

void AppModel::setTitles(std::vector<ui::PosterItem> titles) {
    if (*m_titles == titles) {
        setTitlesRevision(m_titlesRevision + 1);
        return;
    }
    replaceTitles(ui::makeReleasedOffMain(std::move(titles)));
}

void AppModel::replaceTitles(std::shared_ptr<std::vector<ui::PosterItem>> list) {
    m_titles = std::move(list);
    titlesEdited();
}

std::optional<std::size_t> AppModel::titleIndex(const QString& id) const {
    const auto it =
        std::find_if(m_titles->begin(), m_titles->end(), [&](const ui::PosterItem& t) { return t.id == id; });
    if (it == m_titles->end()) return std::nullopt;
    return static_cast<std::size_t>(it - m_titles->begin());
}

std::vector<ui::PosterItem>& AppModel::editableTitles() {
    if (m_titles.use_count() == 1) {
        // Whatever another thread did with the list happened before it let its reference go.
        std::atomic_thread_fence(std::memory_order_acquire);
    } else {
        m_titles = ui::makeReleasedOffMain(std::vector<ui::PosterItem>(*m_titles));
    }
    return *m_titles;
}

void AppModel::titlesEdited() {
    // The rows of a large library, and the steps to them from the rows shown, take far longer than
    // a frame to work out: that runs off the main thread, and is brought in only while its list is
    // still the model's and unchanged (an action changes a list in place only when nothing else
    // holds it, so never while this work does).
    detach([](QPointer<AppModel> self, std::shared_ptr<const std::vector<ui::PosterItem>> list,
              ui::KeyedListModel::Base shown) -> asio::awaitable<void> {
        auto build = [list, shown = std::move(shown)]() mutable {
            return ui::PosterListModel::prepare(*list, std::move(shown));
        };
        auto rows = co_await base::runOffloaded(viewWorkExecutor(), std::move(build));
        if (self && self->m_titles == list) self->m_titlesModel->setPrepared(std::move(rows));
    }(QPointer<AppModel>(this), m_titles, m_titlesModel->base()));
    Q_EMIT titlesChanged();
    setTitlesRevision(m_titlesRevision + 1);
}

void AppModel::setTitlesRevision(std::int64_t value) {
    ui::setNotifying(this, m_titlesRevision, value, &AppModel::titlesRevisionChanged);
}

void AppModel::setActiveDownloads(std::int64_t value) {
    ui::setNotifying(this, m_activeDownloads, value, &AppModel::activeDownloadsChanged);
}

void AppModel::setHomeShelves(std::vector<ui::ShelfModel> shelves) {
    if (m_homeShelves == shelves) return;
    m_homeShelves = std::move(shelves);
    m_homeShelvesModel->setShelves(m_homeShelves);
    Q_EMIT homeShelvesChanged();
}

void AppModel::setDidLoadHomeShelves(bool value) {
    ui::setNotifying(this, m_didLoadHomeShelves, value, &AppModel::didLoadHomeShelvesChanged);
}

void AppModel::setActivityItems(std::vector<ui::ActivityItem> items) {
    if (m_activityItems == items) return;
    m_activityItems = std::move(items);
    m_activityItemsModel->setItems(m_activityItems);
    Q_EMIT activityItemsChanged();
}

void AppModel::setDidLoadActivity(bool value) {
    ui::setNotifying(this, m_didLoadActivity, value, &AppModel::didLoadActivityChanged);
}

// --- Notices and navigation ----------------------------------------------------------------------

void AppModel::showToast(Toast toast, double seconds) {
    m_toastTask.cancel();
    // Every notice passes here: its texts may quote a failure, so they are shown redacted.
    toast.title = ui::redactedForDisplay(toast.title);
    toast.detail = ui::redactedForDisplay(toast.detail);
    setToast(std::move(toast));
    m_toastTask = m_scheduler->schedule(toDuration(seconds), [self = QPointer<AppModel>(this)] {
        if (self) self->setToast(std::nullopt);
    });
}

void AppModel::announce(const QString& title, const std::optional<QString>& detail, const QString& systemImage) {
    Toast toast;
    toast.title = title;
    toast.detail = detail;
    toast.systemImage = systemImage;
    showToast(std::move(toast), kServiceNoticeSeconds);
}

void AppModel::selectTab(SidebarItem item) {
    ui::PerfLog::mark("tab->" + ui::utf8(rawValue(item)));
    setSelection(item);
    setPath({});
}

void AppModel::selectTab(const QString& raw) {
    if (const auto item = sidebarItemFromRaw(raw)) selectTab(*item);
}

void AppModel::openTitle(const QString& id) {
    m_path.append(id);
    Q_EMIT pathChanged();
}

void AppModel::toggleSidebar() {
    setColumnVisibility(m_columnVisibility == ColumnVisibility::detailOnly ? ColumnVisibility::all
                                                                           : ColumnVisibility::detailOnly);
}

// --- Loads ---------------------------------------------------------------------------------------

// The load captures the source, not the model, and is idle again once the source has answered,
// whether or not its starter still waits.
asio::awaitable<void> AppModel::loadHomeShelves() {
    QPointer<AppModel> self(this);
    // Named, not temporaries: g++ 12 may destroy a temporary argument of a co_await twice.
    const auto start = [source = m_source] { return orEmpty(source->homeShelves()); };
    const auto deliver = [self](std::vector<ui::ShelfModel> shelves) {
        if (self) self->setHomeShelves(std::move(shelves));
    };
    auto shelves = co_await m_homeShelfLoad.startOrJoin(ui::mainExecutor(), start, deliver);
    if (!shelves || !self) co_return;
    setHomeShelves(std::move(*shelves));
    setDidLoadHomeShelves(true);
}

asio::awaitable<void> AppModel::loadActivity() {
    QPointer<AppModel> self(this);
    const auto start = [source = m_source] { return orEmpty(source->activity()); };
    const auto deliver = [self](std::vector<ui::ActivityItem> items) {
        if (self) self->applyActivity(std::move(items));
    };
    auto items = co_await m_activityLoad.startOrJoin(ui::mainExecutor(), start, deliver);
    if (!items || !self) co_return;
    applyActivity(std::move(*items));
}

void AppModel::applyActivity(std::vector<ui::ActivityItem> items) {
    std::int64_t active = 0;
    ui::ProgressBatch batch;
    batch.reserve(items.size());
    for (const ui::ActivityItem& item : items) {
        if (item.isActive()) ++active;
        batch.push_back({item.id, item.fraction, item.totalSeconds, item.bytesPerSecond});
    }
    setActivityItems(std::move(items));
    setActiveDownloads(active);
    m_tracker->seed(batch);
    setDidLoadActivity(true);
}

asio::awaitable<void> AppModel::refreshAfterLibraryChange() {
    QPointer<AppModel> self(this);
    auto source = m_source;
    auto [titles, failure] = co_await readLibrary(source);
    if (!self) co_return;
    noteLibraryRead(failure);
    if (titles && (titles->size() != m_titles->size() || titles->size() < kTitlesComparedHere)) {
        setTitles(std::move(*titles));
    } else if (titles) {
        // A refresh mostly reads back the list shown, and telling two lists of a large library
        // apart takes longer than a frame: that runs off the main thread. Until it answers, an
        // action changes a copy of the list shown.
        auto compare = [shown = sharedTitles(), read = ui::makeReleasedOffMain(std::move(*titles))] {
            return std::tuple(*shown == *read, shown, read);
        };
        auto [same, shown, read] = co_await base::runOffloaded(viewWorkExecutor(), std::move(compare));
        if (!self) co_return;
        const bool changedMeanwhile = m_titles != shown;
        shown.reset();
        if (changedMeanwhile) {
            setTitles(std::move(*read));
        } else if (same) {
            // The list stays; its revision moves as for any assignment of an equal list.
            setTitlesRevision(m_titlesRevision + 1);
        } else {
            replaceTitles(std::move(read));
        }
    } else {
        // The list stays; its revision moves as for any assignment of an equal list.
        setTitlesRevision(m_titlesRevision + 1);
    }

    std::optional<std::vector<ui::ActivityItem>> activity;
    try {
        activity = co_await source->activity();
    } catch (...) {
        rethrowCancellation();
    }
    if (!self) co_return;
    if (activity) {
        std::int64_t active = 0;
        for (const ui::ActivityItem& item : *activity) active += item.isActive() ? 1 : 0;
        setActiveDownloads(active);
    }

    base::TaskGroup<void> loads(ui::mainExecutor());
    loads.spawn(loadHomeShelves());
    loads.spawn(loadActivity());
    co_await loads.join();
}

// --- Start-up ------------------------------------------------------------------------------------

namespace {

asio::awaitable<void> startContainer(std::shared_ptr<AppModelServices> services) {
    try {
        co_await services->start();
    } catch (...) {
        // The container announces its own failures; start-up goes on.
        rethrowCancellation();
    }
}

asio::awaitable<void> libraryFilled(std::shared_ptr<AppModelServices> services) {
    try {
        co_await services->libraryFilled();
    } catch (...) {
        // The container's start announces what failed; the library is read all the same.
        rethrowCancellation();
    }
}

}  // namespace

asio::awaitable<void> AppModel::start() {
    QPointer<AppModel> self(this);
    m_lifecycle->start();
    // The library is read as soon as its database is open and the titles start-up writes (the
    // demo's) are in, beside the rest of the container's start: the demo's swarm, indexers, secrets
    // and downloads. What those change in the library comes back as a library change.
    base::TaskGroup<void> container(ui::mainExecutor());
    if (m_services) {
        container.spawn(startContainer(m_services));
        co_await libraryFilled(m_services);
        if (!self) co_return;
    }

    LibraryRead read = co_await readLibrary(m_source);
    if (!self) co_return;
    // The failure first, so no page takes the unread library for an empty one.
    noteLibraryRead(read.failure);
    setTitles(read.titles ? std::move(*read.titles) : std::vector<ui::PosterItem>{});
    setHasLoaded(true);

    co_await loadHomeShelves();
    if (!self) co_return;
    // The downloads are the container's to start before their activity is read.
    co_await container.join();
    if (!self) co_return;
    co_await loadActivity();
    if (!self) co_return;

    if (const auto detail = m_preferences->value(base::SettingKeys::initialDetail)) {
        const QString id = ui::qtext(*detail);
        for (const ui::PosterItem& item : *m_titles) {
            if (item.id == id) {
                setPath({id});
                break;
            }
        }
    }
    tabWalkFromEnvironment();
}

void AppModel::tabWalkFromEnvironment() {
    const auto passes = ui::PerfLog::envInt("PELLORA_TABS");
    if (!passes || *passes < 1) return;
    detach([](QPointer<AppModel> self, std::int64_t count,
              std::shared_ptr<ui::Scheduler> scheduler) -> asio::awaitable<void> {
        if (!self) co_return;
        co_await pause(*scheduler, 2);
        ui::PerfLog::resetStalls();
        for (std::int64_t pass = 1; pass <= count; ++pass) {
            for (const SidebarItem item : kAllSidebarItems) {
                ui::PerfLog::mark("WALK " + std::to_string(pass) + "->" + ui::utf8(rawValue(item)));
                if (self) self->selectTab(item);
                co_await pause(*scheduler, 0.7);
            }
        }
        ui::MainThreadWatchdog::shared().stop();
        ui::PerfLog::dumpStalls();
    }(QPointer<AppModel>(this), *passes, m_scheduler));
}

void AppModel::detach(asio::awaitable<void> work) { base::spawnTask(mainStrand(), std::move(work)); }

}  // namespace pellora::app
