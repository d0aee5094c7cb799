// The pictures of scripts/screenshots: the application's main window on the sample catalogue (each
// destination, the quick preview, the title pages with their two sheets, the sidebar hidden, a
// notice and the welcome guide), then every scene of Pellora.Previews (each a top-level window
// showing components or screens on sample data), drawn at their usual and smallest sizes into a
// folder, then quit. The clock is pinned, motion is
// reduced, and the preferences and XDG folders lie inside the folder.
//   pellora-previews <folder>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QtQml/qqmlextensionplugin.h>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QUrl>

#include "app/model/AppModel.hpp"
#include "app/model/MockLibrary.hpp"
#include "app/overlays/addtitle/AddTitleSheetModel.hpp"
#include "app/overlays/palette/CommandPaletteModel.hpp"
#include "app/screens/activity/ActivityScreenModel.hpp"
#include "app/screens/calendar/CalendarScreenModel.hpp"
#include "app/screens/discover/DiscoverScreenModel.hpp"
#include "app/screens/search/SearchScreenModel.hpp"
#include "app/screens/title/TitlePageModel.hpp"
#include "app/shell/AppCommands.hpp"
#include "app/shell/AppContext.hpp"
#include "base/Preferences.hpp"
#include "base/SettingKeys.hpp"
#include "core/metadata/MetadataError.hpp"
#include "previews/SampleCatalogueData.hpp"
#include "previews/SampleServices.hpp"
#include "previews/WindowCapture.hpp"
#include "support/ScriptedCatalogueServices.hpp"
#include "ui/MainExecutor.hpp"
#include "ui/Scheduler.hpp"
#include "ui/TextConversion.hpp"
#include "ui/design/Accessibility.hpp"
#include "ui/design/Appearance.hpp"
#include "ui/progress/ViewEnvironment.hpp"
#include "ui/window/UiSetup.hpp"

Q_IMPORT_QML_PLUGIN(Pellora_UiPlugin)
Q_IMPORT_QML_PLUGIN(Pellora_AppPlugin)
Q_IMPORT_QML_PLUGIN(Pellora_PreviewsPlugin)

