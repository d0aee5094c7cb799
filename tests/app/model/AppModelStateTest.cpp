// The application model's state: change notifications, navigation, the single notice and its
// timer, and the loads that join a running one.
#include <atomic>
#include <future>
#include <memory>

#include <QSignalSpy>

#include <asio/post.hpp>

#include "app/model/ViewWork.hpp"
#include "base/Files.hpp"
#include "base/SettingKeys.hpp"

#include "AppModelFixture.hpp"
#include "ui/progress/DownloadTracker.hpp"

using namespace pellora;
using namespace pellora::app;
using namespace pellora::test;
using ui::Availability;

namespace {

// Drives the application model with a source that counts its calls and a clock that the tests move
// by hand, then checks the signals and values that come out. Signal spies count notifications, so
// most cases set a value, set it again and compare counts. Title rows are built on work threads
// and reach the rows model later, so those checks pump the main thread until the rows arrive.
// Toast timers and delayed loads move with scheduler->advance, which lets a case stop one
// millisecond before a deadline. Cases about loads start tasks, let them reach the source, then
// join or cancel them before the delay runs out.
struct StateTest : AppModelFixture {};

// A null detail leaves the optional unset instead of holding an empty text. Each call yields a
// toast with an id of its own, so two toasts with the same wording still compare unequal.
Toast toast(const char* title, const char* detail = nullptr) {
    Toast t;
    t.title = QString::fromUtf8(title);
    if (detail) t.detail = QString::fromUtf8(detail);
    t.systemImage = QStringLiteral("info.circle");
    return t;
}

}  // namespace

TEST_F(StateTest, AnEqualTitleListMovesOnlyTheRevision) {
    auto& m = make(false);
    QSignalSpy titles(&m, &AppModel::titlesChanged);
    QSignalSpy revision(&m, &AppModel::titlesRevisionChanged);
    // Watches from before the first list on, so the sum of zero further down also proves that the
    // first fill came without a model reset.
    QSignalSpy rows(m.titlesModel(), &QAbstractItemModel::modelReset);
    const std::vector list{poster("a", "Alpha", Availability::local), poster("b", "Beta", Availability::missing)};

    m.setTitles(list);
    EXPECT_EQ(titles.count(), 1);
    EXPECT_EQ(m.titlesRevision(), 1);
    // setTitles returns before the rows exist. Without this wait the first fill could arrive after
    // the next spies are made and be counted against the second call.
    ASSERT_TRUE(pumpUntil([&] { return m.titlesModel()->count() == 2; }));

    QSignalSpy inserted(m.titlesModel(), &QAbstractItemModel::rowsInserted);
    QSignalSpy changed(m.titlesModel(), &QAbstractItemModel::dataChanged);
    // The same list again: titlesChanged stays at one, while the revision goes from 1 to 2 and
    // signals a second time. A listener that must hear of every set, equal or not, has to follow
    // the revision.
    m.setTitles(list);
    ui::MainContext::drain();
    EXPECT_EQ(titles.count(), 1);
    EXPECT_EQ(revision.count(), 2);
    EXPECT_EQ(m.titlesRevision(), 2);
    EXPECT_EQ(inserted.count() + changed.count() + rows.count(), 0);

    auto edited = list;
    // One changed field in the second row makes the list differ, so titlesChanged fires again. The
    // row keeps its id and is updated in place, with one dataChanged.
    edited[1].watch = ui::WatchState::watched();
    m.setTitles(edited);
    EXPECT_EQ(titles.count(), 2);
    ASSERT_TRUE(pumpUntil([&] { return changed.count() == 1; }));
    EXPECT_EQ(m.titlesRevision(), 3);
}

