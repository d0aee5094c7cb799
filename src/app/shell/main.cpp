// The Pellora application: sets up Qt Quick and opens the main window, or with `--play` the player
// window alone.
#include <algorithm>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include <QtQml/qqmlextensionplugin.h>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QUrl>

#include "app/model/AppModelFactory.hpp"
#include "app/model/ContainerServices.hpp"
#include "app/player/PlayerDebugLauncher.hpp"
#include "app/player/PlayerPresenter.hpp"
#include "app/shell/AppCommands.hpp"
#include "app/shell/AppContext.hpp"
#include "app/shell/ApplicationIcon.hpp"
#include "app/shell/CommandLineFetch.hpp"
#include "base/FreeMemory.hpp"
#include "base/Preferences.hpp"
#include "base/Version.hpp"
#include "base/XdgFolders.hpp"
#include "player/mpv/MPVLibrary.hpp"
#include "player/mpv/MPVPlaybackEngine.hpp"
#include "ui/MainExecutor.hpp"
#include "ui/TextConversion.hpp"
#include "ui/diagnostics/FirstFrameMark.hpp"
#include "ui/progress/ViewEnvironment.hpp"
#include "ui/window/FramePacing.hpp"
#include "ui/window/SharedOpenGLContext.hpp"
#include "ui/window/UiSetup.hpp"

Q_IMPORT_QML_PLUGIN(Pellora_UiPlugin)
Q_IMPORT_QML_PLUGIN(Pellora_AppPlugin)

namespace {

// Preferences reach the disk on a writer thread; quitting waits for the last of them.
void flushPreferences() {
    try {
        pellora::base::Preferences::standard()->flush();
    } catch (const pellora::base::PreferencesError&) {
        // The values held for this run; the next run starts from the last file that was written.
    }
}

}  // namespace

int main(int argc, char** argv) {
    // Before any thread reads the environment: Qt, libmpv and fontconfig would otherwise use a
    // relative XDG folder against whatever the working folder is, where Pellora's own files do not go.
    pellora::base::dropInvalidXdgValues();
    pellora::base::mapLargeBlocksApart();
    pellora::base::shareFewArenas();
    // `--fetch <address>`: the check of an installed system's HTTPS, before any display is needed.
    if (const auto status = pellora::app::fetchFromCommandLine(
            std::vector<std::string>(argv + std::min(argc, 1), argv + argc), std::cout, std::cerr))
        return *status;
    // libmpv draws through OpenGL on a thread of its own, into textures the windows show: the scene
    // graph must use OpenGL too, in contexts that share their textures, chosen before any window.
    QQuickWindow::setGraphicsApi(QSGRendererInterface::OpenGL);
    pellora::ui::SharedOpenGLContext::prepareApplication();
    QGuiApplication app(argc, argv);
    // The context they share through is made meanwhile; it outlives every window.
    pellora::ui::SharedOpenGLContext sharedContext;
    QGuiApplication::setApplicationName(QStringLiteral("Pellora"));
    QGuiApplication::setOrganizationName(QStringLiteral("Pellora"));
    QGuiApplication::setApplicationVersion(pellora::ui::qtext(pellora::base::applicationVersion()));
    // Wayland's app id and the startup notification's name: the installed desktop entry's.
    QGuiApplication::setDesktopFileName(QStringLiteral(PELLORA_APP_ID));
    // Every window's icon, the main window's and the players' alike.
    QGuiApplication::setWindowIcon(pellora::app::applicationIcon(QStringLiteral(PELLORA_APP_ID)));
    // Qt has taken its own options out of argv; what is left may carry "-key value" preferences.
    pellora::app::installCommandLinePreferences(std::vector<std::string>(argv + std::min(argc, 1), argv + argc));
    pellora::ui::installApplicationLook();

    pellora::ui::MainContext mainContext;

    // `--play <url or path>`: the player window alone, closed by the user to quit. Its engine is made
    // at once, so libmpv starts loading now, while Qt Quick and the window are set up.
    const QStringList arguments = QCoreApplication::arguments();
    const auto playURL = pellora::app::PlayerDebugLauncher::launchURL(arguments);
    if (playURL) pellora::player::MPVLibrary::preload();

    // What the windows reach: made after the engine (the model's player presenter needs it) but
    // destroyed after it, so no window outlives them.
    std::unique_ptr<pellora::app::AppModel> model;
    std::unique_ptr<pellora::app::AppContext> context;
    std::unique_ptr<pellora::app::AppCommands> commands;

    // The one QML engine of the process: the main window and the player windows are made in it.
    QQmlApplicationEngine engine;
    pellora::ui::prepareEngine(engine);
    pellora::app::PlayerPresenter::installShared(engine);

    if (playURL) {
        sharedContext.install();
        pellora::app::PlayerDebugLauncher launcher(arguments);
        launcher.launch(pellora::app::PlayerPresenter::shared(), *playURL);
        const int status = QGuiApplication::exec();
        pellora::player::MPVPlaybackEngine::finishShutdowns();
        flushPreferences();
        return status;
    }

    // The one application model, made before any QML is loaded and shared by every window.
    model = pellora::app::makeAppModel();
    pellora::ui::ViewEnvironment::instance().setTracker(model->tracker());
    pellora::ui::ViewEnvironment::instance().setLifecycle(model->lifecycle());
    context = std::make_unique<pellora::app::AppContext>(model.get(), pellora::base::Preferences::standard());
    pellora::app::AppContext::install(context.get());
    pellora::app::AppContext* shell = context.get();
    commands = std::make_unique<pellora::app::AppCommands>(
        model.get(), pellora::app::AppCommands::Handlers{.openSettings = [shell] { shell->openSettings(); },
                                                         .openGallery = [shell] { shell->openGallery(); },
                                                         .quit = [shell] { shell->quit(); }});
    pellora::app::AppCommands::install(commands.get());
    context->setEngine(&engine, [attach = commands.get()](QWindow* window) { attach->attach(window); });

    QObject::connect(
        &engine, &QQmlApplicationEngine::objectCreationFailed, &app, [] { QCoreApplication::exit(1); },
        Qt::QueuedConnection);
    // The window is made hidden and shown once the shared context is there, which its scene graph's
    // context shares with from its first frame.
    engine.load(QUrl(QStringLiteral("qrc:/Pellora/App/shell/MainWindow.qml")));
    sharedContext.install();
    if (!engine.rootObjects().isEmpty()) {
        if (auto* window = qobject_cast<QQuickWindow*>(engine.rootObjects().constFirst())) {
            commands->attach(window);
            new pellora::ui::FramePacing(*window);
            pellora::ui::markFirstFrame(*window, "window.firstFrame");
            // libmpv loads in the background once the window is up, so that no Play waits for the
            // dynamic loader and the start does not share the disk and the processor with it.
            pellora::ui::afterFirstFrame(*window, [] { pellora::player::MPVLibrary::preload(); });
            window->show();
        }
    }
    const int status = QGuiApplication::exec();
    context->releaseWindows();
    pellora::player::MPVPlaybackEngine::finishShutdowns();
    flushPreferences();
    return status;
}
