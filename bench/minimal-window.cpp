// The floor for a Qt Quick program's start: what the `qml` runtime does for a one-rectangle
// window (a QGuiApplication, a QML engine, one Window), and the same "perf window.firstFrame" line
// the program writes once its main window's first frame is on the screen.
#include <atomic>
#include <cstdio>

#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickWindow>

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    QQmlApplicationEngine engine;
    engine.loadData(R"(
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
