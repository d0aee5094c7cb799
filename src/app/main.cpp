// The Pellora application: sets up Qt Quick and opens the main window.
#include <cstdio>

#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QUrl>
#include <QtQml/qqmlextensionplugin.h>

#include "ui/MainExecutor.hpp"
#include "ui/UiSetup.hpp"
#include "ui/WindowCapture.hpp"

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

    // scripts/screenshots: draw the main window at its usual and its smallest size, then quit.
    const QString screenshots = qEnvironmentVariable("PELLORA_SCREENSHOTS");
    if (!screenshots.isEmpty()) {
        auto* window = engine.rootObjects().isEmpty() ? nullptr
                                                      : qobject_cast<QQuickWindow*>(engine.rootObjects().constFirst());
        if (!window) return 1;
        QString error;
        const bool saved = pellora::ui::captureWindow(*window, screenshots, QStringLiteral("main"),
                                                      {QSize(1320, 840), window->minimumSize()}, error);
        if (!saved) std::fprintf(stderr, "%s\n", qPrintable(error));
        return saved ? 0 : 1;
    }
    return QGuiApplication::exec();
}
