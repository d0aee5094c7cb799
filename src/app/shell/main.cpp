// The Pellora application: sets up Qt Quick and opens the main window.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QtQml/qqmlextensionplugin.h>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QUrl>

#include "app/model/AppModelFactory.hpp"
#include "app/model/ContainerBridge.hpp"
#include "app/player/PlayerDebugLauncher.hpp"
#include "app/player/PlayerPresenter.hpp"
#include "app/shell/AppCommands.hpp"
#include "app/shell/AppContext.hpp"
#include "base/Preferences.hpp"
#include "ui/MainExecutor.hpp"
#include "ui/UiSetup.hpp"
#include "ui/WindowCapture.hpp"
#include "ui/design/Accessibility.hpp"
#include "ui/diagnostics/PerfLog.hpp"
#include "ui/progress/ViewEnvironment.hpp"

Q_IMPORT_QML_PLUGIN(Pellora_UiPlugin)
Q_IMPORT_QML_PLUGIN(Pellora_AppPlugin)

namespace {

// Draws one window at its usual and its smallest size. A window that lists `captureStates` is drawn
// once in each: its `captureState` is set first and the picture is named "<name>-<state>".
bool captureAllStates(QQuickWindow& window, const QString& folder, const QString& name) {
    const std::vector<QSize> sizes{QSize(1320, 840), window.minimumSize()};
    QString error;
    const QStringList states = window.property("captureStates").toStringList();
    bool saved = true;
    if (states.isEmpty()) {
        saved = pellora::ui::captureWindow(window, folder, name, sizes, error);
    } else {
        for (const QString& state : states) {
            window.setProperty("captureState", state);
            saved = pellora::ui::captureWindow(window, folder, name + u'-' + state, sizes, error);
            if (!saved) break;
        }
    }
    if (!saved) std::fprintf(stderr, "%s\n", qPrintable(error));
    return saved;
}

// scripts/screenshots: the main window, then every scene under Pellora.App's scenes folder (each a
// top-level window showing components or screens on sample data), then quit.
// Runs the event loop until `done` holds or `seconds` pass.
bool waitFor(const std::function<bool()>& done, double seconds) {
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > seconds * 1000) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
    }
    return true;
}

// Draws the main window over the sample catalogue once it has loaded: each destination, the quick
// preview, the sidebar hidden, the welcome guide and a notice with its button.
bool captureMainWindow(QQuickWindow& window, pellora::app::AppModel& model, pellora::app::AppContext& context,
                       const QString& folder) {
    if (!waitFor([&] { return model.hasLoaded() && model.didLoadHomeShelves(); }, 20)) {
        std::fprintf(stderr, "The library never loaded.\n");
        return false;
    }
    const std::vector<QSize> sizes{QSize(1320, 840), window.minimumSize()};
    const auto capture = [&](const QString& name) {
        waitFor([] { return false; }, 0.3);
        QString error;
        if (pellora::ui::captureWindow(window, folder, u"main-" + name, sizes, error)) return true;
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
        if (auto* library = page->property("library").value<QObject*>()) library->setProperty("isPreviewing", true);
    }
    if (!capture(QStringLiteral("preview"))) return false;
    model.selectTab(SidebarItem::tv);
    if (!capture(QStringLiteral("tv"))) return false;
    model.selectTab(SidebarItem::discover);
    if (!capture(QStringLiteral("placeholder"))) return false;
    model.selectTab(SidebarItem::home);
    model.toggleSidebar();
    if (!capture(QStringLiteral("sidebar-hidden"))) return false;
    model.toggleSidebar();
    pellora::app::Toast toast;
    toast.title = QStringLiteral("Removed “Severance”");
    toast.detail = QStringLiteral("It's gone from your library.");
    toast.systemImage = QStringLiteral("trash");
    toast.actionTitle = QStringLiteral("Undo");
    toast.action = [] {};
    model.showToast(toast, 60);
    if (!capture(QStringLiteral("toast"))) return false;
    model.setToast(std::nullopt);
    context.requestWelcome();
    if (!capture(QStringLiteral("welcome"))) return false;
    return true;
}

