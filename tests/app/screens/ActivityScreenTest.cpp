// The activity screen: the split by the user's calendar day (midnight, a change of daylight saving
// time), the failure notice that returns only when the first failed item changes, the torrent
// watcher that reloads on a change of states and never on progress, the row's texts and bar, and
// the row menu's cancel order.
#include <algorithm>
#include <string>
#include <vector>

#include <QSignalSpy>

#include "app/model/AppModelFaces.hpp"
#include "app/model/AppModelFixture.hpp"
#include "app/screens/activity/ActivityScreenModel.hpp"
#include "torrent/TorrentError.hpp"
#include "ui/diagnostics/PerfLog.hpp"

using namespace pellora;
using namespace pellora::app;
using namespace pellora::test;
using ui::ActivityPhase;

namespace {

// A fixed zone keeps the day boundaries independent of the machine's own, and this one has a clock
// change to test against.
const QTimeZone kActivityZone("America/New_York");

QDateTime zoned(int y, int m, int d, int h, int min) { return QDateTime(QDate(y, m, d), QTime(h, min), kActivityZone); }

ui::ActivityItem dated(const char* id, ActivityPhase phase, QDateTime date) {
    auto item = activityItem(id, phase, 0);
    item.date = std::move(date);
    return item;
}

QStringList activityIds(const std::vector<ui::ActivityItem>& items) {
    QStringList list;
    for (const auto& item : items) list << item.id;
    return list;
}

// Any one torrent: the tests need a hash, not a particular one.
constexpr const char* kHash = "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa";

// Builds a row with only the hash, state and progress set, which is all the tests vary; the other
// fields keep their defaults.
core::Torrent torrentRow(const char* hash, core::TorrentState state, double progress = 0) {
    core::Torrent torrent;
    torrent.infoHash = base::InfoHash::from(hash);
    torrent.state = state;
    torrent.progress = progress;
    return torrent;
}

// The container's torrent operations, scripted: each call is recorded; failures are set per step.
class FakeActivity final : public ActivityServices {
public:
    // One log for all recorded operations, so a test can compare the order of calls across methods
    // and see which steps never ran.
    std::vector<std::string> calls;
    bool session = true;
    // Each exception pointer is null by default, which means that step succeeds; a test sets one
    // to make just that step throw.
    std::exception_ptr removeFailure;
    std::exception_ptr rowFailure;
    std::exception_ptr pauseFailure;
    std::exception_ptr statusFailure;
    bool paused = false;
    std::int64_t grabbed = 0;
    std::exception_ptr searchFailure;
    std::optional<std::filesystem::path> folder;
    // Empty until observeTorrents() runs, so a test may push through it only after show() has
    // activated the screen. It is the sending end of the queue the screen reads.
    std::optional<base::AsyncQueue<std::vector<core::Torrent>>::Producer> rows;

