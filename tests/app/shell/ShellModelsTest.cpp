// The shell's objects over a real application model: the commands (each sets, the palette
// toggles), the root view model (destination, sidebar write, toolbar, Back, the welcome guide) and
// the application context (settings tab and window, the two ways out to the desktop).
#include <QDir>
#include <QPointer>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QUrl>

#include "app/model/AppModelFixture.hpp"
#include "app/model/ContainerSettings.hpp"
#include "app/services/AppServices.hpp"
#include "app/settings/panes/IndexersPaneModel.hpp"
#include "app/settings/panes/MetadataPaneModel.hpp"
#include "app/shell/AppCommands.hpp"
#include "app/shell/AppContext.hpp"
#include "app/shell/RootViewModel.hpp"
#include "app/shell/WelcomeModel.hpp"
#include "base/SettingKeys.hpp"
#include "core/records/SecretStore.hpp"
#include "support/ServicesTestSupport.hpp"
#include "ui/window/UiSetup.hpp"

using namespace pellora;
using namespace pellora::app;
using namespace pellora::test;

namespace {

// Gives each test a desktop made of fields: the two callables handed to the context record what
// they were asked and answer with whatever the flags hold at that moment. They capture the fixture
// itself, so a context must not outlive the test that made it.
struct ShellTest : AppModelFixture {
    // Lets the main thread's tasks run, moving virtual time on.
    void flush() {
        // Twenty steps of 100 ms move virtual time on by two seconds. Small steps let a task that
        // one step wakes queue another for a later step.
        for (int i = 0; i < 20; ++i) scheduler->advance(100ms);
    }
    std::vector<QUrl> opened;
    std::vector<QString> shownItems;
    // Both flags are read when a callable runs, not when the context is made, so a test may flip
    // them between two calls.
    bool fileManagerAnswers = true;
    bool folderOpens = true;
    int settingsOpened = 0;
    int galleryOpened = 0;
    int quits = 0;

    // Opening an address answers by its return value, while showing an item answers through the
    // callback, which is called here before the callable returns.
    AppContext::Desktop desktop() {
        return {[this](const QUrl& url) {
                    opened.push_back(url);
                    return folderOpens;
                },
                [this](const QString& path, std::function<void(bool)> done) {
                    shownItems.push_back(path);
                    done(fileManagerAnswers);
                }};
    }

    std::unique_ptr<AppContext> context() {
        // A test that needs a particular model calls make with its own argument first; otherwise
        // the default one is made here. The context gets a raw pointer to it, so the model has to
        // stay alive as long as the context.
        if (!model) make();
        return std::make_unique<AppContext>(model.get(), preferences, desktop());
    }
};

}  // namespace

TEST_F(ShellTest, CommandsSetTheirFlagAndOnlyThePaletteToggles) {
    auto& m = make(false);
    AppCommands c(&m, {.openSettings = [this] { ++settingsOpened; },
                       .openGallery = [this] { ++galleryOpened; },
                       .quit = [this] { ++quits; }});

    // Triggered twice on purpose: a command that toggled would have closed the sheet again.
    c.trigger("addToLibrary");
    c.trigger("addToLibrary");
    EXPECT_TRUE(m.isAddSheetShown());

    c.trigger("commandPalette");
    EXPECT_TRUE(m.isPaletteShown());
    c.trigger("commandPalette");
    EXPECT_FALSE(m.isPaletteShown());

    // The sidebar command goes back and forth between two column states, so the second trigger
    // restores the first.
    c.trigger("toggleSidebar");
    EXPECT_EQ(m.columnVisibility(), AppModel::ColumnVisibility::detailOnly);
    c.trigger("toggleSidebar");
    EXPECT_EQ(m.columnVisibility(), AppModel::ColumnVisibility::all);

    // An open title sits on the path, and going to a tab empties it. The second round starts from
    // the TV tab itself, where the selection doesn't change but the path must still be emptied.
    m.openTitle("a");
    c.trigger("tab.tv");
    EXPECT_EQ(m.selection(), SidebarItem::tv);
    EXPECT_TRUE(m.path().isEmpty());
    m.openTitle("b");
    c.trigger("tab.tv");  // the same destination returns to its root
    EXPECT_TRUE(m.path().isEmpty());

    c.trigger("settings");
    c.trigger("componentGallery");
    c.trigger("componentGallery");
    c.trigger("quit");
    // An unknown id is ignored: the counts below come only from the four triggers before it, with
    // the gallery's handler run once for each of its two.
    c.trigger("no such command");
    EXPECT_EQ(settingsOpened, 1);
    EXPECT_EQ(galleryOpened, 2);
    EXPECT_EQ(quits, 1);
}

