// Building the application model at launch and its start-up: the factory's modes and fallback,
// the start screen, the first loads, the initial title page and the tab walk.
#include <cstdlib>

#include <QSignalSpy>

#include "AppModelFixture.hpp"
#include "app/model/AppModelFactory.hpp"
#include "app/model/MockLibrary.hpp"
#include "base/SettingKeys.hpp"
#include "support/ServicesTestSupport.hpp"
#include "ui/diagnostics/PerfLog.hpp"
#include "ui/lifecycle/AppLifecycle.hpp"

using namespace pellora;
using namespace pellora::app;
using namespace pellora::test;
using ui::Availability;

namespace {

const QDateTime kNow = QDateTime(QDate(2026, 3, 1), QTime(12, 0), Qt::UTC);

struct StartTest : AppModelFixture {
    std::vector<ContainerOptions> built;

    std::unique_ptr<AppModel> factory(bool fails = false) {
        return makeAppModel(
            environment(),
            [&](ContainerOptions options) -> LiveLibrary {
                built.push_back(options);
                if (fails) throw base::Error("The database couldn't be opened.");
                services = std::make_shared<RecordingServices>();
                return {source, services};
            },
            kNow);
    }
};

// Sets an environment variable for one test.
struct ScopedEnv {
    explicit ScopedEnv(const char* name, const char* value) : name(name) { ::setenv(name, value, 1); }
    ~ScopedEnv() { ::unsetenv(name); }
    const char* name;
};

}  // namespace

TEST_F(StartTest, SampleDataFromTheCommandLineNeedsNoContainer) {
    for (const char* yes : {"YES", "1", "true"}) {
        arguments = {"-mockData", yes, "-demoSwarm", "YES"};
        preferences.reset();
        built.clear();
        auto model = factory();
        EXPECT_TRUE(built.empty()) << yes;
        EXPECT_EQ(model->services(), nullptr);
        EXPECT_NE(dynamic_cast<MockLibrary*>(model->source().get()), nullptr);
        EXPECT_FALSE(model->toast().has_value());
    }
    // The overlay is for this run only: nothing reaches the file.
    EXPECT_FALSE(std::filesystem::exists(folder / "preferences.json"));
}

TEST_F(StartTest, TheContainerGetsItsModeAndTheFixtureStores) {
    arguments = {"-tmdbFixtures", "YES", "-demoSwarm", "1"};
    auto model = factory();
    ASSERT_EQ(built.size(), 1u);
    EXPECT_TRUE(built[0].demo);
    EXPECT_TRUE(built[0].fixtures);
    EXPECT_TRUE(built[0].database.has_value());
    ASSERT_NE(built[0].secrets, nullptr);
    EXPECT_EQ(model->services(), services);
    EXPECT_EQ(model->source(), source);
    EXPECT_TRUE(services->announce && services->libraryDidChange);

    arguments = {"-demoSwarm", "NO"};
    preferences.reset();
    built.clear();
    model = factory();
    ASSERT_EQ(built.size(), 1u);
    EXPECT_FALSE(built[0].demo || built[0].fixtures);
    EXPECT_FALSE(built[0].database.has_value());
    EXPECT_EQ(built[0].secrets, nullptr);
}

TEST_F(StartTest, AContainerThatCannotBeBuiltFallsBackToSampleDataWithANotice) {
    auto model = factory(true);
    ASSERT_EQ(built.size(), 1u);
    EXPECT_EQ(model->services(), nullptr);
    EXPECT_NE(dynamic_cast<MockLibrary*>(model->source().get()), nullptr);
    ASSERT_TRUE(model->toast().has_value());
    EXPECT_EQ(model->toast()->title, QStringLiteral("Couldn't open your library"));
    EXPECT_EQ(model->toast()->detail, QStringLiteral("Showing sample data instead."));
    EXPECT_EQ(model->toast()->systemImage, QStringLiteral("exclamationmark.triangle"));
    EXPECT_FALSE(model->toast()->actionTitle.has_value());
    scheduler->advance(7999ms);
    EXPECT_TRUE(model->toast().has_value());
    scheduler->advance(1ms);
    EXPECT_FALSE(model->toast().has_value());
    // Actions that need services hint instead.
    model->playItem(poster(QStringLiteral("t00"), "Harbor Lights", Availability::local));
    EXPECT_EQ(model->toast()->title, QStringLiteral("Starting Harbor Lights"));
}