    // Keeps the producer and hands the queue to the caller. A second call would replace the
    // producer, and later pushes would go to the newer queue only.
    base::AsyncQueue<std::vector<core::Torrent>> observeTorrents() override {
        auto [queue, producer] = base::AsyncQueue<std::vector<core::Torrent>>::create();
        rows = std::move(producer);
        return std::move(queue);
    }
    // The body of an asio awaitable runs only once it is awaited, so an entry in the log proves
    // that the operation was started, not merely created. The same holds for the other coroutines
    // here.
    asio::awaitable<std::int64_t> searchNow(base::Uuid id) override {
        calls.push_back("searchNow " + id.upperText());
        if (searchFailure) std::rethrow_exception(searchFailure);
        co_return grabbed;
    }
    bool hasSession() const override { return session; }
    // Not recorded in the log, so reading the state doesn't disturb the exact call lists the tests
    // compare. It reports the flag the test set; pause() and resume() don't change that flag.
    asio::awaitable<bool> isPaused(std::string) override {
        if (statusFailure) std::rethrow_exception(statusFailure);
        co_return paused;
    }
    asio::awaitable<void> pause(std::string hash) override {
        calls.push_back("pause " + hash);
        if (pauseFailure) std::rethrow_exception(pauseFailure);
        co_return;
    }
    asio::awaitable<void> resume(std::string hash) override {
        calls.push_back("resume " + hash);
        co_return;
    }
    // The call is recorded before the failure is thrown, so a failed step still shows in the log
    // and a test can tell it from a step that was never reached.
    asio::awaitable<Removal> removeWithFiles(std::string hash) override {
        calls.push_back("remove " + hash);
        if (removeFailure) std::rethrow_exception(removeFailure);
        co_return Removal::removed;
    }
    asio::awaitable<void> forgetMonitored(std::string hash) override {
        calls.push_back("forget " + hash);
        co_return;
    }
    asio::awaitable<void> removeStoredRow(std::string hash) override {
        calls.push_back("deleteRow " + hash);
        if (rowFailure) std::rethrow_exception(rowFailure);
        co_return;
    }
    asio::awaitable<std::optional<std::filesystem::path>> savePath(std::string) override { co_return folder; }
    // A plain function rather than a coroutine, but it writes to the same log, so its place after
    // the torrent steps can be checked.
    void noteLibraryChanged() override { calls.push_back("noteLibraryChanged"); }
};

TEST(ActivityRules, TodayIsTheUsersCalendarDay) {
    const QDateTime now = zoned(2026, 3, 8, 9, 0);  // the morning clocks went forward in New York
    // The phase is looked at before the date: "dl" dates from January and still counts as in
    // progress. Only finished items are divided by day.
    const auto sections = activitySections(
        {dated("late", ActivityPhase::ready, zoned(2026, 3, 7, 23, 59)),
         dated("early", ActivityPhase::ready, zoned(2026, 3, 8, 0, 1)),
         dated("afterShift", ActivityPhase::ready, zoned(2026, 3, 8, 3, 30)),
         dated("dl", ActivityPhase::downloading, zoned(2026, 1, 1, 0, 0)), dated("f1", ActivityPhase::failed, now),
         dated("f2", ActivityPhase::failed, now),
         dated("utcToday", ActivityPhase::ready, QDateTime(QDate(2026, 3, 9), QTime(3, 0), QTimeZone::utc()))},
        now, kActivityZone);
    // "late" is only about eight hours before now, so a rolling 24-hour window would wrongly count
    // it as today; the calendar date in the given zone decides.
    EXPECT_EQ(activityIds(sections.earlier), QStringList{"late"});
    // 03:00 UTC on the 9th is still the evening of the 8th in New York.
    EXPECT_EQ(activityIds(sections.today), (QStringList{"early", "afterShift", "utcToday"}));
    EXPECT_EQ(activityIds(sections.inProgress), QStringList{"dl"});
    // Items within a section keep the order of the input, which matters because the notice follows
    // the first failure.
    EXPECT_EQ(activityIds(sections.attention), (QStringList{"f1", "f2"}));
}

// The arguments are the old dismissed flag, the first failed id before the load and the one after
// it. The dismissal survives only if it was set and both ids are the same.
TEST(ActivityRules, ADismissedNoticeReturnsOnlyWhenTheFirstFailureChanges) {
    const std::optional<QString> a = QStringLiteral("a");
    const std::optional<QString> b = QStringLiteral("b");
    EXPECT_TRUE(dismissedAfterLoad(true, a, a));
    EXPECT_FALSE(dismissedAfterLoad(true, a, b));
    // When the failures are gone the dismissal is dropped too, so the same item failing again
    // later is shown as new.
    EXPECT_FALSE(dismissedAfterLoad(true, a, std::nullopt));
    EXPECT_FALSE(dismissedAfterLoad(true, std::nullopt, a));
    EXPECT_FALSE(dismissedAfterLoad(false, a, a));
}

// The watch remembers the states from the previous call, so these calls depend on their order. The
// first one only sets the baseline, since there is nothing to compare it with.
TEST(ActivityRules, TheWatcherIgnoresTheFirstListAndProgress) {
    TorrentStateWatch watch;
    EXPECT_FALSE(watch.reloadFor({torrentRow(kHash, core::TorrentState::downloading, 0.1)}));
    EXPECT_FALSE(watch.reloadFor({torrentRow(kHash, core::TorrentState::downloading, 0.5)}));
    EXPECT_TRUE(watch.reloadFor({torrentRow(kHash, core::TorrentState::paused, 0.5)}));
    EXPECT_FALSE(watch.reloadFor({torrentRow(kHash, core::TorrentState::paused, 0.5)}));
    // A torrent that vanished from the list counts as a change, even though no remaining torrent
    // has a new state.
    EXPECT_TRUE(watch.reloadFor({}));
}

TEST(ActivityRules, TheDownloadingRowWordsReadinessOnTheThreshold) {
    const QDateTime now = zoned(2026, 3, 8, 9, 0);
    // Just below the readiness threshold: 0.039 isn't enough, while the live update further down
    // reaches 0.04 and is, so the limit itself counts as ready.
    auto item = activityItem("hash", ActivityPhase::downloading, 0.039);
    item.totalSeconds = 1000;
    item.bytesPerSecond = 2e6;
    const auto below = activityRowDisplay(item, std::nullopt, now);
    EXPECT_FALSE(below.watchEnabled);
    EXPECT_EQ(below.watchHint, QStringLiteral("Not buffered enough yet"));
    EXPECT_TRUE(below.statusText.startsWith(QStringLiteral("Ready to watch in ")));
    EXPECT_FALSE(below.statusIsGreen);

    // A live update takes precedence over the stored item: the text shows 1.5 MB/s from the
    // update, not the item's 2 MB/s, and 720 seconds become 12 minutes.
    const auto live = activityRowDisplay(item, ui::ProgressUpdate{"hash", 0.04, 720.0, 1.5e6}, now);
    EXPECT_TRUE(live.watchEnabled);
    EXPECT_EQ(live.watchHint, QStringLiteral("Starts streaming"));
    EXPECT_TRUE(live.statusIsGreen);
    EXPECT_EQ(live.statusText, QString::fromUtf8("Ready to watch  \u00B7  ~12 min left  \u00B7  4%  \u00B7  1.5 MB/s"));
    EXPECT_EQ(live.bar, ActivityRowDisplay::Bar::determinate);
}

TEST(ActivityRules, OtherPhasesShowTheirPillAndBar) {
    const QDateTime now = zoned(2026, 3, 8, 9, 0);
    // Thirty elapsed hours before 9:00 on the 8th is 2:00 on the 7th, because the clock change
    // took an hour out of the night. That is the previous calendar day, hence "yesterday".
    auto item = dated("r", ActivityPhase::ready, now.addSecs(-30 * 3600));
    item.detail = QStringLiteral("1080p WEB-DL");
    item.quality = ui::Quality{};
    const auto ready = activityRowDisplay(item, std::nullopt, now);
    EXPECT_EQ(ready.statusText, QString::fromUtf8("1080p WEB-DL  \u00B7  yesterday"));
    EXPECT_EQ(ready.pillText, QStringLiteral("Ready"));
    EXPECT_EQ(ready.pillKind, ui::chrome::StatusKind::success);
    EXPECT_EQ(ready.bar, ActivityRowDisplay::Bar::none);
    EXPECT_TRUE(ready.showsQuality);

    // The item still carries its quality from above, so the phase alone hides it while searching
    // and brings it back while importing.
    item.phase = ActivityPhase::searching;
    const auto searching = activityRowDisplay(item, std::nullopt, now);
    EXPECT_FALSE(searching.showsQuality);
    EXPECT_EQ(searching.bar, ActivityRowDisplay::Bar::indeterminate);
    item.phase = ActivityPhase::importing;
    EXPECT_TRUE(activityRowDisplay(item, std::nullopt, now).showsQuality);
    item.phase = ActivityPhase::failed;
    EXPECT_EQ(activityRowDisplay(item, std::nullopt, now).markerTone, ActivityRowDisplay::Tone::orange);
}

// The arguments are the track's width and the fraction. Zero, negative and NaN fractions all end
// at the minimum of 5, and 1.7 is cut to the full 200.
TEST(ActivityRules, TheFillIsNeverNarrowerThanFivePointsNorWiderThanTheTrack) {
    EXPECT_EQ(progressFillWidth(200, 0), 5);
    EXPECT_EQ(progressFillWidth(200, -1), 5);
    EXPECT_EQ(progressFillWidth(200, std::nan("")), 5);
    EXPECT_EQ(progressFillWidth(200, 0.5), 100);
    EXPECT_EQ(progressFillWidth(200, 1.7), 200);
}

struct ActivityTest : AppModelFixture {
    // Shared with the services, so a test can change the failures and flags before or after the
    // screen is made.
    std::shared_ptr<FakeActivity> activity = std::make_shared<FakeActivity>();
    // A member of the derived fixture, so it is destroyed before the base fixture's members and
    // before the fake declared above it.
    std::unique_ptr<ActivityScreenModel> made;

