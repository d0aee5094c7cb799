// The Pellora application: sets up Qt Quick and opens the main window, or with `--play` the player
// window alone. One program runs per profile: a later launch hands its arguments over and ends.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QtQml/qqmlextensionplugin.h>
#include <QGuiApplication>
#include <QPointer>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QUrl>

#include "app/model/AppModelFactory.hpp"
#include "app/model/ContainerServices.hpp"
#include "app/player/PlayerDebugLauncher.hpp"
#include "app/player/PlayerPresenter.hpp"
#include "app/player/PlayerWindow.hpp"
#include "app/shell/AppCommands.hpp"
#include "app/shell/AppContext.hpp"
#include "app/shell/AppLifetime.hpp"
#include "app/shell/ApplicationIcon.hpp"
#include "app/shell/CommandLine.hpp"
#include "app/shell/CommandLineFetch.hpp"
#include "app/shell/Destinations.hpp"
#include "app/shell/InstanceHandoff.hpp"
#include "base/FreeMemory.hpp"
#include "base/Preferences.hpp"
#include "base/Version.hpp"
#include "base/XdgFolders.hpp"
#include "player/mpv/MPVLibrary.hpp"
#include "ui/TextConversion.hpp"
#include "ui/diagnostics/FirstFrameMark.hpp"
#include "ui/diagnostics/PerfLog.hpp"
#include "ui/progress/ViewEnvironment.hpp"
#include "ui/window/BringToFront.hpp"
#include "ui/window/FramePacing.hpp"
#include "ui/window/SharedOpenGLContext.hpp"
#include "ui/window/UiSetup.hpp"

Q_IMPORT_QML_PLUGIN(Pellora_UiPlugin)
Q_IMPORT_QML_PLUGIN(Pellora_AppPlugin)

namespace {

using namespace std::chrono_literals;

// Preferences reach the disk on a writer thread; quitting waits for the last of them.
void flushPreferences() {
    try {
        pellora::base::Preferences::standard()->flush();
    } catch (const pellora::base::PreferencesError&) {
        // Told while the program ran; the next run starts from the last file that was written.
    }
}

// Qt ends the process with abort() when no display platform can be set up, with a word about
// reinstalling; the person is told what is missing instead.
QtMessageHandler g_qtMessages = nullptr;
void refuseWithoutDisplay(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (type != QtFatalMsg) {
        if (g_qtMessages) g_qtMessages(type, context, message);
        return;
    }
    const std::string sentence = pellora::app::missingDisplaySentence(
        std::getenv("QT_QPA_PLATFORM"), std::getenv("DISPLAY"), std::getenv("WAYLAND_DISPLAY"));
    std::fprintf(stderr, "%s\n", sentence.c_str());
    std::_Exit(1);
}

void raise(QWindow* window) {
    if (window) pellora::ui::bringToFront(*window);
}

// Plays what a later launch's `--play` names, in the one player window; false when it names
// nothing. `quit` is what closing that player does.
bool playHandedOver(const QStringList& handed, std::function<void()> quit) {
    pellora::ui::PerfLog::mark("instance.handoff");
    const QStringList all = QStringList{QStringLiteral("pellora")} + handed;
    const auto url = pellora::app::PlayerDebugLauncher::launchURL(all);
    if (!url) return false;
    pellora::app::PlayerDebugLauncher launcher(all);
    launcher.quit = std::move(quit);
    pellora::app::PlayerPresenter::shared().present(launcher.request(*url));
    return true;
}

// The first shown window of `kind` among the application's.
template <class Kind>
QWindow* firstWindow() {
    for (QWindow* window : QGuiApplication::topLevelWindows())
        if (qobject_cast<Kind*>(window) && window->isVisible()) return window;
    return nullptr;
}

}  // namespace

