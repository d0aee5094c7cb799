// What the engine makes a piece at a time between frames is run to its end on demand, within the
// time it is given.
#include <memory>

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQmlIncubationController>
#include <QQuickItem>
#include <QQuickWindow>

#include <gtest/gtest.h>

#include "ui/window/FinishIncubations.hpp"

using namespace pellora;

TEST(FinishIncubations, AnAsynchronousItemIsMadeToItsEnd) {
    QQmlEngine engine;
    QQuickWindow window;
    // The Loader's incubation is queued on the window's controller, so its count can be read below
    // and finishIncubations can reach it through the engine.
    engine.setIncubationController(window.incubationController());
    QQmlComponent component(&engine);
    component.setData(R"(
        import QtQuick
        Loader {
            asynchronous: true
            sourceComponent: Column { Repeater { model: 40; Text { text: "Row" } } }
        }
    )",
                      QUrl());
    std::unique_ptr<QQuickItem> view(qobject_cast<QQuickItem*>(component.create()));
    ASSERT_NE(view, nullptr) << component.errorString().toStdString();
    view->setParentItem(window.contentItem());
    // No events have been run since create(), so the column is still in the making: the Loader
    // exists but its item is null.
    ASSERT_GT(window.incubationController()->incubatingObjectCount(), 0);
    EXPECT_EQ(view->property("item").value<QObject*>(), nullptr);

    EXPECT_TRUE(ui::finishIncubations(engine));
    EXPECT_EQ(window.incubationController()->incubatingObjectCount(), 0);
    EXPECT_NE(view->property("item").value<QObject*>(), nullptr);
}

// This engine was never given a controller, so there is no queue to run, and the call reports
// success rather than failure.
TEST(FinishIncubations, AnEngineWithoutAControllerHasNothingToFinish) {
    QQmlEngine engine;
    EXPECT_TRUE(ui::finishIncubations(engine));
}