TEST_F(StateTest, TitleRowsAreBuiltOffTheMainThreadAndOnlyTheLatestAreShown) {
    // The view models' work threads, held shut until the test opens the gate.
    std::promise<void> gate;
    // A shared future lets both blocked tasks wait on the one gate, each through its own copy.
    const auto opened = gate.get_future().share();
    std::atomic<int> held = 0;
    for (int thread = 0; thread < 2; ++thread) {
        asio::post(app::viewWorkExecutor(), [opened, &held] {
            ++held;
            opened.wait();
        });
    }
    // Both threads must be occupied before any list is set. With one still free, a build could
    // finish early and the check for zero rows would depend on timing.
    ASSERT_TRUE(pumpUntil([&] { return held == 2; }));
    auto& m = make(false);
    QSignalSpy inserted(m.titlesModel(), &QAbstractItemModel::rowsInserted);
    m.setTitles({poster("a", "Alpha", Availability::local)});
    // The second list replaces the first while neither has been built, so two builds are waiting
    // and only the later one may be shown.
    m.setTitles({poster("a", "Alpha", Availability::local), poster("b", "Beta", Availability::missing)});
    ui::MainContext::drain();

    // The list is the model's at once; its rows wait for the work threads while the main thread
    // goes on.
    EXPECT_EQ(m.titles().size(), 2U);
    EXPECT_EQ(m.titlesRevision(), 2);
    EXPECT_EQ(m.titlesModel()->count(), 0);

    // A model that goes while its rows are built is not touched by them.
    auto gone = std::make_unique<AppModel>(source, nullptr, environment());
    // This build is queued behind the closed gate and its model is destroyed before the gate
    // opens, so the work surely runs after its owner has gone.
    gone->setTitles({poster("c", "Gamma", Availability::local)});
    gone.reset();

    gate.set_value();
    ASSERT_TRUE(pumpUntil([&] { return m.titlesModel()->count() == 2; }));
    // Both threads free at once: every build has ended, and its result is brought home below. The
    // main thread goes on with its events meanwhile, as it does in the program, so work on those
    // threads that hands something to it is not held up by the test.
    std::promise<void> release;
    const auto released = release.get_future().share();
    // The tasks share ownership of the counter because they may still increment it after a failed
    // wait has ended the test body.
    const auto free = std::make_shared<std::atomic<int>>(0);
    for (int thread = 0; thread < 2; ++thread) {
        asio::post(app::viewWorkExecutor(), [released, free] {
            ++*free;
            released.wait();
        });
    }
    // The result is kept and the threads are released before it is asserted, since a failing
    // ASSERT leaves the function at once.
    const bool bothFree = pumpUntil([&] { return *free == 2; });
    release.set_value();
    ASSERT_TRUE(bothFree);
    // Gives late results repeated chances to reach the model. Checking straight away could pass
    // just because a superseded build had not yet reported.
    for (int turn = 0; turn < 20; ++turn) {
        QCoreApplication::processEvents();
        ui::MainContext::drain();
    }
    // Whichever list's rows came back last, only the model's own list was shown.
    ASSERT_EQ(inserted.count(), 1);
    // The third argument of rowsInserted is the last row's index, so 1 means that rows 0 and 1
    // came in a single insertion. Had the one-row list been shown first, this would be 0.
    EXPECT_EQ(inserted[0][2].toInt(), 1);
    EXPECT_NE(m.titlesModel()->item("b"), nullptr);
}

TEST_F(StateTest, PropertiesNotifyOnlyOnChange) {
    auto& m = make(false);
    QSignalSpy selection(&m, &AppModel::selectionChanged);
    QSignalSpy path(&m, &AppModel::pathChanged);
    QSignalSpy palette(&m, &AppModel::isPaletteShownChanged);
    QSignalSpy downloads(&m, &AppModel::activeDownloadsChanged);
    QSignalSpy activity(&m, &AppModel::activityItemsChanged);

    // These are the values a new model starts with: home selected, an empty path and the palette
    // hidden. Setting them again has to stay silent.
    m.setSelection(SidebarItem::home);
    m.setPath({});
    m.setPaletteShown(false);
    EXPECT_EQ(selection.count() + path.count() + palette.count(), 0);
    // Raw values are matched by exact case, and the known one is "calendar". The unknown text
    // clears the selection rather than being ignored, which counts as a change from home.
    m.setSelectionRaw(QStringLiteral("Calendar"));
    EXPECT_FALSE(m.selection().has_value());
    EXPECT_EQ(selection.count(), 1);

    const std::vector items{activityItem("x", ui::ActivityPhase::downloading, 0.5),
                            activityItem("y", ui::ActivityPhase::ready, 1)};
    m.applyActivity(items);
    // An equal activity list is dropped without either signal. The count of active downloads is 1
    // because the ready item is not active.
    m.applyActivity(items);
    EXPECT_EQ(activity.count(), 1);
    EXPECT_EQ(downloads.count(), 1);
    EXPECT_EQ(m.activeDownloads(), 1);
    EXPECT_TRUE(m.didLoadActivity());
    // The tracker is seeded with every item, active or not.
    ASSERT_NE(m.tracker()->box(QStringLiteral("y")), nullptr);
    EXPECT_EQ(m.tracker()->box(QStringLiteral("x"))->fraction(), 0.5);
    EXPECT_EQ(m.tracker()->box(QStringLiteral("x"))->etaSeconds(), 60);
}

