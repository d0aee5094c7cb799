/*
 * Keeps the activity screen in step with its feed and carries out what the user asks of a row. The
 * feed's signals run apply(), which sorts the items into the sections that the list model, the
 * failure notice and the row models draw on. While the screen is active, one task loads the feed
 * and another reloads it when a torrent changes state. Row and menu models reach shared data
 * through the screen. User actions run as coroutines on the main executor and may outlast their
 * model, so after an await they use copies or check a QPointer first.
 */
#include "app/screens/activity/ActivityScreenModel.hpp"

#include <chrono>

#include <asio/strand.hpp>

#include "app/display/FailureText.hpp"
#include "base/async/Cancellation.hpp"
#include "base/async/Task.hpp"
#include "ui/Formatters.hpp"
#include "ui/Localized.hpp"
#include "ui/MainExecutor.hpp"
#include "ui/TextConversion.hpp"
#include "ui/diagnostics/PerfLog.hpp"

namespace pellora::app {

namespace {

Toast notice(const QString& title, std::optional<QString> detail, const char* symbol) {
    Toast toast;
    toast.title = title;
    toast.detail = std::move(detail);
    toast.systemImage = QString::fromUtf8(symbol);
    return toast;
}

// The work is not held by m_refresh or m_watcher, so leaving the screen does not cancel a search
// or a removal the user started.
void spawnOnMain(asio::awaitable<void> work) {
    base::spawnTask(asio::make_strand(ui::mainExecutor()), std::move(work));
}

}  // namespace

// --- The screen -----------------------------------------------------------------------------------

ActivityScreenModel::ActivityScreenModel(std::shared_ptr<LibraryTitles> titles, std::shared_ptr<ActivityFeed> feed,
                                         std::shared_ptr<ActivityServices> services, ScreenHost host, QObject* parent)
    : QObject(parent),
      m_titles(std::move(titles)),
      m_feed(std::move(feed)),
      m_services(std::move(services)),
      m_host(std::move(host)),
      m_rows(new ui::ActivityListModel(this)),
      m_refresh(this),
      m_watcher(this) {
    m_connections.push_back(QObject::connect(m_feed.get(), &ActivityFeed::itemsChanged, this, [this] { apply(); }));
    m_connections.push_back(QObject::connect(m_feed.get(), &ActivityFeed::didLoadChanged, this, [this] { apply(); }));
    m_connections.push_back(QObject::connect(m_titles.get(), &LibraryTitles::titlesRevisionChanged, this, [this] {
        if (m_active) m_refresh.restart([this] { return refreshActivity(); });
    }));
    // The feed may have loaded before this screen existed, in which case no signal would come to
    // fill it.
    apply();
}

ActivityScreenModel::~ActivityScreenModel() {
    // QObject's own destructor would drop these only after the members are gone; a signal arriving
    // in between would run apply() on destroyed data.
    for (const auto& connection : m_connections) QObject::disconnect(connection);
}

void ActivityScreenModel::setActive(bool active) {
    // Setting the same value again must not restart a running load or the torrent watch.
    if (m_active == active) return;
    m_active = active;
    Q_EMIT activeChanged();
    restartTasks();
}

void ActivityScreenModel::setTimeZone(QTimeZone zone) {
    m_zone = std::move(zone);
    apply();
}

void ActivityScreenModel::setNow(std::function<QDateTime()> now) {
    m_now = std::move(now);
    apply();
}

QDateTime ActivityScreenModel::now() const { return m_now ? m_now() : QDateTime::currentDateTimeUtc(); }

void ActivityScreenModel::restartTasks() {
    if (!m_active) {
        m_refresh.cancel();
        m_watcher.cancel();
        return;
    }
    // The load covers what changed while inactive; the watcher takes its first list as the
    // baseline and reloads only on later changes.
    m_refresh.restart([this] { return refreshActivity(); });
    m_watcher.restart([this] { return watchTorrentRows(); });
}

// Rebuilds everything shown from the feed's current items. It can be called freely, since the
// screen's own signals are emitted only for what differs from the last run.
void ActivityScreenModel::apply() {
    const bool loaded = m_feed->didLoad();
    const auto& items = m_feed->items();
    ActivitySections sections = activitySections(items, now(), m_zone);
    // Empty means no items at all: a loaded feed with nothing but failed ones is still List.
    const Content content = !loaded ? Content::Loading : items.empty() ? Content::Empty : Content::List;
    // Both comparisons need the old m_sections, so they come before the move below.
    const bool failureMoved = sections.attention != m_sections.attention;
    const bool changed = content != m_content || sections != m_sections;
    m_content = content;
    m_sections = std::move(sections);
    std::vector<ui::ActivityListModel::Section> rows;
    rows.push_back({ui::localized("In Progress"), m_sections.inProgress});
    rows.push_back({ui::localized("Earlier Today"), m_sections.today});
    rows.push_back({ui::localized("Earlier"), m_sections.earlier});
    m_rows->setSections(std::move(rows));
    // Emitted once the members are in place, because row models answer by calling item() on the
    // new sections.
    if (changed) Q_EMIT sectionsChanged();
    if (failureMoved) Q_EMIT failureChanged();
}

QString ActivityScreenModel::subtitle() const {
    return ui::localized("%1 in progress").arg(static_cast<qint64>(m_sections.inProgress.size()));
}

bool ActivityScreenModel::showsFailure() const { return !m_sections.attention.empty() && !m_dismissedFailure; }

QString ActivityScreenModel::failureTitle() const {
    if (m_sections.attention.empty()) return {};
    return ui::localized("%1 needs attention").arg(m_sections.attention.front().title);
}

QString ActivityScreenModel::failureMessage() const {
    if (m_sections.attention.empty()) return {};
    // The front is the item firstFailedID finds, as sorting into sections keeps the feed's order;
    // the notice and its dismissal therefore concern the same item.
    const auto& item = m_sections.attention.front();
    return item.failureMessage.value_or(
        ui::localized("That release couldn't be played. Pellora tried the next best one."));
}

QString ActivityScreenModel::failureDetails() const {
    if (m_sections.attention.empty()) return {};
    const auto& item = m_sections.attention.front();
    return item.detail + u'\n' + ui::localized("Last attempt: ") + ui::formatters::abbreviatedDateTime(item.date);
}

// Returns a pointer into m_sections, which the next apply() replaces: use it at once and do not
// hold it across an await. Null when no section has the id.
const ui::ActivityItem* ActivityScreenModel::item(const QString& id) const {
    for (const auto* list : {&m_sections.inProgress, &m_sections.today, &m_sections.earlier, &m_sections.attention}) {
        for (const auto& entry : *list) {
            if (entry.id == id) return &entry;
        }
    }
    return nullptr;
}

void ActivityScreenModel::dismissFailure() {
    if (m_dismissedFailure) return;
    m_dismissedFailure = true;
    Q_EMIT failureChanged();
}

// Loads the feed and then decides whether a dismissed notice returns. The items themselves reach
// the screen through the feed's signals and apply(), not from here.
asio::awaitable<void> ActivityScreenModel::refreshActivity() {
    const QPointer<ActivityScreenModel> self(this);
    const std::shared_ptr<ActivityFeed> feed = m_feed;
    const auto started = std::chrono::steady_clock::now();
    // Must be read before the load replaces the items, or it would equal the id read afterwards
    // and a dismissed notice would go on hiding a new failure.
    const auto before = firstFailedID(feed->items());
    co_await feed->load();
    if (!self) co_return;
    ui::PerfLog::record("ActivityScreen.load",
                        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
    const bool dismissed = dismissedAfterLoad(m_dismissedFailure, before, firstFailedID(feed->items()));
    if (dismissed != m_dismissedFailure) {
        m_dismissedFailure = dismissed;
        Q_EMIT failureChanged();
    }
}

// Runs until the torrent stream ends, the screen goes or the watcher is cancelled. Without
// services it ends at once.
asio::awaitable<void> ActivityScreenModel::watchTorrentRows() {
    const QPointer<ActivityScreenModel> self(this);
    const auto activity = m_services;
    if (!activity || !m_feed->hasServices()) co_return;
    auto rows = activity->observeTorrents();
    TorrentStateWatch watch;
    while (true) {
        auto next = co_await rows.next();
        if (!next || !self) co_return;
        // Awaited in place, so the next list is not read until the reload is done and reloads from
        // this loop do not overlap.
        if (watch.reloadFor(*next)) co_await refreshActivity();
        // refreshActivity() also returns normally when the screen has died, so the loop has to
        // check for itself.
        if (!self) co_return;
    }
}

void ActivityScreenModel::retryFailedItem() {
    if (!m_feed->hasServices() || m_sections.attention.empty()) return;
    const auto& item = m_sections.attention.front();
    const auto titleID = base::Uuid::parse(ui::utf8(item.titleID));
    if (!titleID) return;
    spawnOnMain(retry(item, *titleID));
}

// Takes the item by value because a reload during the search can replace m_sections. After the
// await it uses only its own copies, so it can finish after the screen is gone.
asio::awaitable<void> ActivityScreenModel::retry(ui::ActivityItem item, base::Uuid titleID) {
    // The host outlives the screen that started the search: its notices still show.
    const ScreenHost host = m_host;
    const auto activity = m_services;
    if (!activity) co_return;
    const auto say = [&host](Toast toast) {
        if (host.showToast) host.showToast(std::move(toast), kToastSeconds);
    };
    std::optional<std::int64_t> grabbed;
    std::exception_ptr failure;
    try {
        grabbed = co_await activity->searchNow(titleID);
    } catch (...) {
        failure = std::current_exception();
    }
    // An exception and an empty result get different notices: the first gives the error's
    // sentence, while zero or less means the search ran but took nothing.
    if (failure) {
        say(notice(ui::localized("Couldn't start download"), shownFailureSentence(failure),
                   "exclamationmark.triangle"));
    } else if (*grabbed <= 0) {
        say(notice(ui::localized("No release was grabbed"),
                   ui::localized("Check indexers, quality settings, or availability."), "info.circle"));
    } else {
        say(notice(ui::localized("Download queued"), item.title, "arrow.down.circle.fill"));
    }
}

void ActivityScreenModel::browseLibrary() {
    if (m_host.selectTab) m_host.selectTab(SidebarItem::movies);
}

void ActivityScreenModel::open(const QString& titleID) {
    if (m_host.openTitle) m_host.openTitle(titleID);
}

void ActivityScreenModel::reveal(const QString& path) {
    if (m_host.reveal) m_host.reveal(path);
}

void ActivityScreenModel::watch(const QString& id) {
    const ui::ActivityItem* found = item(id);
    if (!found) return;
    m_titles->play(ui::PosterItem({.id = found->titleID,
                                   .kind = ui::MediaKind::movie,
                                   .title = found->title,
                                   .poster = found->poster,
                                   .availability = ui::Availability::local}));
}

// --- A row ----------------------------------------------------------------------------------------

ActivityRowModel::ActivityRowModel(QObject* parent) : QObject(parent) {}

void ActivityRowModel::setScreen(ActivityScreenModel* screen) {
    if (m_screen == screen) return;
    m_screen = screen;
    Q_EMIT inputsChanged();
    rebind();
}

void ActivityRowModel::setItemId(const QString& id) {
    if (m_itemId == id) return;
    m_itemId = id;
    Q_EMIT inputsChanged();
    rebind();
}

// Width affects the fill alone, so connections and display stay as they are.
void ActivityRowModel::setTrackWidth(double width) {
    if (m_trackWidth == width) return;
    m_trackWidth = width;
    Q_EMIT inputsChanged();
    refreshFill();
}

// Starts over from nothing: drops the old connections and box, then connects to the current screen
// and to the box for the current id. Also runs when the tracker's box generation changes, since
// the id may by then have another box or none.
void ActivityRowModel::rebind() {
    for (const auto& connection : m_connections) QObject::disconnect(connection);
    m_connections.clear();
    m_box = nullptr;
    if (m_screen) {
        m_connections.push_back(
            QObject::connect(m_screen, &ActivityScreenModel::sectionsChanged, this, [this] { refresh(); }));
        if (auto* tracker = m_screen->tracker()) {
            m_connections.push_back(
                QObject::connect(tracker, &ui::DownloadTracker::boxGenerationChanged, this, [this] { rebind(); }));
            m_box = tracker->box(m_itemId);
            if (m_box) {
                for (auto signal : {&ui::ProgressBox::fractionChanged, &ui::ProgressBox::etaSecondsChanged,
                                    &ui::ProgressBox::bytesPerSecondChanged})
                    m_connections.push_back(QObject::connect(m_box, signal, this, [this] { refresh(); }));
            }
        }
    }
    refresh();
}

// Recomputes the display from the item and, while downloading, its live box. An id the screen does
// not know gives the default, blank display.
void ActivityRowModel::refresh() {
    const ui::ActivityItem* item = m_screen ? m_screen->item(m_itemId) : nullptr;
    ActivityRowDisplay display;
    if (item) {
        std::optional<ui::ProgressUpdate> box;
        if (m_box && item->phase == ui::ActivityPhase::downloading)
            box = ui::ProgressUpdate{m_itemId, m_box->fraction(), m_box->etaSeconds(), m_box->bytesPerSecond()};
        display = activityRowDisplay(*item, box, m_screen->now());
    }
    if (display == m_display) return;
    m_display = std::move(display);
    Q_EMIT displayChanged();
    refreshFill();
}

void ActivityRowModel::refreshFill() {
    // A track width of 300 at fraction 0.25 gives 75; a width of 0 gives 0.
    const double width = progressFillWidth(m_trackWidth, m_display.fraction);
    if (width == m_fillWidth) return;
    m_fillWidth = width;
    Q_EMIT fillWidthChanged();
}

// --- The row menu ---------------------------------------------------------------------------------

DownloadRowMenuModel::DownloadRowMenuModel(QObject* parent) : QObject(parent), m_status(this) {}

void DownloadRowMenuModel::setScreen(ActivityScreenModel* screen) {
    if (m_screen == screen) return;
    m_screen = screen;
    Q_EMIT screenChanged();
}

void DownloadRowMenuModel::setInfoHash(const QString& infoHash) {
    if (m_infoHash == infoHash) return;
    m_infoHash = infoHash;
    Q_EMIT infoHashChanged();
}

// Null when the menu has no screen or the screen reports no services, so callers test a single
// pointer.
std::shared_ptr<ActivityServices> DownloadRowMenuModel::services() const {
    if (!m_screen || !m_screen->hasServices()) return nullptr;
    return m_screen->services();
}

void DownloadRowMenuModel::setPaused(bool paused) {
    if (m_isPaused == paused) return;
    m_isPaused = paused;
    Q_EMIT isPausedChanged();
}

void DownloadRowMenuModel::toast(const QString& title, std::optional<QString> detail, const QString& symbol) {
    if (!m_screen || !m_screen->host().showToast) return;
    Toast toast;
    toast.title = title;
    toast.detail = std::move(detail);
    toast.systemImage = symbol;
    m_screen->host().showToast(std::move(toast), kToastSeconds);
}

void DownloadRowMenuModel::refreshPauseState() {
    const auto activity = services();
    if (!activity || !activity->hasSession()) return;
    // The hash is copied now, so a later setInfoHash() does not alter a read already under way.
    m_status.restart([this, activity, hash = ui::utf8(m_infoHash)] { return readPauseState(activity, hash); });
}

asio::awaitable<void> DownloadRowMenuModel::readPauseState(std::shared_ptr<ActivityServices> activity,
                                                           std::string hash) {
    const QPointer<DownloadRowMenuModel> self(this);
    try {
        const bool paused = co_await activity->isPaused(hash);
        if (self) setPaused(paused);
    } catch (...) {
        // The menu keeps "Pause".
    }
}

void DownloadRowMenuModel::pauseOrResume() {
    const auto activity = services();
    if (!activity || !activity->hasSession()) return;
    spawnOnMain(runPauseOrResume(activity, ui::utf8(m_infoHash), !m_isPaused));
}

// m_isPaused changes only after the pause or resume call has succeeded, so a failure leaves it at
// its old value.
asio::awaitable<void> DownloadRowMenuModel::runPauseOrResume(std::shared_ptr<ActivityServices> activity,
                                                             std::string hash, bool pause) {
    const QPointer<DownloadRowMenuModel> self(this);
    std::exception_ptr failure;
    try {
        if (pause) {
            co_await activity->pause(hash);
        } else {
            co_await activity->resume(hash);
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        if (self)
            toast(pause ? ui::localized("Couldn't pause the download") : ui::localized("Couldn't resume the download"),
                  shownFailureSentence(failure), QStringLiteral("exclamationmark.triangle"));
        co_return;
    }
    if (self) setPaused(pause);
    // Runs even if the menu has closed, because the download's state has changed for the rest of
    // the app as well.
    activity->noteLibraryChanged();
}

void DownloadRowMenuModel::showInFileManager() {
    const auto activity = services();
    if (!activity) return;
    spawnOnMain(runShow(activity, ui::utf8(m_infoHash)));
}

asio::awaitable<void> DownloadRowMenuModel::runShow(std::shared_ptr<ActivityServices> activity, std::string hash) {
    const QPointer<DownloadRowMenuModel> self(this);
    std::optional<std::filesystem::path> path;
    try {
        path = co_await activity->savePath(hash);
    } catch (...) {
        // An error is treated like a missing path; both end in the same toast.
        path.reset();
    }
    if (!self) co_return;
    if (!path) {
        toast(ui::localized("Couldn't find the download"), std::nullopt, QStringLiteral("exclamationmark.triangle"));
        co_return;
    }
    Q_EMIT revealRequested(ui::qtext(path->string()));
}

void DownloadRowMenuModel::cancelDownload() {
    const auto activity = services();
    if (!activity) return;
    spawnOnMain(runCancel(activity, ui::utf8(m_infoHash)));
}

// Removes the torrent and its files first, then the monitoring, then the stored row. The order
// matters on failure: if the first step throws, the rest is skipped, so the row stays and the
// cancel can be tried again.
asio::awaitable<void> DownloadRowMenuModel::runCancel(std::shared_ptr<ActivityServices> activity, std::string hash) {
    // Toasts go through the screen's host, which outlives the menu that started the cancel.
    const ScreenHost host = m_screen ? m_screen->host() : ScreenHost{};
    const auto say = [&host](const QString& title, std::optional<QString> detail, const char* symbol) {
        if (host.showToast) host.showToast(notice(title, std::move(detail), symbol), kToastSeconds);
    };
    if (activity->hasSession()) {
        try {
            co_await activity->removeWithFiles(hash);  // a torrent the session forgot is no failure
        } catch (...) {
            say(ui::localized("Couldn't cancel the download"), shownFailureSentence(std::current_exception()),
                "exclamationmark.triangle");
            co_return;
        }
    }
    co_await activity->forgetMonitored(hash);
    std::exception_ptr rowFailure;
    try {
        co_await activity->removeStoredRow(hash);
    } catch (...) {
        rowFailure = std::current_exception();
    }
    // Announced before the error is reported, because the earlier steps have already taken effect;
    // this is why the failure is stored instead of handled in the catch.
    activity->noteLibraryChanged();
    if (rowFailure) {
        // The torrent is gone but its row stays: saying "cancelled" would leave a frozen row unexplained.
        say(ui::localized("Couldn't cancel the download"), shownFailureSentence(rowFailure),
            "exclamationmark.triangle");
        co_return;
    }
    say(ui::localized("Download cancelled"), std::nullopt, "xmark.circle");
}

}  // namespace pellora::app