    // The screen as the shell makes it, over the model and the container's torrent operations.
    AppModel& show(std::vector<ui::ActivityItem> items) {
        // The services and the source's items must be in place before make(), so that the model
        // and the first load find them.
        services = std::make_shared<RecordingServices>();
        services->activityFake = activity;
        source->activityItems = std::move(items);
        auto& m = make();
        made = std::make_unique<ActivityScreenModel>(libraryTitlesOf(&m), activityFeedOf(&m), services->activity(),
                                                     ScreenHost::forModel(m));
        made->setActive(true);
        settle();
        return m;
    }
    ActivityScreenModel& screen() { return *made; }
    // Advances by zero time, so queued work runs without moving the clock. Several rounds are
    // needed because one finished step can queue the next.
    void settle() {
        for (int i = 0; i < 5; ++i) scheduler->advance(0ms);
    }
};

TEST_F(ActivityTest, TheNoticeComesBackOnlyWhenTheFirstFailureChanges) {
    auto failed = activityItem("f", ActivityPhase::failed, 0);
    failed.title = QStringLiteral("Dune");
    show({failed});
    EXPECT_EQ(screen().content(), ActivityScreenModel::Content::List);
    ASSERT_TRUE(screen().showsFailure());
    EXPECT_EQ(screen().failureTitle(), QStringLiteral("Dune needs attention"));
    EXPECT_EQ(screen().failureMessage(),
              QStringLiteral("That release couldn't be played. Pellora tried the next best one."));
    screen().dismissFailure();
    EXPECT_FALSE(screen().showsFailure());

    // Counted after the initial load, so the checks below measure only the reloads caused by the
    // pushed lists.
    const int loads = source->activityCalls;
    activity->rows->push({torrentRow(kHash, core::TorrentState::downloading)});
    settle();
    EXPECT_EQ(source->activityCalls, loads);  // the first list only
    activity->rows->push({torrentRow(kHash, core::TorrentState::downloading, 0.7)});
    settle();
    EXPECT_EQ(source->activityCalls, loads);  // progress alone
    activity->rows->push({torrentRow(kHash, core::TorrentState::paused, 0.7)});
    settle();
    EXPECT_EQ(source->activityCalls, loads + 1);
    EXPECT_FALSE(screen().showsFailure());  // the same failure came back

    auto other = activityItem("g", ActivityPhase::failed, 0);
    // The old failure is still in the list, but no longer first. The first id changes from "f" to
    // "g", and that is enough to bring the notice back.
    source->activityItems = {other, failed};
    activity->rows->push({});
    settle();
    EXPECT_TRUE(screen().showsFailure());
}

// The screen's one list holds the sections' rows in order, each naming its section and whether it
// ends it; a reload moves a row between sections in place, without a reset that would lose the
// list's scroll position and focus.
TEST_F(ActivityTest, TheListsRowsNameTheirSectionsAndChangeInPlace) {
    const QDateTime now = QDateTime::currentDateTimeUtc();
    auto done = activityItem("done", ActivityPhase::ready, 1);
    // Three days back is before today in every time zone, so the section doesn't depend on where
    // the test runs.
    done.date = now.addDays(-3);
    auto searching = activityItem("search", ActivityPhase::searching, 0);
    show({activityItem("down", ActivityPhase::downloading, 0.2), searching, done});
    const ui::ActivityListModel& rows = *screen().rows();
    const auto shown = [&] {
        QStringList lines;
        for (int i = 0; i < rows.rowCount(); ++i) {
            lines << rows.valueAt(i, QStringLiteral("itemId")).toString() + u' ' +
                         rows.valueAt(i, QStringLiteral("section")).toString() +
                         (rows.valueAt(i, QStringLiteral("isLast")).toBool() ? QStringLiteral(" last") : QString());
        }
        return lines;
    };
    EXPECT_EQ(shown(), (QStringList{"down In Progress", "search In Progress last", "done Earlier last"}));

    // Attached after the first load, so only resets caused by the later reload are counted.
    QSignalSpy resets(screen().rows(), &QAbstractItemModel::modelReset);
    searching.phase = ActivityPhase::ready;
    searching.date = now;
    source->activityItems = {activityItem("down", ActivityPhase::downloading, 0.2), searching, done};
    // Changing the source's items doesn't reload by itself. This push gives the watcher its
    // baseline, and the next one, with another state, triggers the load.
    activity->rows->push({torrentRow(kHash, core::TorrentState::downloading)});
    settle();
    activity->rows->push({torrentRow(kHash, core::TorrentState::paused)});
    settle();
    // "down" becomes the last of its section because "search" left it, so the end marks must be
    // updated also for rows that didn't move.
    EXPECT_EQ(shown(), (QStringList{"down In Progress last", "search Earlier Today last", "done Earlier last"}));
    EXPECT_EQ(resets.count(), 0);
}

// The bar's fill is a property of its own: it moves with every change of the live fraction, not only
// when the track's width changes.
TEST_F(ActivityTest, TheBarsFillFollowsTheLiveFractionAndTheTrack) {
    // The width is the track times the fraction: 200 x 0.1 = 20 at first, then 150 and 156 for the
    // live fractions, and 400 x 0.78 = 312 once the track grows.
    auto& m = show({activityItem("a", ActivityPhase::downloading, 0.1)});
    ActivityRowModel row;
    row.setScreen(&screen());
    row.setItemId(QStringLiteral("a"));
    row.setTrackWidth(200);
    EXPECT_DOUBLE_EQ(row.fillWidth(), 20);

    int notified = 0;
    // Connected after the row is set up, so the count covers only the two live updates and the
    // later change of the track, one signal for each.
    QObject::connect(&row, &ActivityRowModel::fillWidthChanged, [&] { ++notified; });
    m.tracker()->seed({ui::ProgressUpdate{QStringLiteral("a"), 0.75, std::nullopt, std::nullopt}});
    EXPECT_DOUBLE_EQ(row.fillWidth(), 150);
    m.tracker()->seed({ui::ProgressUpdate{QStringLiteral("a"), 0.78, std::nullopt, std::nullopt}});
    EXPECT_DOUBLE_EQ(row.fillWidth(), 156);
    EXPECT_EQ(notified, 2);
    row.setTrackWidth(400);
    EXPECT_DOUBLE_EQ(row.fillWidth(), 312);
    EXPECT_EQ(notified, 3);
}

TEST_F(ActivityTest, EmptyLoadAndBrowseLibrary) {
    auto& m = show({});
    EXPECT_EQ(screen().content(), ActivityScreenModel::Content::Empty);
    EXPECT_EQ(screen().subtitle(), QStringLiteral("0 in progress"));
    // Gives the path something to lose; otherwise the check that browsing clears it would pass
    // without any work done.
    m.setPath({"x"});
    std::vector<std::string> lines;
    ui::PerfLog::setEnabledForTesting(true);
    ui::PerfLog::setSinkForTesting([&](std::string_view line) { lines.emplace_back(line); });
    screen().browseLibrary();
    // The sink holds a reference to the local list and is set globally, so it must be removed
    // before the test returns. The nullopt below likewise lifts the forced setting for later
    // tests.
    ui::PerfLog::setSinkForTesting({});
    ui::PerfLog::setEnabledForTesting(std::nullopt);
    EXPECT_EQ(m.selection(), SidebarItem::movies);
    EXPECT_TRUE(m.path().isEmpty());
    // One switch of the tab, logged once.
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string& line) { return line.find("tab->movies") != std::string::npos; }),
              1);
}