TEST_F(StateTest, Navigation) {
    auto& m = make(false);
    QSignalSpy path(&m, &AppModel::pathChanged);
    m.openTitle(QStringLiteral("a"));
    // The path is a stack and keeps duplicates: opening the title already on top pushes it again
    // and notifies again.
    m.openTitle(QStringLiteral("a"));
    EXPECT_EQ(m.path(), QStringList({QStringLiteral("a"), QStringLiteral("a")}));
    EXPECT_EQ(path.count(), 2);

    QSignalSpy selection(&m, &AppModel::selectionChanged);
    // Choosing the tab that is already selected still empties the path, which returns the user to
    // the tab's root, but sends no selectionChanged.
    m.selectTab(SidebarItem::home);
    EXPECT_TRUE(m.path().isEmpty());
    EXPECT_EQ(selection.count(), 0);
    m.selectTab(QStringLiteral("tv"));
    EXPECT_EQ(m.selection(), SidebarItem::tv);

    EXPECT_EQ(m.columnVisibility(), AppModel::ColumnVisibility::all);
    m.toggleSidebar();
    EXPECT_EQ(m.columnVisibility(), AppModel::ColumnVisibility::detailOnly);
    m.toggleSidebar();
    EXPECT_EQ(m.columnVisibility(), AppModel::ColumnVisibility::all);
    // Automatic counts as a visible sidebar, so a toggle from it hides the sidebar instead of
    // switching to all.
    m.setColumnVisibility(AppModel::ColumnVisibility::automatic);
    m.toggleSidebar();
    EXPECT_EQ(m.columnVisibility(), AppModel::ColumnVisibility::detailOnly);
}

TEST(SidebarItemTest, RawValuesTitlesAndShortcuts) {
    const char* raws[] = {"home", "discover", "movies", "tv", "calendar", "activity", "search"};
    const char* titles[] = {"Home", "Discover", "Movies", "TV Shows", "Calendar", "Activity", "Search"};
    int digit = 1;
    // The digit doubles as a one-based index into both tables, so the order of kAllSidebarItems is
    // pinned as well. For example, the fourth item must be "tv", titled "TV Shows", with shortcut
    // 4.
    for (const SidebarItem item : kAllSidebarItems) {
        EXPECT_EQ(rawValue(item), QString::fromUtf8(raws[digit - 1]));
        EXPECT_EQ(sidebarTitle(item), QString::fromUtf8(titles[digit - 1]));
        EXPECT_EQ(shortcutDigit(item), digit);
        EXPECT_EQ(sidebarItemFromRaw(rawValue(item)), item);
        ++digit;
    }
    // Near misses: neither a different case, a display title nor a leading space may be accepted
    // as a raw value.
    for (const char* other : {"Home", "TV", "TV Shows", " home", ""}) {
        EXPECT_FALSE(sidebarItemFromRaw(QString::fromUtf8(other)).has_value()) << other;
    }
}

