// The Pellora application: sets up Qt Quick and opens the main window, or with `--play` the player
// window alone.
#include <algorithm>
#include <string>
#include <vector>

#include <QtQml/qqmlextensionplugin.h>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QUrl>

#include "app/model/AppModelFactory.hpp"
#include "app/player/PlayerDebugLauncher.hpp"
#include "app/player/PlayerPresenter.hpp"
#include "ui/MainExecutor.hpp"
#include "ui/UiSetup.hpp"

Q_IMPORT_QML_PLUGIN(Pellora_UiPlugin)
Q_IMPORT_QML_PLUGIN(Pellora_AppPlugin)

int main(int argc, char** argv) {
    // libmpv renders through OpenGL framebuffer objects; the scene graph must use OpenGL too, and
    // this must be chosen before any window exists.
    QQuickWindow::setGraphicsApi(QSGRendererInterface::OpenGL);
    QGuiApplication app(argc, argv);
    QGuiApplication::setApplicationName(QStringLiteral("Pellora"));
    QGuiApplication::setOrganizationName(QStringLiteral("Pellora"));
    // Qt has taken its own options out of argv; what is left may carry "-key value" preferences.
    pellora::app::installCommandLinePreferences(std::vector<std::string>(argv + std::min(argc, 1), argv + argc));
    pellora::ui::installApplicationLook();

    pellora::ui::MainContext mainContext;

    // The one QML engine of the process: the main window and the player windows are made in it.
    QQmlApplicationEngine engine;
    pellora::ui::prepareEngine(engine);
    pellora::app::PlayerPresenter::installShared(engine);

    // `--play <url or path>`: the player window alone, closed by the user to quit.
    const QStringList arguments = QCoreApplication::arguments();
    if (const auto url = pellora::app::PlayerDebugLauncher::launchURL(arguments)) {
        pellora::app::PlayerDebugLauncher launcher(arguments);
        launcher.launch(pellora::app::PlayerPresenter::shared(), *url);
        return QGuiApplication::exec();
    }

    QObject::connect(
        &engine, &QQmlApplicationEngine::objectCreationFailed, &app, [] { QCoreApplication::exit(1); },
        Qt::QueuedConnection);
    engine.load(QUrl(QStringLiteral("qrc:/Pellora/App/shell/MainWindow.qml")));
    return QGuiApplication::exec();
}