TEST_F(ActivityTest, TryAgainSaysWhatTheSearchDid) {
    auto failed = activityItem("f", ActivityPhase::failed, 0);
    // An id that doesn't parse as a UUID ends the retry quietly: no search is started and no toast
    // appears.
    failed.titleID = QStringLiteral("not-a-uuid");
    auto& m = show({failed});
    screen().retryFailedItem();
    settle();
    EXPECT_TRUE(activity->calls.empty());
    EXPECT_FALSE(m.toast().has_value());

    // With a valid id the search runs, and the fake's default count of 0 grabbed releases leads to
    // the toast checked below.
    failed.titleID = QString::fromStdString(base::Uuid::random().upperText());
    source->activityItems = {failed};
    m.setTitles({});  // a library change reloads
    settle();
    screen().retryFailedItem();
    settle();
    ASSERT_TRUE(m.toast().has_value());
    EXPECT_EQ(m.toast()->title, QStringLiteral("No release was grabbed"));
}

struct MenuTest : ActivityTest {
    DownloadRowMenuModel menu;

    // A separate call rather than part of the setup, so a test can set the fake's session or pause
    // flag before the screen is made.
    void open() {
        show({activityItem("abc", ActivityPhase::downloading, 0.5)});
        menu.setScreen(&screen());
        menu.setInfoHash("abc");
    }
};