TEST(ToastTest, EqualityIgnoresSymbolAndButton) {
    Toast a = toast("Saved", "Detail");
    // The copy keeps the id. The symbol and button title can then differ without breaking
    // equality, while removing the detail does break it.
    Toast b = a;
    b.systemImage = QStringLiteral("trash");
    b.actionTitle = QStringLiteral("Undo");
    EXPECT_EQ(a, b);
    b.detail.reset();
    EXPECT_NE(a, b);
    EXPECT_NE(toast("Saved", "Detail"), toast("Saved", "Detail"));  // fresh ids
}

TEST_F(StateTest, ANewerToastReplacesTheOlderAndKeepsItsOwnTime) {
    auto& m = make(false);
    QSignalSpy changes(&m, &AppModel::toastChanged);
    m.showToast(toast("First"), 3.6);
    scheduler->advance(2s);
    // Replaces the first toast at 2 s. The first timer is due at 3.6 s and this one at 2 + 3.6 =
    // 5.6 s, and both remain scheduled.
    m.showToast(toast("Second"), 3.6);
    EXPECT_EQ(m.toast()->title, QStringLiteral("Second"));
    EXPECT_EQ(changes.count(), 2);

    // The first notice's time has passed: its timer no longer clears anything.
    scheduler->advance(2s);
    ASSERT_TRUE(m.toast().has_value());
    EXPECT_EQ(m.toast()->title, QStringLiteral("Second"));
    // The clock stood at 4 s, so this reaches 5.599 s, one millisecond short of the second toast's
    // end. The next step lands on 5.6 s and clears it, the third change after the two shows.
    scheduler->advance(1599ms);
    EXPECT_TRUE(m.toast().has_value());
    scheduler->advance(1ms);
    EXPECT_FALSE(m.toast().has_value());
    EXPECT_EQ(changes.count(), 3);
    EXPECT_EQ(scheduler->pendingCount(), 0u);
}

TEST_F(StateTest, ClearingTheToastDirectlyLeavesItsTimer) {
    auto& m = make(false);
    m.showToast(toast("First"), 6);
    m.dismissToast();
    EXPECT_FALSE(m.toast().has_value());
    // Dismissing empties the toast but does not cancel the scheduled callback. When that fires at
    // 6 s it finds nothing of its own to clear and must not notify.
    EXPECT_EQ(scheduler->pendingCount(), 1u);
    QSignalSpy changes(&m, &AppModel::toastChanged);
    scheduler->advance(6s);
    EXPECT_EQ(changes.count(), 0);
}

TEST_F(StateTest, TheToastTimerHoldsTheModelWeakly) {
    auto& m = make(false);
    m.showToast(toast("First"), 6);
    // Ends the model while its timer is pending, so m must not be used from here on. The case
    // passes if the callback then runs without reaching the destroyed model.
    model.reset();
    scheduler->advance(6s);
    SUCCEED();
}

TEST_F(StateTest, ServiceNoticesComeThroughTheContainerForSixSeconds) {
    make();
    ASSERT_TRUE(services->announce);
    services->announce(QStringLiteral("Couldn't start downloads"), QStringLiteral("Disk full."),
                       QStringLiteral("exclamationmark.triangle"));
    ASSERT_TRUE(model->toast().has_value());
    EXPECT_EQ(model->toast()->detail, QStringLiteral("Disk full."));
    EXPECT_FALSE(model->toast()->actionTitle.has_value());
    // The flattened form replaces optionals with plain fields: hasDetail tells whether a detail
    // exists, and an absent action title reads as an empty string.
    const ToastValue shown = model->toastValue();
    EXPECT_TRUE(shown.present);
    EXPECT_EQ(shown.systemImage, QStringLiteral("exclamationmark.triangle"));
    EXPECT_TRUE(shown.hasDetail);
    EXPECT_EQ(shown.detail, QStringLiteral("Disk full."));
    EXPECT_EQ(shown.actionTitle, QString());
    scheduler->advance(5999ms);
    EXPECT_TRUE(model->toast().has_value());
    scheduler->advance(1ms);
    EXPECT_FALSE(model->toast().has_value());

    // Once the model is gone the container's callbacks do nothing.
    model.reset();
    if (services->announce) services->announce(QStringLiteral("x"), std::nullopt, QStringLiteral("y"));
    if (services->libraryDidChange) services->libraryDidChange();
    settle();
}

