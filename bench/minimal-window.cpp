// The floor for a Qt Quick program's start: what the `qml` runtime does for a one-rectangle
// window (a QGuiApplication, a QML engine, one Window), and the same "perf window.firstFrame" line
// the program writes once its main window's first frame is on the screen. With the argument
// "controls" the window also holds a layout and one button of the Fusion style, the floor of a
// window made with Qt Quick Controls.
#include <atomic>
#include <cstdio>
#include <cstring>

#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickWindow>

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    QQmlApplicationEngine engine;
    const bool controls = argc > 1 && std::strcmp(argv[1], "controls") == 0;
    engine.loadData(controls ? R"(
        import QtQuick
        import QtQuick.Controls.Fusion
        import QtQuick.Layouts
        Window {
            width: 1320
            height: 840
            visible: true
            color: "#101014"
            ColumnLayout {
                anchors.centerIn: parent
                Text { text: "Pellora"; color: "white"; font.pixelSize: 30 }
                Button { text: "Play" }
            }
        })"
                             : R"(
        import QtQuick
        Window {
            width: 1320
            height: 840
            visible: true
            color: "#101014"
            Text { anchors.centerIn: parent; text: "Pellora"; color: "white"; font.pixelSize: 30 }
        })");
    if (engine.rootObjects().isEmpty()) return 1;
    auto* window = qobject_cast<QQuickWindow*>(engine.rootObjects().first());
    if (!window) return 1;
    // Written where the frame is swapped, as the program writes its own.
    std::atomic<bool> marked = false;
    QObject::connect(
        window, &QQuickWindow::frameSwapped, window,
        [&marked] {
            if (marked.exchange(true)) return;
            std::fputs("perf window.firstFrame\n", stderr);
            std::fflush(stderr);
        },
        Qt::DirectConnection);
    return QGuiApplication::exec();
}