namespace {

// Draws one window at its usual and its smallest size. A window that lists `captureStates` is drawn
// once in each: its `captureState` is set first and the picture is named "<name>-<state>".
bool captureAllStates(QQuickWindow& window, const QString& folder, const QString& name) {
    const std::vector<QSize> sizes{QSize(1320, 840), window.minimumSize()};
    QString error;
    const QStringList states = window.property("captureStates").toStringList();
    bool saved = true;
    if (states.isEmpty()) {
        saved = pellora::previews::captureWindow(window, folder, name, sizes, error);
    } else {
        for (const QString& state : states) {
            // What the last state let go is deleted first, as an event loop would have by now.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            window.setProperty("captureState", state);
            saved = pellora::previews::captureWindow(window, folder, name + u'-' + state, sizes, error);
            if (!saved) break;
        }
    }
    if (!saved) std::fprintf(stderr, "%s\n", qPrintable(error));
    return saved;
}

// A sheet's fade runs on the wall clock: lets it end.
void waitForFades() {
    QElapsedTimer fade;
    fade.start();
    while (fade.elapsed() < 600) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// The sample catalogue's model on a clock that stands still until the pictures move it.
struct SampleApplication {
    std::shared_ptr<pellora::ui::VirtualScheduler> scheduler = std::make_shared<pellora::ui::VirtualScheduler>();
    std::unique_ptr<pellora::app::AppModel> model;
    std::unique_ptr<pellora::app::AppContext> context;
    std::unique_ptr<pellora::app::AppCommands> commands;
    // The catalogue of the sample container, which Discover, Calendar, the add sheet and the title
    // page ask.
    std::shared_ptr<pellora::test::ScriptedCatalogueServices> catalogue =
        std::make_shared<pellora::test::ScriptedCatalogueServices>(scheduler);
    pellora::base::Date now;

    SampleApplication(std::shared_ptr<pellora::base::Preferences> preferences, const QDateTime& now)
        : now(std::chrono::sys_time<std::chrono::microseconds>(std::chrono::milliseconds(now.toMSecsSinceEpoch()))) {
        auto library = std::make_shared<pellora::app::MockLibrary>(now, scheduler);
        model = std::make_unique<pellora::app::AppModel>(
            std::move(library), std::make_shared<pellora::previews::SampleServices>(catalogue),
            pellora::app::AppModelEnvironment{.scheduler = scheduler, .preferences = preferences});
        pellora::ui::ViewEnvironment::instance().setTracker(model->tracker());
        pellora::ui::ViewEnvironment::instance().setLifecycle(model->lifecycle());
        context = std::make_unique<pellora::app::AppContext>(model.get(), preferences);
        context->setClock([this] { return this->now; });
        pellora::app::AppContext::install(context.get());
        commands = std::make_unique<pellora::app::AppCommands>(model.get(), pellora::app::AppCommands::Handlers{});
        pellora::app::AppCommands::install(commands.get());
    }
};

// Runs the event loop, moving the pinned clock on by 50 ms a turn, until `done` holds or `turns` pass.
bool settle(SampleApplication& sample, const std::function<bool()>& done, int turns) {
    for (int turn = 0; turn < turns; ++turn) {
        if (done()) return true;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        sample.scheduler->advance(std::chrono::milliseconds(50));
    }
    return done();
}

// The main window's states, each at the window's usual and smallest size.
bool captureMainWindow(QQuickWindow& window, SampleApplication& sample, const QString& folder) {
    pellora::app::AppModel& model = *sample.model;
    if (!settle(
            sample, [&] { return model.hasLoaded() && model.didLoadHomeShelves(); }, 400)) {
        std::fprintf(stderr, "The sample library never loaded.\n");
        return false;
    }
    const std::vector<QSize> sizes{QSize(1320, 840), window.minimumSize()};
    const auto capture = [&](const QString& name) {
        settle(
            sample, [] { return false; }, 6);
        QString error;
        if (pellora::previews::captureWindow(window, folder, u"main-" + name, sizes, error)) return true;
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return false;
    };
    const auto screen = [&]() -> QObject* {
        auto* root = window.property("rootView").value<QObject*>();
        return root ? root->property("currentScreen").value<QObject*>() : nullptr;
    };
    using pellora::app::SidebarItem;
    model.selectTab(SidebarItem::home);
    if (!capture(QStringLiteral("home"))) return false;
    model.selectTab(SidebarItem::movies);
    if (!capture(QStringLiteral("movies"))) return false;
    if (QObject* page = screen()) {
        if (auto* library = page->property("screen").value<QObject*>()) library->setProperty("isPreviewing", true);
    }
    if (!capture(QStringLiteral("preview"))) return false;
    model.selectTab(SidebarItem::tv);
    if (!capture(QStringLiteral("tv"))) return false;
    // Title pages: a film, a series with its first-open season, a download, a catalogue title without
    // a metadata key and with one, and an id the library does not hold, each opened from the
    // destination that lists it.
    const auto firstTitle = [&](const std::function<bool(const pellora::ui::PosterItem&)>& wanted) {
        for (const pellora::ui::PosterItem& item : model.titles())
            if (wanted(item)) return item;
        return pellora::ui::PosterItem(pellora::ui::PosterItem::Fields{});
    };
    using pellora::ui::Availability;
    using pellora::ui::MediaKind;
    const auto tabOf = [](const pellora::ui::PosterItem& item) {
        return item.kind == MediaKind::series ? SidebarItem::tv : SidebarItem::movies;
    };
    const pellora::ui::PosterItem film = firstTitle(
        [](const auto& item) { return item.kind == MediaKind::movie && item.availability == Availability::local; });
    const pellora::ui::PosterItem series = firstTitle(
        [](const auto& item) { return item.kind == MediaKind::series && item.availability == Availability::local; });
    const pellora::ui::PosterItem downloading =
        firstTitle([](const auto& item) { return item.availability == Availability::downloading; });
    pellora::test::ScriptedCatalogueServices& catalogue = *sample.catalogue;
    const auto page = [&]() -> pellora::app::TitlePageModel* {
        QObject* current = screen();
        return current ? qobject_cast<pellora::app::TitlePageModel*>(current->property("screen").value<QObject*>())
                       : nullptr;
    };
    const auto open = [&](const QString& name, SidebarItem tab, const QString& id) {
        if (id.isEmpty()) return true;
        model.selectTab(tab);
        model.openTitle(id);
        return capture(name);
    };
    if (!open(QStringLiteral("title-movie"), tabOf(film), film.id) ||
        !open(QStringLiteral("title-series"), tabOf(series), series.id) ||
        !open(QStringLiteral("title-downloading"), tabOf(downloading), downloading.id))
        return false;
    catalogue.details.set(std::nullopt);
    if (!open(QStringLiteral("title-catalogue-no-key"), SidebarItem::discover, QStringLiteral("movie:603")))
        return false;
    catalogue.details.set(pellora::previews::sampleBrowseDetails(QStringLiteral("movie:9101")));
    if (!open(QStringLiteral("title-catalogue"), SidebarItem::discover, QStringLiteral("movie:9101")) ||
        !open(QStringLiteral("title-notfound"), SidebarItem::movies, QStringLiteral("no-such-title")))
        return false;
    // The why-release sheet of the film: before any attempt, after three, and when the newest attempt
    // failed to start.
    std::vector<pellora::core::Grab> attempts = pellora::previews::sampleGrabs(pellora::base::currentDate(), film);
    const std::vector<std::pair<QString, std::vector<pellora::core::Grab>>> sheets{
        {QStringLiteral("why-release-empty"), {}},
        {QStringLiteral("why-release"), attempts},
        {QStringLiteral("why-release-failed"), {attempts.begin() + 1, attempts.end()}}};
    for (const auto& [name, grabs] : sheets) {
        catalogue.grabs.set(grabs);
        model.selectTab(tabOf(film));
        model.openTitle(film.id);
        settle(
            sample, [] { return false; }, 6);
        pellora::app::TitlePageModel* title = page();
        if (!title) {
            std::fprintf(stderr, "The title page has no page model.\n");
            return false;
        }
        title->trigger(pellora::app::TitlePageModel::Action::Why);
        waitForFades();
        if (!capture(name)) return false;
        title->whyReleaseClosed();
        waitForFades();
    }
    // The person sheet while it loads, then with a filmography.
    catalogue.filmography.queue(pellora::previews::sampleFilmography(), std::chrono::hours(1));
    model.presentPerson(287, QStringLiteral("Mara Lindqvist"), QStringLiteral("Acting"));
    waitForFades();
    if (!capture(QStringLiteral("person-sheet-loading"))) return false;
    model.dismissPerson();
    waitForFades();
    catalogue.filmography.set(pellora::previews::sampleFilmography());
    model.presentPerson(287, QStringLiteral("Mara Lindqvist"), QStringLiteral("Acting"));
    waitForFades();
    settle(
        sample, [] { return false; }, 20);
    if (!capture(QStringLiteral("person-sheet"))) return false;
    model.dismissPerson();
    waitForFades();
    model.selectTab(SidebarItem::home);
    model.toggleSidebar();
    if (!capture(QStringLiteral("sidebar-hidden"))) return false;
    model.toggleSidebar();
    pellora::app::Toast toast;
    toast.title = QStringLiteral("Removed “Harbor Lights”");
    toast.detail = QStringLiteral("It's gone from your library.");
    toast.systemImage = QStringLiteral("trash");
    toast.actionTitle = QStringLiteral("Undo");
    toast.action = [] {};
    model.showToast(toast, 3600);
    if (!capture(QStringLiteral("toast"))) return false;
    model.setToast(std::nullopt);
    sample.context->requestWelcome();
    return capture(QStringLiteral("welcome"));
}

// Draws the main window as it stands, after the clock has moved on by `turns` × 50 ms.
bool captureMain(QQuickWindow& window, SampleApplication& sample, const QString& folder, const QString& name,
                 int turns = 6) {
    settle(
        sample, [] { return false; }, turns);
    const std::vector<QSize> sizes{QSize(1320, 840), window.minimumSize()};
    QString error;
    if (pellora::previews::captureWindow(window, folder, u"main-" + name, sizes, error)) return true;
    std::fprintf(stderr, "%s\n", qPrintable(error));
    return false;
}

// Leaves for Home and lets the screen left go with its screen model, so only the next one asks.
void leaveForHome(SampleApplication& sample) {
    sample.model->selectTab(pellora::app::SidebarItem::home);
    settle(
        sample, [] { return false; }, 2);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// A property of the screen on top of the stack, as a model of its type.
template <class Model>
Model* currentScreenProperty(QQuickWindow& window, const char* name) {
    auto* root = window.property("rootView").value<QObject*>();
    QObject* screen = root ? root->property("currentScreen").value<QObject*>() : nullptr;
    return screen ? qobject_cast<Model*>(screen->property(name).value<QObject*>()) : nullptr;
}

template <class Model>
Model* currentScreenModel(QQuickWindow& window) {
    return currentScreenProperty<Model>(window, "screen");
}

// Discover without a key, loading, failed on an unreadable answer, loaded and filtered by a genre, on the
// sample catalogue.
bool captureDiscover(QQuickWindow& window, SampleApplication& sample, const QString& folder) {
    using pellora::app::SidebarItem;
    pellora::app::AppModel& model = *sample.model;
    pellora::test::ScriptedCatalogueServices& catalogue = *sample.catalogue;
    // The welcome guide drawn last is closed as its "Skip for Now" closes it.
    if (auto* root = window.property("rootView").value<QObject*>()) {
        if (auto* shell = root->property("shell").value<QObject*>()) QMetaObject::invokeMethod(shell, "welcomeClosed");
    }
    waitForFades();
    catalogue.setMetadataKey(false);
    model.selectTab(SidebarItem::discover);
    if (!captureMain(window, sample, folder, QStringLiteral("discover-no-key"))) return false;
    leaveForHome(sample);
    catalogue.setMetadataKey(true);
    catalogue.snapshot.queue(pellora::previews::sampleDiscoverSnapshot(), std::chrono::hours(1));
    model.selectTab(SidebarItem::discover);
    if (!captureMain(window, sample, folder, QStringLiteral("discover-loading"))) return false;
    leaveForHome(sample);
    catalogue.snapshot.queueFailure(
        std::make_exception_ptr(pellora::core::MetadataError::decoding("results[3].vote_count: expected an integer")));
    model.selectTab(SidebarItem::discover);
    if (!captureMain(window, sample, folder, QStringLiteral("discover-error"))) return false;
    leaveForHome(sample);
    catalogue.snapshot.set(pellora::previews::sampleDiscoverSnapshot());
    catalogue.picks.set(pellora::previews::sampleFilteredPicks());
    model.selectTab(SidebarItem::discover);
    if (!captureMain(window, sample, folder, QStringLiteral("discover-loaded"))) return false;
    auto* discover = currentScreenModel<pellora::app::DiscoverScreenModel>(window);
    if (!discover) {
        std::fprintf(stderr, "The Discover screen has no screen model.\n");
        return false;
    }
    discover->selectGenre(18);
    return captureMain(window, sample, folder, QStringLiteral("discover-filtered"));
}

// The calendar's month, week and agenda over a fortnight of sample events, then with none.
bool captureCalendar(QQuickWindow& window, SampleApplication& sample, const QString& folder) {
    using pellora::app::CalendarScreenModel;
    using pellora::app::SidebarItem;
    pellora::app::AppModel& model = *sample.model;
    pellora::test::ScriptedCatalogueServices& catalogue = *sample.catalogue;
    const auto today = std::chrono::floor<std::chrono::days>(sample.now);
    catalogue.calendar.set(pellora::previews::sampleCalendarEvents(today));
    model.selectTab(SidebarItem::calendar);
    if (!captureMain(window, sample, folder, QStringLiteral("calendar-month"))) return false;
    auto* calendar = currentScreenModel<CalendarScreenModel>(window);
    if (!calendar) {
        std::fprintf(stderr, "The Calendar screen has no screen model.\n");
        return false;
    }
    calendar->setMode(CalendarScreenModel::Mode::Week);
    if (!captureMain(window, sample, folder, QStringLiteral("calendar-week"))) return false;
    calendar->setMode(CalendarScreenModel::Mode::Agenda);
    if (!captureMain(window, sample, folder, QStringLiteral("calendar-agenda"))) return false;
    leaveForHome(sample);
    catalogue.cachedEvents.clear();
    catalogue.calendar.set({});
    model.selectTab(SidebarItem::calendar);
    return captureMain(window, sample, folder, QStringLiteral("calendar-empty"));
}

// The add-title sheet without a key, with results, while one is added, and once it is in the library.
bool captureAddSheet(QQuickWindow& window, SampleApplication& sample, const QString& folder) {
    using pellora::app::AddTitleSheetModel;
    pellora::app::AppModel& model = *sample.model;
    pellora::test::ScriptedCatalogueServices& catalogue = *sample.catalogue;
    model.selectTab(pellora::app::SidebarItem::home);
    const auto open = [&]() -> AddTitleSheetModel* {
        model.setAddSheetShown(false);
        waitForFades();
        model.setAddSheetShown(true);
        settle(
            sample, [] { return false; }, 4);
        auto* root = window.property("rootView").value<QObject*>();
        QObject* content = root ? root->property("addSheetContent").value<QObject*>() : nullptr;
        QObject* face = content ? content->property("screen").value<QObject*>() : nullptr;
        return face ? qobject_cast<AddTitleSheetModel*>(face->property("sheet").value<QObject*>()) : nullptr;
    };
    catalogue.setMetadataKey(false);
    if (!open() || !captureMain(window, sample, folder, QStringLiteral("add-no-key"))) return false;
    catalogue.setMetadataKey(true);
    const auto results = pellora::previews::sampleSearchResults();
    catalogue.search.set(results);
    AddTitleSheetModel* sheet = open();
    if (!sheet) {
        std::fprintf(stderr, "The add-title sheet has no sheet model.\n");
        return false;
    }
    sheet->setQuery(QStringLiteral("tidewater"));
    if (!captureMain(window, sample, folder, QStringLiteral("add-results"), 12)) return false;
    catalogue.add.queue(pellora::previews::sampleAddedTitle(results[1]), std::chrono::hours(1));
    sheet->add(pellora::ui::qtext(results[1].id()));
    if (!captureMain(window, sample, folder, QStringLiteral("add-adding"))) return false;
    sheet = open();
    if (!sheet) return false;
    catalogue.add.set(pellora::previews::sampleAddedTitle(results[1]));
    sheet->setQuery(QStringLiteral("tidewater"));
    settle(
        sample, [] { return false; }, 12);
    sheet->add(pellora::ui::qtext(results[1].id()));
    if (!captureMain(window, sample, folder, QStringLiteral("add-in-library"))) return false;
    model.setAddSheetShown(false);
    model.setToast(std::nullopt);
    return true;
}

// Activity with the sample downloads (one in progress, one failed), then with the failure dismissed.
bool captureActivity(QQuickWindow& window, SampleApplication& sample, const QString& folder) {
    sample.model->selectTab(pellora::app::SidebarItem::activity);
    if (!captureMain(window, sample, folder, QStringLiteral("activity-failure"), 12)) return false;
    auto* activity = currentScreenModel<pellora::app::ActivityScreenModel>(window);
    if (!activity) {
        std::fprintf(stderr, "The Activity screen has no screen model.\n");
        return false;
    }
    activity->dismissFailure();
    const bool drawn = captureMain(window, sample, folder, QStringLiteral("activity-in-progress"));
    leaveForHome(sample);
    return drawn;
}

// Search idle with recent chips, with library, catalogue and people results, and without a key.
bool captureSearch(QQuickWindow& window, SampleApplication& sample, const QString& folder) {
    pellora::app::AppModel& model = *sample.model;
    pellora::test::ScriptedCatalogueServices& catalogue = *sample.catalogue;
    model.preferences()->set(pellora::base::SettingKeys::recentSearches,
                             std::string(R"(["harbour","the long orbit","Northbound","quiet meridian","amélie",)"
                                         R"("paper tigers","salt water","ember"])"));
    catalogue.setMetadataKey(true);
    std::vector<pellora::app::BrowseHit> hits;
    for (const auto& item : pellora::previews::sampleFilteredPicks()) hits.push_back(pellora::app::BrowseHit{item});
    hits.push_back(pellora::app::BrowseHit{pellora::core::PersonSummary{287, "Harbour Gray", std::nullopt, "Acting"}});
    hits.push_back(
        pellora::app::BrowseHit{pellora::core::PersonSummary{288, "Lights Okafor", std::nullopt, "Directing"}});
    catalogue.browse.set(std::move(hits));
    model.selectTab(pellora::app::SidebarItem::search);
    if (!captureMain(window, sample, folder, QStringLiteral("search-idle"))) return false;
    auto* search = currentScreenModel<pellora::app::SearchScreenModel>(window);
    if (!search) {
        std::fprintf(stderr, "The Search screen has no screen model.\n");
        return false;
    }
    search->setQuery(QStringLiteral("harbor"));
    if (!captureMain(window, sample, folder, QStringLiteral("search-results"), 12)) return false;
    catalogue.setMetadataKey(false);
    search->setQuery(QStringLiteral("zebra crossing"));
    if (!captureMain(window, sample, folder, QStringLiteral("search-no-key"))) return false;
    catalogue.setMetadataKey(true);
    leaveForHome(sample);
    return true;
}

// The palette with an empty query, with a query, and with the highlight moved down.
bool capturePalette(QQuickWindow& window, SampleApplication& sample, const QString& folder) {
    pellora::app::AppModel& model = *sample.model;
    sample.catalogue->browse.set({});
    model.setPaletteShown(true);
    if (!captureMain(window, sample, folder, QStringLiteral("palette-empty"))) return false;
    auto* root = window.property("rootView").value<QObject*>();
    QObject* view = root ? root->property("paletteView").value<QObject*>() : nullptr;
    auto* palette =
        view ? qobject_cast<pellora::app::CommandPaletteModel*>(view->property("screen").value<QObject*>()) : nullptr;
    if (!palette) {
        std::fprintf(stderr, "The command palette has no model.\n");
        return false;
    }
    palette->setQuery(QStringLiteral("or"));
    if (!captureMain(window, sample, folder, QStringLiteral("palette-query"), 8)) return false;
    palette->moveHighlight(1);
    palette->moveHighlight(1);
    if (!captureMain(window, sample, folder, QStringLiteral("palette-highlight"))) return false;
    palette->close();
    waitForFades();
    return true;
}

int captureScreens(QQmlApplicationEngine& engine, SampleApplication& sample, const QString& folder) {
    engine.load(QUrl(QStringLiteral("qrc:/Pellora/App/shell/MainWindow.qml")));
    auto* mainWindow =
        engine.rootObjects().isEmpty() ? nullptr : qobject_cast<QQuickWindow*>(engine.rootObjects().constFirst());
    if (!mainWindow) return 1;
    // The window is made hidden so that the program shows it once it is ready to draw.
    mainWindow->show();
    if (!captureMainWindow(*mainWindow, sample, folder)) return 1;
    if (!captureDiscover(*mainWindow, sample, folder) || !captureCalendar(*mainWindow, sample, folder) ||
        !captureAddSheet(*mainWindow, sample, folder) || !captureActivity(*mainWindow, sample, folder) ||
        !captureSearch(*mainWindow, sample, folder) || !capturePalette(*mainWindow, sample, folder))
        return 1;
    mainWindow->close();
    const QDir scenes(QStringLiteral(":/Pellora/Previews/scenes"));
    for (const QString& file : scenes.entryList({QStringLiteral("*.qml")}, QDir::Files, QDir::Name)) {
        QQmlComponent component(&engine, QUrl(u"qrc:/Pellora/Previews/scenes/" + file));
        std::unique_ptr<QObject> object(component.create());
        auto* window = qobject_cast<QQuickWindow*>(object.get());
        if (!window) {
            std::fprintf(stderr, "The scene %s couldn't be shown: %s\n", qPrintable(file),
                         qPrintable(component.errorString()));
            return 1;
        }
        window->show();
        if (!captureAllStates(*window, folder, QFileInfo(file).completeBaseName())) return 1;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    // As the application: the scene graph draws with OpenGL, chosen before any window exists.
    QQuickWindow::setGraphicsApi(QSGRendererInterface::OpenGL);
    QGuiApplication app(argc, argv);
    QGuiApplication::setApplicationName(QStringLiteral("Pellora"));
    QGuiApplication::setOrganizationName(QStringLiteral("Pellora"));
    const QStringList arguments = QCoreApplication::arguments();
    const bool lightLook = arguments.size() == 3 && arguments.at(2) == u"light";
    if (arguments.size() < 2 || arguments.size() > 3 ||
        (arguments.size() == 3 && !lightLook && arguments.at(2) != u"dark")) {
        std::fprintf(stderr, "Usage: pellora-previews <folder for the pictures> [light|dark]\n");
        return 2;
    }
    const QString folder = arguments.at(1);
    // Nothing the pictures touch lies outside their folder.
    const std::filesystem::path home = std::filesystem::path(pellora::ui::utf8(folder)) / "home";
    for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"}) {
        std::filesystem::create_directories(home / name);
        qputenv(name, QByteArray::fromStdString((home / name).string()));
    }
    pellora::ui::installApplicationLook();
    pellora::ui::MainContext mainContext;

    // The pictures show what has settled, never the middle of a fade: motion is reduced.
    auto preferences = std::make_shared<pellora::base::Preferences>(
        std::filesystem::path(pellora::ui::utf8(folder)) / "screenshot-preferences.json",
        std::vector<std::string>{"-" + std::string(pellora::base::SettingKeys::reduceMotion.key), "true"});
    pellora::ui::AccessibilitySettings::install(
        std::make_unique<pellora::ui::AccessibilitySettings>(std::move(preferences), false));

    // The look the pictures are drawn in, whatever the desktop of the machine prefers.
    auto appPreferences = std::make_shared<pellora::base::Preferences>(
        home / "preferences.json",
        std::vector<std::string>{"-hasSeenWelcome", "true",
                                 "-" + std::string(pellora::base::SettingKeys::appearance.key),
                                 lightLook ? "light" : "dark"});
    pellora::ui::AppearanceSettings::install(std::make_unique<pellora::ui::AppearanceSettings>(appPreferences, false));
    pellora::base::Preferences::setStandard(appPreferences);
    SampleApplication sample(appPreferences, QDateTime(QDate(2026, 3, 14), QTime(18, 0), Qt::UTC));

    QQmlApplicationEngine engine;
    pellora::ui::prepareEngine(engine);
    sample.context->setEngine(&engine);
    const int status = captureScreens(engine, sample, folder);
    sample.context->releaseWindows();
    return status;
}