// A configuration folder that can't be written: the first change that can't be saved is told in a
// notice while the program runs, the next ones are not.
TEST_F(StateTest, SettingsThatCantBeSavedAreToldOnce) {
    // A regular file stands where a folder is needed, so nothing can be written to a path below
    // it. The preferences have to be swapped before make() builds the model, or it would be tied
    // to the writable ones.
    base::writeFileAtomically(folder.path() / "blocked", "a file where the configuration folder should be");
    preferences = std::make_shared<base::Preferences>(folder.path() / "blocked" / "preferences.json");
    make();
    // Each call passes a new value, so there is something to save and flush throws both times.
    // What differs between the calls is only whether the user is told.
    const auto change = [&](const char* screen) {
        preferences->set(base::SettingKeys::initialScreen, screen);
        EXPECT_THROW(preferences->flush(), base::PreferencesError);
    };
    change("home");
    ASSERT_TRUE(pumpUntil([&] { return model->toast().has_value(); }));
    EXPECT_EQ(model->toast()->title, app::AppModel::saveFailureTitle());
    EXPECT_EQ(model->toast()->detail, app::AppModel::saveFailureDetail());
    model->dismissToast();
    change("search");
    // Runs whatever the second failure may have queued. Without this the toast could be missing
    // merely because it had not been delivered yet.
    QCoreApplication::processEvents();
    ui::MainContext::drain();
    EXPECT_FALSE(model->toast().has_value());
}

TEST_F(StateTest, AJoinedLoadAsksTheSourceOnce) {
    // The delay holds the source's answer back until the clock moves, which leaves a window in
    // which a second caller can find the load running.
    source->delay = 1s;
    source->shelves = {ui::ShelfModel{.id = QStringLiteral("continue"), .title = QStringLiteral("Continue")}};
    source->activityItems = {activityItem("x", ui::ActivityPhase::downloading, 0.25)};
    auto& m = make(false);

    auto first = spawn(m.loadHomeShelves());
    auto firstActivity = spawn(m.loadActivity());
    // Lets the first pair reach the source before the second pair starts, so that there are
    // running loads to join.
    settle();
    EXPECT_TRUE(m.isLoadingHomeShelves());
    auto second = spawn(m.loadHomeShelves());
    auto secondActivity = spawn(m.loadActivity());
    scheduler->advance(1s);
    // One second of virtual time ends all four tasks, although the source was asked once for
    // shelves and once for activity.
    ASSERT_TRUE(first.isDone() && second.isDone() && firstActivity.isDone() && secondActivity.isDone());
    EXPECT_EQ(source->shelfCalls, 1);
    EXPECT_EQ(source->activityCalls, 1);
    EXPECT_EQ(m.homeShelves().size(), 1u);
    EXPECT_EQ(m.homeShelvesModel()->count(), 1);
    EXPECT_TRUE(m.didLoadHomeShelves());
    EXPECT_EQ(m.activeDownloads(), 1);
    EXPECT_FALSE(m.isLoadingHomeShelves());
    EXPECT_FALSE(m.isLoadingActivity());
}

TEST_F(StateTest, ALoadJoinedAfterItsStarterWasCancelled) {
    source->delay = 1s;
    source->shelves = {ui::ShelfModel{.id = QStringLiteral("continue"), .title = QStringLiteral("Continue")}};
    source->activityItems = {activityItem("x", ui::ActivityPhase::downloading, 0.25)};
    auto& m = make(false);

    auto starter = spawn(m.loadHomeShelves());
    auto activityStarter = spawn(m.loadActivity());
    settle();
    // Cancelling ends the starter's wait, not the call it made to the source. The loading flag
    // therefore stays set until the source has answered.
    starter.cancel();
    activityStarter.cancel();
    settle();
    // The source call goes on; a later caller joins it.
    EXPECT_TRUE(m.isLoadingHomeShelves());
    auto joiner = spawn(m.loadHomeShelves());
    auto activityJoiner = spawn(m.loadActivity());
    scheduler->advance(1s);
    ASSERT_TRUE(joiner.isDone() && activityJoiner.isDone());
    EXPECT_EQ(source->shelfCalls, 1);
    EXPECT_EQ(source->activityCalls, 1);
    // The joiner fills the shelves, but only a completed starter marks them loaded.
    EXPECT_EQ(m.homeShelves().size(), 1u);
    EXPECT_FALSE(m.didLoadHomeShelves());
    // Joined activity goes through applyActivity, flag included.
    EXPECT_EQ(m.activityItems().size(), 1u);
    EXPECT_TRUE(m.didLoadActivity());
    EXPECT_FALSE(m.isLoadingHomeShelves());
    EXPECT_FALSE(m.isLoadingActivity());
}