TEST_F(StartTest, TheInitialScreenIsARawValue) {
    arguments = {"-initialScreen", "calendar"};
    EXPECT_EQ(make(false).selection(), SidebarItem::calendar);
    arguments = {"-initialScreen", "Calendar"};
    preferences.reset();
    EXPECT_EQ(make(false).selection(), SidebarItem::home);
}

TEST_F(StartTest, StartUpStartsTheContainerThenLoadsEverything) {
    source->titles = {poster(QStringLiteral("a"), "A", Availability::local)};
    source->shelves = {ui::ShelfModel{.id = QStringLiteral("recent"), .title = QStringLiteral("Recently Added")}};
    source->activityItems = {activityItem("x", ui::ActivityPhase::downloading, 0.5)};
    auto& m = make();
    QSignalSpy loaded(&m, &AppModel::hasLoadedChanged);
    run(m.start());
    EXPECT_EQ(services->starts, 1);
    EXPECT_TRUE(m.lifecycle()->started());
    EXPECT_EQ(m.titles().size(), 1u);
    EXPECT_EQ(m.titlesRevision(), 1);
    EXPECT_TRUE(m.hasLoaded());
    EXPECT_EQ(loaded.count(), 1);
    EXPECT_EQ(m.homeShelves().size(), 1u);
    EXPECT_EQ(m.activeDownloads(), 1);
    EXPECT_TRUE(m.didLoadHomeShelves() && m.didLoadActivity());
    EXPECT_TRUE(m.path().isEmpty());
}

// The library is read once the container has filled it (the demo's titles), not once its whole
// start has ended: the pages keep their placeholders meanwhile and show the titles while the rest
// of the start still runs.
TEST_F(StartTest, TheLibraryIsReadOnceTheContainerHasFilledItWhileTheRestOfItsStartRuns) {
    auto& m = make();
    services->fillWork = [this]() -> asio::awaitable<void> {
        co_await scheduler->sleep(1s);
        source->titles = {poster(QStringLiteral("a"), "A", Availability::local)};
    };
    services->startWork = [this]() -> asio::awaitable<void> { co_await scheduler->sleep(5s); };
    auto task = spawn(m.start());
    settle();
    scheduler->advance(900ms);
    EXPECT_FALSE(m.hasLoaded()) << "the library showed before the container had filled it";
    scheduler->advance(200ms);
    settle();
    EXPECT_TRUE(m.hasLoaded());
    EXPECT_EQ(m.titles().size(), 1u);
    EXPECT_TRUE(m.didLoadHomeShelves()) << "Home waited for the rest of the container's start";
    EXPECT_FALSE(task.isDone());
    for (int i = 0; i < 100 && !task.isDone(); ++i) scheduler->advance(100ms);
    ASSERT_TRUE(task.isDone());
    EXPECT_TRUE(m.didLoadActivity());

    // A container that fills nothing: an empty library is shown as such at once.
    source->titles.clear();
    services->fillWork = nullptr;
    services->startWork = nullptr;
    auto& plain = make();
    auto second = spawn(plain.start());
    settle();
    scheduler->advance(100ms);
    EXPECT_TRUE(plain.hasLoaded());
    EXPECT_TRUE(plain.titles().empty());
    for (int i = 0; i < 100 && !second.isDone(); ++i) scheduler->advance(100ms);
    ASSERT_TRUE(second.isDone());
}

// The failure is kept, in its sentence, so the pages can tell an unreadable library from an empty
// one; the next read that succeeds clears it.
TEST_F(StartTest, AFailingSourceAtStartUpLeavesEverythingEmptyAndLoadedWithItsSentence) {
    source->fails = true;
    auto& m = make(false);
    run(m.start());
    EXPECT_TRUE(m.titles().empty());
    EXPECT_EQ(m.titlesRevision(), 1);
    EXPECT_TRUE(m.hasLoaded() && m.didLoadHomeShelves() && m.didLoadActivity());
    EXPECT_EQ(m.libraryFailure(), QString("The library couldn't be read."));

    QSignalSpy failureChanged(&m, &AppModel::libraryFailureChanged);
    run(m.refreshAfterLibraryChange());
    EXPECT_EQ(failureChanged.count(), 0);
    source->fails = false;
    source->titles = {poster("a", "A", ui::Availability::local)};
    run(m.refreshAfterLibraryChange());
    EXPECT_EQ(m.libraryFailure(), QString());
    EXPECT_EQ(failureChanged.count(), 1);
}