// The torrent and its files go first, then the monitoring, then the stored row, and only then is
// the library told. Each step runs after the one before it succeeded.
TEST_F(MenuTest, CancelRemovesInOrderAndReportsARowThatStays) {
    open();
    menu.cancelDownload();
    settle();
    EXPECT_EQ(activity->calls,
              (std::vector<std::string>{"remove abc", "forget abc", "deleteRow abc", "noteLibraryChanged"}));
    EXPECT_EQ(model->toast()->title, QStringLiteral("Download cancelled"));

    activity->calls.clear();
    // Now the third step throws. The toast turns into a failure and carries the error's own
    // message as its detail.
    activity->rowFailure = std::make_exception_ptr(base::Error("The database is locked."));
    menu.cancelDownload();
    settle();
    EXPECT_EQ(model->toast()->title, QStringLiteral("Couldn't cancel the download"));
    EXPECT_EQ(model->toast()->detail, QStringLiteral("The database is locked."));
}

TEST_F(MenuTest, ASessionFailureStopsBeforeTheMonitorAndTheRow) {
    open();
    activity->removeFailure =
        std::make_exception_ptr(torrent::TorrentError(torrent::TorrentError::Code::libtorrent, "disk busy"));
    menu.cancelDownload();
    settle();
    // The exact list shows that neither the later steps nor the library notice ran, so the stored
    // row remains and the cancel can be tried again.
    EXPECT_EQ(activity->calls, std::vector<std::string>{"remove abc"});
    EXPECT_EQ(model->toast()->title, QStringLiteral("Couldn't cancel the download"));
}