TEST_F(ShellTest, TheRootViewFollowsTheSelectionAndIgnoresAnEmptySidebarWrite) {
    auto& m = make(false);
    auto ctx = context();
    RootViewModel root;
    // The spy listens before the context is attached, so a signal sent while attaching would be
    // counted too.
    QSignalSpy destination(&root, &RootViewModel::destinationChanged);
    root.setContext(ctx.get());
    EXPECT_EQ(root.destination().identity, QStringLiteral("home"));

    root.selectSidebar("movies");
    EXPECT_EQ(root.destination().identity, QStringLiteral("library.movie"));
    EXPECT_EQ(root.destination().libraryKind, QStringLiteral("movie"));
    m.openTitle("x");
    // Neither an empty string nor "Movies" with a capital is a sidebar id. Both writes must leave
    // the selection and the path alone; a write that was taken as a tab switch would have dropped
    // "x".
    root.selectSidebar("");
    root.selectSidebar("Movies");
    EXPECT_EQ(m.selection(), SidebarItem::movies);
    EXPECT_EQ(m.path(), QStringList{"x"});

    // A selection made elsewhere (no tab switch) keeps the path.
    m.setSelection(std::nullopt);
    EXPECT_EQ(root.destination().identity, QStringLiteral("home"));
    EXPECT_EQ(m.path(), QStringList{"x"});
    // The two changes are home to movies and movies back to home. Attaching the context and the
    // two ignored writes add none.
    EXPECT_EQ(destination.count(), 2);
}

TEST_F(ShellTest, ToolbarActionsSetAndBackDropsTheLastPage) {
    auto& m = make(false);
    auto ctx = context();
    RootViewModel root;
    root.setContext(ctx.get());

    root.addToLibrary();
    root.addToLibrary();
    EXPECT_TRUE(m.isAddSheetShown());
    // Unlike the commandPalette command, this action sets the flag, so a second call leaves the
    // palette shown.
    root.jumpTo();
    root.jumpTo();
    EXPECT_TRUE(m.isPaletteShown());

    m.openTitle("a");
    // The same title opened twice makes two pages, so Back has to drop one entry by position and
    // not every entry with that id.
    m.openTitle("a");
    m.openTitle("b");
    root.back();
    EXPECT_EQ(m.path(), (QStringList{"a", "a"}));
    // The argument is what the view still shows. Against the path of "a", "a" that leaves one page
    // to pop and nothing to push.
    const ShellStackSteps steps = root.stackSteps({"a", "a", "b"});
    EXPECT_EQ(steps.pop, 1);
    EXPECT_TRUE(steps.push.isEmpty());
    // Three calls for the two pages left: the last one finds an empty path and must do nothing.
    root.back();
    root.back();
    root.back();
    EXPECT_TRUE(m.path().isEmpty());
}

// The first step names no particular manager: Pellora fronts whichever the user runs.
TEST(WelcomeSteps, TheFirstStepOffersStandaloneOrAFrontEnd) {
    const app::WelcomeStep& first = app::welcomeSteps().front();
    EXPECT_EQ(first.title, "Standalone or connect");
    EXPECT_EQ(first.detail,
              "Run everything inside Pellora, or use it as a front end for the library managers you already run.");
}

// The readiness rows are read aloud as one line, each with its status.
TEST(WelcomeReadiness, TheRowsAreSpokenInOrderWithTheirStatus) {
    // No context is attached, so the statuses are those a model has on its own.
    const app::WelcomeModel welcome;
    EXPECT_EQ(welcome.readinessSpoken(), "Engine, Ready; Indexers, Not set up; Metadata, Not set up");
}