TEST_F(StartTest, TheInitialDetailMustMatchALibraryIdExactly) {
    const base::Uuid id = base::Uuid::random();
    source->titles = {poster(uuidText(id), "A", Availability::local)};
    struct Row {
        std::string value;
        bool opens;
    };
    const Row rows[] = {{id.upperText(), true}, {id.lowerText(), false}, {"movie:603", false}};
    for (const Row& row : rows) {
        arguments = {"-initialDetail", row.value};
        preferences.reset();
        auto& m = make(false);
        m.openTitle(QStringLiteral("pushed"));
        run(m.start());
        if (row.opens) {
            EXPECT_EQ(m.path(), QStringList{uuidText(id)});
        } else {
            EXPECT_EQ(m.path(), QStringList{QStringLiteral("pushed")}) << row.value;
        }
    }
}

TEST_F(StartTest, TheTabWalkVisitsEveryDestinationInOrder) {
    ScopedEnv tabs("PELLORA_TABS", " 2 ");
    std::vector<std::string> lines;
    ui::PerfLog::setEnabledForTesting(true);
    ui::PerfLog::setSinkForTesting([&](std::string_view line) { lines.emplace_back(line); });
    auto& m = make(false);
    run(m.start());
    const auto started = scheduler->now();

    std::vector<std::pair<double, QString>> visits;
    QObject::connect(&m, &AppModel::selectionChanged, &m, [&] {
        visits.emplace_back(std::chrono::duration<double>(scheduler->now() - started).count(), m.selectionRaw());
    });
    m.openTitle(QStringLiteral("page"));
    scheduler->advance(1999ms);
    EXPECT_TRUE(visits.empty());
    EXPECT_EQ(m.path().size(), 1);
    scheduler->advance(20s);

    // Home is already selected, so the first visit shows only as an emptied path.
    const char* order[] = {"discover", "movies", "tv", "calendar", "activity", "search", "home",
                           "discover", "movies", "tv", "calendar", "activity", "search"};
    ASSERT_EQ(visits.size(), 13u);
    for (std::size_t i = 0; i < visits.size(); ++i) {
        EXPECT_EQ(visits[i].second, QString::fromUtf8(order[i]));
        EXPECT_NEAR(visits[i].first, 2.0 + 0.7 * static_cast<double>(i + 1), 1e-6) << i;
    }
    EXPECT_TRUE(m.path().isEmpty());
    std::vector<std::string> walk;
    int summaries = 0;
    for (const auto& line : lines) {
        if (line.find("WALK ") != std::string::npos) walk.push_back(line);
        if (line.find("SUMMARY stalls=") != std::string::npos) ++summaries;
    }
    ASSERT_EQ(walk.size(), 14u);
    EXPECT_NE(walk.front().find("WALK 1->home"), std::string::npos);
    EXPECT_NE(walk.back().find("WALK 2->search"), std::string::npos);
    EXPECT_EQ(summaries, 1);
    EXPECT_EQ(scheduler->pendingCount(), 0u);
    ui::PerfLog::setSinkForTesting({});
    ui::PerfLog::setEnabledForTesting(std::nullopt);
}

TEST_F(StartTest, NoTabWalkWithoutAPositiveCount) {
    for (const char* value : {"0", "-2", "two", "1.5", ""}) {
        ScopedEnv tabs("PELLORA_TABS", value);
        auto& m = make(false);
        run(m.start());
        QSignalSpy selection(&m, &AppModel::selectionChanged);
        scheduler->advance(30s);
        EXPECT_EQ(selection.count(), 0) << value;
        EXPECT_EQ(scheduler->pendingCount(), 0u) << value;
    }
}

TEST_F(StartTest, TheCommandLineReachesTheStandardPreferences) {
    ServicesSandbox sandbox;
    installCommandLinePreferences({"-mockData", "YES", "-initialScreen", "tv", "stray"});
    const auto standard = base::Preferences::standard();
    EXPECT_EQ(standard->file(), sandbox.folders().pelloraConfig() / "preferences.json");
    EXPECT_EQ(standard->value(base::SettingKeys::mockData), true);
    preferences = standard;
    auto model = factory();
    EXPECT_TRUE(built.empty());
    EXPECT_EQ(model->selection(), SidebarItem::tv);
}