TEST_F(MenuTest, WithoutASessionCancelStillCompletesAndPauseDoesNothing) {
    activity->session = false;
    open();
    menu.pauseOrResume();
    settle();
    EXPECT_TRUE(activity->calls.empty());
    menu.cancelDownload();
    settle();
    // Only the removal from the session is skipped. The monitoring and the stored row are still
    // cleared, so a download can be cancelled while no session runs.
    EXPECT_EQ(activity->calls, (std::vector<std::string>{"forget abc", "deleteRow abc", "noteLibraryChanged"}));
    EXPECT_EQ(model->toast()->title, QStringLiteral("Download cancelled"));
}

TEST_F(MenuTest, PauseStateFollowsTheSessionAndShowFindsTheFolder) {
    activity->paused = true;
    open();
    // The menu reads the pause state on request and keeps it; pauseOrResume() then chooses between
    // the two operations by that kept value.
    menu.refreshPauseState();
    settle();
    EXPECT_TRUE(menu.isPaused());
    menu.pauseOrResume();  // Resume
    settle();
    // The fake still reports paused, so this false comes from the menu updating its own state
    // after the resume succeeded.
    EXPECT_FALSE(menu.isPaused());
    EXPECT_EQ(activity->calls, (std::vector<std::string>{"resume abc", "noteLibraryChanged"}));

    QString revealed;
    QObject::connect(&menu, &DownloadRowMenuModel::revealRequested, [&](const QString& path) { revealed = path; });
    // No folder is set yet, so the lookup gives nullopt and the menu shows a toast instead of a
    // path. Once the folder is set, the same call emits the signal with it.
    menu.showInFileManager();
    settle();
    EXPECT_EQ(model->toast()->title, QStringLiteral("Couldn't find the download"));
    activity->folder = "/tmp/Pellora/Dune";
    menu.showInFileManager();
    settle();
    EXPECT_EQ(revealed, QStringLiteral("/tmp/Pellora/Dune"));
}

}  // namespace
