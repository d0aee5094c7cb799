// A control drawn disabled is read disabled by assistive tools, and enabled again once it is.
#include <memory>

#include <QAccessible>
#include <QAccessibleInterface>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>

#include <gtest/gtest.h>

#include "ui/window/UiSetup.hpp"

using namespace pellora;

TEST(AccessibleItems, ADisabledControlIsReadDisabled) {
    QQmlEngine engine;
    ui::prepareEngine(engine);
    QQmlComponent component(&engine);
    component.setData(R"(
        import QtQuick
        import QtQuick.Window
        import Pellora.Ui
        Window {
            width: 300
            height: 100
            BorderedButton { objectName: "test"; text: "Test"; enabled: false }
            PelloraButton { objectName: "play"; x: 150; text: "Play" }
        })",
                      QUrl(QStringLiteral("qrc:/tests/AccessibleItems.qml")));
    // Declared after the engine and the component, the window is destroyed before both of them.
    std::unique_ptr<QObject> object(component.create());
    auto* window = qobject_cast<QQuickWindow*>(object.get());
    ASSERT_TRUE(window) << component.errorString().toStdString();
    window->show();
    auto* test = window->findChild<QQuickItem*>(QStringLiteral("test"));
    auto* play = window->findChild<QQuickItem*>(QStringLiteral("play"));
    ASSERT_TRUE(test && play);

    // The interfaces belong to Qt's accessibility cache and are not deleted here. They are fetched
    // once and kept, so the checks after setEnabled also show that state() follows the item and is
    // not fixed when the interface is made.
    QAccessibleInterface* disabled = QAccessible::queryAccessibleInterface(test);
    QAccessibleInterface* enabled = QAccessible::queryAccessibleInterface(play);
    ASSERT_TRUE(disabled && enabled);
    EXPECT_EQ(disabled->text(QAccessible::Name), u"Test");
    EXPECT_EQ(disabled->role(), QAccessible::Button);
    EXPECT_TRUE(disabled->state().disabled);
    // A disabled control must also not be offered as a place for keyboard focus.
    EXPECT_FALSE(disabled->state().focusable);
    EXPECT_FALSE(enabled->state().disabled);

    test->setEnabled(true);
    EXPECT_FALSE(disabled->state().disabled);
    // Play started enabled, so the change is covered in both directions, each through an interface
    // obtained before it.
    play->setEnabled(false);
    EXPECT_TRUE(enabled->state().disabled);
}
