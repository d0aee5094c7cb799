/*
 * Loads each scene from the QML resources, puts it in each state it lists, and has the window
 * captured as PNG files in a temporary folder. The files are then read back and checked for size
 * and for enough different colours. A scene that fails to load or capture ends the test, while a
 * wrong size or a blank picture lets the remaining ones be checked.
 */
#include <memory>
#include <set>

#include <QtQml/qqmlextensionplugin.h>
#include <QImage>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>

#include <gtest/gtest.h>

#include "previews/WindowCapture.hpp"
#include "support/TempDir.hpp"
#include "ui/window/UiSetup.hpp"

// References the static plugin so that the linker keeps it.
Q_IMPORT_QML_PLUGIN(Pellora_PreviewsPlugin)

using namespace pellora;

namespace {

// How many distinct colours a picture holds, sampled on a coarse grid.
std::size_t colourCount(const QImage& image) {
    // Every seventh pixel each way: a 1320x840 picture gives 189 x 120 = 22680 samples.
    std::set<QRgb> colours;
    for (int y = 0; y < image.height(); y += 7) {
        for (int x = 0; x < image.width(); x += 7) colours.insert(image.pixel(x, y));
    }
    return colours.size();
}

}  // namespace

// The design system's picture scenes draw something in every state, at the usual and the smallest
// size, and the pictures have the size asked for.
TEST(ComponentScenes, DrawEveryStateAtBothSizes) {
    for (const char* scene : {"Gallery", "PlayerChrome"}) {
        QQmlEngine engine;
        ui::prepareEngine(engine);
        QQmlComponent component(&engine,
                                QUrl(QStringLiteral("qrc:/Pellora/Previews/scenes/%1.qml").arg(QLatin1String(scene))));
        // Declared after the engine and component, so the window is destroyed before them. A
        // failed load leaves it null, which the assertion below reports.
        std::unique_ptr<QObject> object(component.create());
        auto* window = qobject_cast<QQuickWindow*>(object.get());
        ASSERT_TRUE(window) << scene << ": " << component.errorString().toStdString();
        window->show();
        const std::vector<QSize> sizes{QSize(1320, 840), window->minimumSize()};
        test::TempDir folder;
        for (const QString& state : window->property("captureStates").toStringList()) {
            window->setProperty("captureState", state);
            QString error;
            const QString name = QLatin1String(scene) + u'-' + state;
            ASSERT_TRUE(
                previews::captureWindow(*window, QString::fromStdString(folder.path().string()), name, sizes, error))
                << error.toStdString();
            for (const QSize& size : sizes) {
                // Must follow the capture's file naming, as in Gallery-<state>-1320x840.png.
                const QImage picture(QString::fromStdString(
                    (folder /
                     QStringLiteral("%1-%2x%3.png").arg(name).arg(size.width()).arg(size.height()).toStdString())
                        .string()));
                ASSERT_FALSE(picture.isNull()) << name.toStdString();
                EXPECT_EQ(picture.size(), size) << name.toStdString();
                // A window filled with a single colour would count 1.
                EXPECT_GT(colourCount(picture), 20u) << name.toStdString() << " looks blank";
            }
        }
    }
}