TEST_F(StateTest, ACancelledLoadChangesNothingAndGoesIdle) {
    source->delay = 1s;
    source->shelves = {ui::ShelfModel{.id = QStringLiteral("continue"), .title = QStringLiteral("Continue")}};
    auto& m = make(false);
    auto starter = spawn(m.loadHomeShelves());
    settle();
    starter.cancel();
    // The source answers, but nobody joined before or after the cancellation, so its shelves are
    // dropped and only the loading flag is cleared.
    scheduler->advance(1s);
    EXPECT_TRUE(m.homeShelves().empty());
    EXPECT_FALSE(m.didLoadHomeShelves());
    EXPECT_FALSE(m.isLoadingHomeShelves());
    run(m.loadHomeShelves());
    // The abandoned result is not kept for later: the next load asks the source again and can then
    // complete and set the loaded flag.
    EXPECT_EQ(source->shelfCalls, 2);
    EXPECT_TRUE(m.didLoadHomeShelves());
}

TEST_F(StateTest, AFailingSourceLoadsEmptyListsAndStillCountsAsLoaded) {
    auto& m = make(false);
    // Seeds an active item first, so that the empty list and the zero count afterwards show a
    // replacement and not just the initial state.
    m.applyActivity({activityItem("x", ui::ActivityPhase::downloading, 0.5)});
    source->fails = true;
    run(m.loadHomeShelves());
    run(m.loadActivity());
    EXPECT_TRUE(m.homeShelves().empty());
    EXPECT_TRUE(m.activityItems().empty());
    EXPECT_EQ(m.activeDownloads(), 0);
    EXPECT_TRUE(m.didLoadHomeShelves());
    EXPECT_TRUE(m.didLoadActivity());
}

TEST_F(StateTest, ALibraryChangeRereadsEverything) {
    source->titles = {poster("a", "Alpha", Availability::local)};
    source->activityItems = {activityItem("x", ui::ActivityPhase::downloading, 0.5),
                             activityItem("y", ui::ActivityPhase::importing, 0.9)};
    make();
    services->noteLibraryChanged();
    // Ten steps of 100 ms make one second. Small steps let work that one step schedules come due
    // in a later one.
    for (int i = 0; i < 10; ++i) scheduler->advance(100ms);
    EXPECT_EQ(model->titles().size(), 1u);
    EXPECT_EQ(model->titlesRevision(), 1);
    // An importing item counts as active just like a downloading one.
    EXPECT_EQ(model->activeDownloads(), 2);
    EXPECT_TRUE(model->didLoadHomeShelves());
    EXPECT_TRUE(model->didLoadActivity());
    EXPECT_EQ(source->activityCalls, 2);

    // A failing library keeps the titles, and still moves the revision; activeDownloads stays.
    source->fails = true;
    QSignalSpy titles(model.get(), &AppModel::titlesChanged);
    run(model->refreshAfterLibraryChange());
    EXPECT_EQ(model->titles().size(), 1u);
    EXPECT_EQ(model->titlesRevision(), 2);
    EXPECT_EQ(titles.count(), 0);
    EXPECT_EQ(model->activeDownloads(), 0);  // the failed activity load applied an empty list
}

