// The pictures of scripts/screenshots: the application's main window, then every scene of
// Pellora.Previews (each a top-level window showing components or screens on sample data), drawn
// at their usual and smallest sizes into a folder, then quit.
//   pellora-previews <folder>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <QtQml/qqmlextensionplugin.h>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QUrl>

#include "base/Preferences.hpp"
#include "base/SettingKeys.hpp"
#include "previews/WindowCapture.hpp"
#include "ui/MainExecutor.hpp"
#include "ui/UiSetup.hpp"
#include "ui/design/Accessibility.hpp"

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
            window.setProperty("captureState", state);
            saved = pellora::previews::captureWindow(window, folder, name + u'-' + state, sizes, error);
            if (!saved) break;
        }
    }
    if (!saved) std::fprintf(stderr, "%s\n", qPrintable(error));
    return saved;
}

int captureScreens(QQmlApplicationEngine& engine, const QString& folder) {
    engine.load(QUrl(QStringLiteral("qrc:/Pellora/App/shell/MainWindow.qml")));
    auto* mainWindow =
        engine.rootObjects().isEmpty() ? nullptr : qobject_cast<QQuickWindow*>(engine.rootObjects().constFirst());
    if (!mainWindow || !captureAllStates(*mainWindow, folder, QStringLiteral("main"))) return 1;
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
    if (arguments.size() != 2) {
        std::fprintf(stderr, "Usage: pellora-previews <folder for the pictures>\n");
        return 2;
    }
    const QString folder = arguments.at(1);
    pellora::ui::installApplicationLook();
    pellora::ui::MainContext mainContext;

    // The pictures show what has settled, never the middle of a fade: motion is reduced.
    auto preferences = std::make_shared<pellora::base::Preferences>(
        std::filesystem::path(folder.toStdString()) / "screenshot-preferences.json",
        std::vector<std::string>{"-" + std::string(pellora::base::SettingKeys::reduceMotion.key), "true"});
    pellora::ui::AccessibilitySettings::install(
        std::make_unique<pellora::ui::AccessibilitySettings>(std::move(preferences), false));

    QQmlApplicationEngine engine;
    pellora::ui::prepareEngine(engine);
    return captureScreens(engine, folder);
}