// A start whose rest takes long (the demo's swarm) opens the guide with the library, not after it.
TEST_F(ShellTest, TheWelcomeOpensWithTheLibraryWhileTheRestOfTheStartRuns) {
    make(true);
    // Set before the start, which then stays busy for 30 seconds of virtual time after the library
    // has loaded.
    services->startWork = [this]() -> asio::awaitable<void> { co_await scheduler->sleep(30s); };
    auto ctx = context();
    RootViewModel root;
    root.setContext(ctx.get());
    root.start();
    flush();
    // With the flush before it, at most four virtual seconds pass here, far short of the 30, so a
    // guide that is shown can't have waited for the start's end.
    for (int i = 0; i < 20 && !root.showWelcome(); ++i) scheduler->advance(100ms);
    EXPECT_TRUE(ctx->model()->hasLoaded());
    EXPECT_TRUE(root.showWelcome()) << "the guide waited for the whole start";
    root.welcomeClosed();
    // Goes past the end of the 30 second sleep, then lets whatever follows it run.
    scheduler->advance(31s);
    flush();
    EXPECT_FALSE(root.showWelcome()) << "the guide opened again at the start's end";
}

TEST_F(ShellTest, TheWelcomeOpensAfterTheStartUntilSeenAndOnEveryRequest) {
    make(true);
    auto ctx = context();
    {
        RootViewModel root;
        root.setContext(ctx.get());
        root.start();
        EXPECT_FALSE(root.showWelcome());  // not before the model has started
        flush();
        // The wait is bounded at ten virtual seconds, so a guide that never opens fails the check
        // below instead of hanging the test.
        for (int i = 0; i < 100 && !root.showWelcome(); ++i) scheduler->advance(100ms);
        EXPECT_TRUE(root.showWelcome());
        EXPECT_EQ(services->starts, 1);
        // A second start of the same root view must not start the services again.
        root.start();
        EXPECT_EQ(services->starts, 1);

        // Closed in any way: seen.
        root.welcomeClosed();
        EXPECT_FALSE(root.showWelcome());
        EXPECT_EQ(preferences->value(base::SettingKeys::hasSeenWelcome), true);

        // A request opens the guide even though it is already marked as seen.
        ctx->requestWelcome();
        EXPECT_TRUE(root.showWelcome());
        root.welcomeClosed();
    }
    // A later root view over a model whose guide was seen: no guide at start, but on request.
    RootViewModel again;
    again.setContext(ctx.get());
    again.start();
    // Waits for the second start to reach the services, then gives it one more virtual second.
    // Without that extra time the check that no guide opened could pass merely by looking too
    // early.
    for (int i = 0; i < 100 && services->starts < 2; ++i) scheduler->advance(100ms);
    for (int i = 0; i < 10; ++i) scheduler->advance(100ms);
    EXPECT_EQ(services->starts, 2);
    EXPECT_FALSE(again.showWelcome());
    ctx->requestWelcome();
    EXPECT_TRUE(again.showWelcome());
}

TEST_F(ShellTest, OpenSettingsWritesTheTabOnlyWhenGiven) {
    auto ctx = context();
    ctx->openSettings("metadata");
    EXPECT_EQ(preferences->value(base::SettingKeys::settingsTab), "metadata");
    // Without a tab the stored one stays, so the window comes back to where the user left it.
    ctx->openSettings();
    EXPECT_EQ(preferences->value(base::SettingKeys::settingsTab), "metadata");
}