// A large library's refresh is told from the list shown off the main thread, with the same outcome.
TEST_F(StateTest, ARefreshOfALargeLibraryNotifiesOnlyWhenTheListDiffers) {
    std::vector<ui::PosterItem> list;
    // Each id is its index as text, so the rows stay distinct although they share a title.
    for (int i = 0; i < 2500; ++i) list.push_back(poster(QString::number(i), "Title", Availability::local));
    auto& m = make(false);
    m.setTitles(list);
    QSignalSpy titles(&m, &AppModel::titlesChanged);
    // The task switches between threads, so settling once is not enough: each turn of the pump
    // runs the main thread's share until the task reports that it is done.
    const auto refresh = [&] {
        auto task = spawn(m.refreshAfterLibraryChange());
        ASSERT_TRUE(pumpUntil([&] {
            settle();
            return task.isDone();
        }));
    };
    source->titles = list;
    refresh();
    EXPECT_EQ(titles.count(), 0);
    EXPECT_EQ(m.titlesRevision(), 2);

    // The one difference sits near the end, at index 2400 of 2500, so a comparison that stopped
    // early would miss it.
    source->titles[2400].watch = ui::WatchState::watched();
    refresh();
    EXPECT_EQ(titles.count(), 1);
    EXPECT_EQ(m.titlesRevision(), 3);
    EXPECT_EQ(m.titles()[2400].watch, ui::WatchState::watched());
    // The model's list is already new here, while its rows are still being built and follow a
    // little later.
    EXPECT_TRUE(pumpUntil([&] { return m.titlesModel()->items() == m.titles(); }));
}

TEST_F(StateTest, AJoinerCancelledWhileWaitingStillDeliversTheLoad) {
    source->delay = 1s;
    source->shelves = {ui::ShelfModel{.id = QStringLiteral("continue"), .title = QStringLiteral("Continue")}};
    source->activityItems = {activityItem("x", ui::ActivityPhase::downloading, 0.25)};
    auto& m = make(false);
    auto starter = spawn(m.loadHomeShelves());
    auto activityStarter = spawn(m.loadActivity());
    settle();
    auto joiner = spawn(m.loadHomeShelves());
    auto activityJoiner = spawn(m.loadActivity());
    settle();
    // The starter is cancelled first and the joiner after it, so nobody is waiting when the source
    // answers.
    for (auto* task : {&starter, &joiner}) task->cancel();
    for (auto* task : {&activityStarter, &activityJoiner}) task->cancel();
    settle();
    EXPECT_TRUE(joiner.isDone() && activityJoiner.isDone());
    EXPECT_TRUE(m.homeShelves().empty());
    // Having been joined once is enough for the result to be delivered, unlike a load whose only
    // caller was cancelled. The shelves are filled without their loaded flag, which needs a
    // starter that finishes, whereas activity sets its own flag when applied.
    scheduler->advance(1s);
    EXPECT_EQ(m.homeShelves().size(), 1u);
    EXPECT_FALSE(m.didLoadHomeShelves());
    EXPECT_EQ(m.activityItems().size(), 1u);
    EXPECT_TRUE(m.didLoadActivity());
    EXPECT_EQ(source->shelfCalls, 1);
}

TEST_F(StateTest, APresentedPersonOpensTheSheetUntilItIsDismissed) {
    make();
    int changes = 0;
    QObject::connect(model.get(), &app::AppModel::presentedPersonChanged, [&] { ++changes; });
    model->presentPerson(287, QStringLiteral("Brad Pitt"));
    EXPECT_TRUE(model->isPersonSheetShown());
    EXPECT_EQ(model->presentedPerson()->id, 287);
    // Only an id and a name were passed in, so the other facts about the person stay unset.
    EXPECT_FALSE(model->presentedPerson()->knownForDepartment.has_value());
    // The same person again is no change. The sequence of present, present, dismiss, dismiss
    // therefore notifies twice.
    model->presentPerson(287, QStringLiteral("Brad Pitt"));
    EXPECT_EQ(changes, 1);
    model->dismissPerson();
    model->dismissPerson();
    EXPECT_FALSE(model->isPersonSheetShown());
    EXPECT_EQ(changes, 2);
}
