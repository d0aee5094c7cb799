// A sheet fades in and out unless Reduce Motion is on; then it appears and goes at once.
#include <memory>

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QTest>

#include <gtest/gtest.h>

#include "ui/design/Accessibility.hpp"
#include "ui/window/UiSetup.hpp"

using namespace pellora;

TEST(ModalSheet, FadesOnlyWhileMotionIsNotReduced) {
    auto installed = std::make_unique<ui::AccessibilitySettings>(nullptr, false);
    ui::AccessibilitySettings& accessibility = *installed;
    ui::AccessibilitySettings::install(std::move(installed));
    for (const bool reduceMotion : {true, false}) {
        SCOPED_TRACE(reduceMotion ? "motion reduced" : "motion not reduced");
        accessibility.setDesktopValues(reduceMotion, std::nullopt);
        QQmlEngine engine;
        ui::prepareEngine(engine);
        QQmlComponent component(&engine);
        component.setData(R"(
            import QtQuick
            import QtQuick.Window
            import Pellora.Ui
            Window {
                width: 400
                height: 300
                property alias sheet: sheet
                ModalSheet {
                    id: sheet
                    width: 200
                    height: 100
                    contentItem: Item {}
                }
            })",
                          QUrl(QStringLiteral("qrc:/tests/ModalSheet.qml")));
        std::unique_ptr<QObject> object(component.create());
        auto* window = qobject_cast<QQuickWindow*>(object.get());
        ASSERT_TRUE(window) << component.errorString().toStdString();
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
        auto* sheet = object->property("sheet").value<QObject*>();
        ASSERT_TRUE(sheet);

        sheet->setProperty("shown", true);
        QCoreApplication::processEvents();
        EXPECT_TRUE(sheet->property("visible").toBool());
        if (reduceMotion) {
            EXPECT_EQ(sheet->property("opacity").toDouble(), 1.0);
        } else {
            EXPECT_LT(sheet->property("opacity").toDouble(), 1.0);
        }

        sheet->setProperty("shown", false);
        QCoreApplication::processEvents();
        EXPECT_EQ(sheet->property("visible").toBool(), !reduceMotion);
    }
}
