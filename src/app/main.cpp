// The Pellora application: sets up Qt Quick and opens the main window.
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QUrl>
#include <QtQml/qqmlextensionplugin.h>

#include "ui/MainExecutor.hpp"
#include "ui/UiSetup.hpp"

Q_IMPORT_QML_PLUGIN(Pellora_UiPlugin)

int main(int argc, char** argv) {
    // libmpv renders through OpenGL framebuffer objects; the scene graph must use OpenGL too, and
    // this must be chosen before any window exists.
    QQuickWindow::setGraphicsApi(QSGRendererInterface::OpenGL);
    QGuiApplication app(argc, argv);
    QGuiApplication::setApplicationName(QStringLiteral("Pellora"));
    QGuiApplication::setOrganizationName(QStringLiteral("Pellora"));
    pellora::ui::installApplicationLook();

    pellora::ui::MainContext mainContext;
    QQmlApplicationEngine engine;
    pellora::ui::prepareEngine(engine);
    QObject::connect(
        &engine, &QQmlApplicationEngine::objectCreationFailed, &app, [] { QCoreApplication::exit(1); },
        Qt::QueuedConnection);
    engine.load(QUrl(QStringLiteral("qrc:/Pellora/App/shell/MainWindow.qml")));
    return QGuiApplication::exec();
}