// The window's Indexers and Metadata panes act through the container's settings operations (none
// on the sample catalogue), are made once with the window and go with it.
TEST_F(ShellTest, TheSettingsWindowsPanesActThroughTheContainersSettings) {
    ServicesSandbox sandbox;
    // Made once and shared by both rounds, so the panes can be compared with this very object.
    const auto settings = std::make_shared<ContainerSettings>(AppServices::create(
        false, false, core::AppDatabase::inMemory(), std::make_shared<core::InMemorySecretStore>()));
    for (const bool withServices : {true, false}) {
        SCOPED_TRACE(withServices ? "a container" : "the sample catalogue");
        // The services of the previous round are dropped before new ones are made. The settings
        // must then be in place before the context and its window, whose panes take them up.
        services.reset();
        make(withServices);
        if (withServices) services->settingsFake = settings;
        auto ctx = context();
        QQmlEngine engine;
        ui::prepareEngine(engine);
        ctx->setEngine(&engine);
        ctx->openSettings();
        QQuickWindow* window = ctx->window(QStringLiteral("settings"));
        ASSERT_TRUE(window);
        // A QPointer turns null when its object is destroyed, which is how the end of the round
        // sees that the panes went with the window.
        const QPointer<IndexersPaneModel> indexers =
            qobject_cast<IndexersPaneModel*>(window->property("indexers").value<QObject*>());
        const QPointer<MetadataPaneModel> metadata =
            qobject_cast<MetadataPaneModel*>(window->property("metadata").value<QObject*>());
        ASSERT_TRUE(indexers && metadata);
        const std::shared_ptr<SettingsServices> expected = withServices ? settings : nullptr;
        EXPECT_EQ(indexers->services(), expected);
        EXPECT_EQ(metadata->services(), expected);

        // Opening again with a tab reuses the window and its pane; a new pane here would lose what
        // the user had typed in the old one.
        ctx->openSettings(QStringLiteral("indexers"));
        EXPECT_EQ(ctx->window(QStringLiteral("settings")), window);
        EXPECT_EQ(window->property("indexers").value<QObject*>(), indexers.data());
        // The engine is declared after the context and so is destroyed before it. Releasing the
        // windows here ends them while their engine still lives.
        ctx->releaseWindows();
        EXPECT_FALSE(indexers);
        EXPECT_FALSE(metadata);
    }
}

TEST_F(ShellTest, OnlyWebAddressesOpenOutside) {
    auto ctx = context();
    EXPECT_TRUE(ctx->openExternal(QUrl("https://www.themoviedb.org/settings/api")));
    // QUrl lowercases the scheme, so capitals make no difference.
    EXPECT_TRUE(ctx->openExternal(QUrl("HTTP://example.com/trailer?v=1")));
    for (const char* refused : {"file:///etc/passwd", "javascript:alert(1)", "ftp://example.com/x", "http://",
                                "mailto:someone@example.com", "smb://host/share", "", "example.com"})
        EXPECT_FALSE(ctx->openExternal(QUrl(QString::fromUtf8(refused)))) << refused;
    // Only the two accepted addresses reached the desktop; the refused ones were stopped before
    // it.
    ASSERT_EQ(opened.size(), 2u);
}

TEST_F(ShellTest, RevealAsksTheFileManagerThenOpensTheFolderThenSaysItCouldNot) {
    auto ctx = context();
    const QString file = QString::fromStdString((folder.path() / "clip.mkv").string());
    const QString dir = QString::fromStdString(folder.path().string());
    ctx->revealInFileManager(file);
    EXPECT_EQ(shownItems, std::vector<QString>{file});
    EXPECT_TRUE(opened.empty());

    // No file manager answers: the folder opens, that of a file (never the file itself).
    fileManagerAnswers = false;
    ctx->revealInFileManager(file);
    // A folder opens as itself, not as its parent, and the trailing "/./" is cleaned away first,
    // so both calls end at the same address.
    ctx->revealInFileManager(dir + "/./");
    ASSERT_EQ(opened.size(), 2u);
    EXPECT_EQ(opened[0], QUrl::fromLocalFile(dir));
    EXPECT_EQ(opened[1], QUrl::fromLocalFile(dir));
    EXPECT_FALSE(model->toast().has_value());

    // Nothing opens the folder either: a notice says so, naming the folder.
    folderOpens = false;
    ctx->revealInFileManager(file);
    ASSERT_TRUE(model->toast().has_value());
    EXPECT_EQ(model->toast()->title, QStringLiteral("No file manager could show it"));
    EXPECT_EQ(model->toast()->detail, QStringLiteral("It is in %1.").arg(dir));

    // A relative or empty path never reaches the file manager: the four items recorded are from
    // the four calls with absolute paths above.
    ctx->revealInFileManager("relative/path");
    ctx->revealInFileManager("");
    EXPECT_EQ(shownItems.size(), 4u);
}