int main(int argc, char** argv) {
    // What the dynamic loader spent before this (the libraries the program links) shows as the time
    // from the process's start to this line.
    pellora::ui::PerfLog::mark("main.start");
    // Before any thread reads the environment: Qt, libmpv and fontconfig would otherwise use a
    // relative XDG folder against whatever the working folder is, where Pellora's own files do not go.
    pellora::base::dropInvalidXdgValues();
    const std::vector<std::string> commandLine(argv + std::min(argc, 1), argv + argc);
    if (const auto answer = pellora::app::answerWithoutDisplay(commandLine, pellora::base::applicationVersion())) {
        std::fputs(answer->text.c_str(), stdout);
        return answer->status;
    }

    pellora::base::mapLargeBlocksApart();
    pellora::base::shareFewArenas();
    // `--fetch <address>`: the check of an installed system's HTTPS, before any display is needed.
    if (const auto status = pellora::app::fetchFromCommandLine(commandLine, std::cout, std::cerr)) return *status;

    // The profile's database, staging folders and torrent session are this process's alone while it
    // runs: a later launch hands its arguments to the running one and ends.
    const std::filesystem::path dataFolder = pellora::base::currentXdgFolders().pelloraData();
    const auto socket = pellora::app::handoffSocketPath(dataFolder, pellora::base::xdgRuntimeFolder());
    std::optional<pellora::base::ProfileLock> profileLock;
    try {
        auto claim = pellora::app::claimProfile(dataFolder, socket, commandLine, 10s);
        if (claim.handedOver) return 0;
        if (!claim.lock) {
            std::fprintf(stderr, "Pellora is already running with this library (%s), and it didn't answer.\n",
                         dataFolder.c_str());
            return 1;
        }
        profileLock = std::move(claim.lock);
    } catch (const pellora::base::FileError& error) {
        std::fprintf(stderr, "%s %s\n", error.userMessage().c_str(), error.technicalDetail().c_str());
    }

    // libmpv draws through OpenGL on a thread of its own, into textures the windows show: the scene
    // graph must use OpenGL too, in contexts that share their textures, chosen before any window.
    QQuickWindow::setGraphicsApi(QSGRendererInterface::OpenGL);
    pellora::ui::SharedOpenGLContext::prepareApplication();
    g_qtMessages = qInstallMessageHandler(refuseWithoutDisplay);
    QGuiApplication app(argc, argv);
    qInstallMessageHandler(g_qtMessages);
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
    if (profileLock) pellora::base::Preferences::standard()->removeLeftovers();
    pellora::ui::installApplicationLook();

    pellora::app::AppLifetime lifetime;
    pellora::app::InstanceListener listener;
    if (profileLock && socket) listener.listen(*socket);

    // `--play <url or path>`: the player window alone, closed by the user to quit. libmpv starts
    // loading now, on a thread of its own, beside the OpenGL driver's thread: the dynamic loader
    // takes one at a time, but starting both at once put the picture on the screen sooner than
    // either the driver or libmpv first, and the window and its views are made meanwhile.
    const QStringList arguments = QCoreApplication::arguments();
    const auto playURL = pellora::app::PlayerDebugLauncher::launchURL(arguments);
    if (playURL) pellora::player::MPVLibrary::preload();

    // The one QML engine of the process: the main window and the player windows are made in it.
    lifetime.setEngine(std::make_unique<QQmlApplicationEngine>());
    auto& engine = static_cast<QQmlApplicationEngine&>(*lifetime.engine());
    pellora::ui::prepareEngine(engine);
    pellora::app::PlayerPresenter::installShared(engine);

    const auto finish = [&](int status) {
        listener.close();
        lifetime.quit();
        flushPreferences();
        return status;
    };
    const auto missingOpenGL = [] {
        std::fprintf(stderr, "%s\n", pellora::app::missingOpenGLSentence().c_str());
        return 1;
    };

    if (playURL) {
        sharedContext.install();
        if (!sharedContext.isValid()) return finish(missingOpenGL());
        // The application's keys (Quit among them) work in the player window beside its own.
        auto commands = std::make_unique<pellora::app::AppCommands>(
            nullptr, pellora::app::AppCommands::Handlers{.quit = [] { QCoreApplication::quit(); }});
        pellora::app::PlayerPresenter::shared().onWindowMade = [attach = commands.get()](QWindow* window) {
            attach->attach(window);
        };
        lifetime.setShell(nullptr, std::move(commands));
        pellora::app::PlayerDebugLauncher launcher(arguments);
        // A later launch plays what it names here, or brings the player forward.
        QObject::connect(&listener, &pellora::app::InstanceListener::argumentsReceived, &app,
                         [](const QStringList& handed) {
                             if (!playHandedOver(handed, [] { QCoreApplication::quit(); }))
                                 raise(firstWindow<pellora::app::PlayerWindow>());
                         });
        launcher.launch(pellora::app::PlayerPresenter::shared(), *playURL);
        return finish(QGuiApplication::exec());
    }

    // The one application model, made before any QML is loaded and shared by every window.
    lifetime.setModel(pellora::app::makeAppModel());
    pellora::app::AppModel* model = lifetime.model();
    pellora::ui::ViewEnvironment::instance().setTracker(model->tracker());
    pellora::ui::ViewEnvironment::instance().setLifecycle(model->lifecycle());
    auto context = std::make_unique<pellora::app::AppContext>(model, pellora::base::Preferences::standard());
    pellora::app::AppContext::install(context.get());
    pellora::app::AppContext* shell = context.get();
    auto commands = std::make_unique<pellora::app::AppCommands>(
        model, pellora::app::AppCommands::Handlers{.openSettings = [shell] { shell->openSettings(); },
                                                   .openGallery = [shell] { shell->openGallery(); },
                                                   .quit = [shell] { shell->quit(); }});
    pellora::app::AppCommands::install(commands.get());
    pellora::app::AppCommands* keys = commands.get();
    context->setEngine(&engine, [keys](QWindow* window) { keys->attach(window); });
    // libmpv loads in the background once the first screen is drawn, so that no Play waits for the
    // dynamic loader, and the window and the first screen do not share the processor and the
    // loader's lock with its 120-170 ms of loading.
    // The player window is made then too, and drawn out of sight while the views ahead are
    // prepared, so that the first Play shows a window that has drawn before, as every later one does.
    QObject::connect(context.get(), &pellora::app::AppContext::firstScreenDrawn, &app, [] {
        pellora::player::MPVLibrary::preload();
        pellora::app::PlayerPresenter::shared().prepareWindow(pellora::app::playerCardUrl(),
                                                              pellora::app::playerCardRehearsal());
    });
    // The player window takes the application's keys as the main window does.
    pellora::app::PlayerPresenter::shared().onWindowMade = [keys](QWindow* window) { keys->attach(window); };
    lifetime.setShell(std::move(context), std::move(commands));

    QObject::connect(
        &engine, &QQmlApplicationEngine::objectCreationFailed, &app, [] { QCoreApplication::exit(1); },
        Qt::QueuedConnection);
    // The window is made hidden and shown once the shared context is there, which its scene graph's
    // context shares with from its first frame.
    engine.load(QUrl(QStringLiteral("qrc:/Pellora/App/shell/MainWindow.qml")));
    sharedContext.install();
    if (!sharedContext.isValid()) return finish(missingOpenGL());
    QQuickWindow* mainWindow = nullptr;
    if (!engine.rootObjects().isEmpty()) {
        if (auto* window = qobject_cast<QQuickWindow*>(engine.rootObjects().constFirst())) {
            mainWindow = window;
            keys->attach(window);
            new pellora::ui::FramePacing(*window);
            pellora::ui::markFirstFrame(*window, "window.firstFrame");
            window->show();
        }
    }
    // A later launch brings the main window forward, or plays what its `--play` names.
    QObject::connect(&listener, &pellora::app::InstanceListener::argumentsReceived, &app,
                     [window = QPointer<QQuickWindow>(mainWindow)](const QStringList& handed) {
                         if (!playHandedOver(handed, [] {})) raise(window.data());
                     });
    return finish(QGuiApplication::exec());
}