// scripts/screenshots: the main window, then every scene under Pellora.App's scenes folder (each a
// top-level window showing components or screens on sample data), then quit.
int captureScreens(QQmlApplicationEngine& engine, pellora::app::AppModel& model, pellora::app::AppContext& context,
                   const QString& folder) {
    auto* mainWindow =
        engine.rootObjects().isEmpty() ? nullptr : qobject_cast<QQuickWindow*>(engine.rootObjects().constFirst());
    if (!mainWindow || !captureMainWindow(*mainWindow, model, context, folder)) return 1;
    mainWindow->close();
    const QDir scenes(QStringLiteral(":/Pellora/App/scenes"));
    for (const QString& file : scenes.entryList({QStringLiteral("*.qml")}, QDir::Files, QDir::Name)) {
        QQmlComponent component(&engine, QUrl(u"qrc:/Pellora/App/scenes/" + file));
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
    // libmpv renders through OpenGL framebuffer objects; the scene graph must use OpenGL too, and
    // this must be chosen before any window exists.
    QQuickWindow::setGraphicsApi(QSGRendererInterface::OpenGL);
    QGuiApplication app(argc, argv);
    QGuiApplication::setApplicationName(QStringLiteral("Pellora"));
    QGuiApplication::setOrganizationName(QStringLiteral("Pellora"));
    const QString screenshots = qEnvironmentVariable("PELLORA_SCREENSHOTS");
    if (!screenshots.isEmpty()) {
        // The pictures keep every file they touch inside their folder, on the sample catalogue.
        const std::filesystem::path folder = std::filesystem::path(screenshots.toStdString()) / "home";
        for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"})
            qputenv(name, QByteArray::fromStdString((folder / name).string()));
        pellora::base::Preferences::setStandard(std::make_shared<pellora::base::Preferences>(
            folder / "preferences.json", std::vector<std::string>{"-mockData", "true", "-hasSeenWelcome", "true"}));
    } else {
        // Qt has taken its own options out of argv; what is left may carry "-key value" preferences.
        pellora::app::installCommandLinePreferences(std::vector<std::string>(argv + std::min(argc, 1), argv + argc));
    }
    pellora::ui::installApplicationLook();

    pellora::ui::MainContext mainContext;

    // `--play <url or path>`: the player window alone, closed by the user to quit.
    const QStringList arguments = QCoreApplication::arguments();
    if (const auto url = pellora::app::PlayerDebugLauncher::launchURL(arguments)) {
        pellora::app::PlayerDebugLauncher launcher(arguments);
        launcher.launch(pellora::app::PlayerPresenter::shared(), *url);
        return QGuiApplication::exec();
    }

    if (!screenshots.isEmpty()) {
        // The pictures show what has settled, never the middle of a fade: motion is reduced.
        auto preferences = std::make_shared<pellora::base::Preferences>(
            std::filesystem::path(screenshots.toStdString()) / "screenshot-preferences.json",
            std::vector<std::string>{std::string("-") + pellora::ui::AccessibilitySettings::kReduceMotionKey, "true"});
        pellora::ui::AccessibilitySettings::install(
            std::make_unique<pellora::ui::AccessibilitySettings>(std::move(preferences), false));
    }

    // The one application model, made before any window exists and shared by every window.
    const std::unique_ptr<pellora::app::AppModel> model = pellora::app::makeAppModel();
    pellora::ui::ViewEnvironment::instance().setTracker(model->tracker());
    pellora::ui::ViewEnvironment::instance().setLifecycle(model->lifecycle());
    pellora::app::AppContext context(model.get(), pellora::base::Preferences::standard());
    pellora::app::AppContext::install(&context);
    pellora::app::AppCommands commands(model.get(), {.openSettings = [&context] { context.openSettings(); },
                                                     .openGallery = [&context] { context.openGallery(); },
                                                     .quit = [&context] { context.quit(); }});
    pellora::app::AppCommands::install(&commands);

    QQmlApplicationEngine engine;
    pellora::ui::prepareEngine(engine);
    context.setEngine(&engine, [&commands](QWindow* window) { commands.attach(window); });
    QObject::connect(
        &engine, &QQmlApplicationEngine::objectCreationFailed, &app, [] { QCoreApplication::exit(1); },
        Qt::QueuedConnection);
    engine.load(QUrl(QStringLiteral("qrc:/Pellora/App/shell/MainWindow.qml")));
    if (!engine.rootObjects().isEmpty()) {
        if (auto* window = qobject_cast<QQuickWindow*>(engine.rootObjects().constFirst())) {
            commands.attach(window);
            auto firstFrame = std::make_shared<QMetaObject::Connection>();
            *firstFrame = QObject::connect(window, &QQuickWindow::frameSwapped, window, [firstFrame] {
                QObject::disconnect(*firstFrame);
                pellora::ui::PerfLog::mark("window.firstFrame");
            });
        }
    }

    if (!screenshots.isEmpty()) return captureScreens(engine, *model, context, screenshots);
    return QGuiApplication::exec();
}
