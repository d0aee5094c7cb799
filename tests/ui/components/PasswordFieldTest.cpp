// A key typed into the design system's password field reaches its owner and never the
// accessibility tree: clients see a password edit with its name and no text, while typing and after,
// with no assistive tool and once one has arrived (Qt Quick's controls change their accessible
// properties then).
#include <memory>
#include <string>

#include <QAccessible>
#include <QAccessibleInterface>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <gtest/gtest.h>

#include "ui/window/UiSetup.hpp"

using namespace pellora;

namespace {

// Every text the accessibility layer gives for the node.
QString everythingSaid(QAccessibleInterface& node) {
    QString said = node.text(QAccessible::Name) + u'|' + node.text(QAccessible::Value) + u'|' +
                   node.text(QAccessible::Description);
    if (QAccessibleTextInterface* text = node.textInterface()) said += u'|' + text->text(0, text->characterCount());
    return said;
}

// Accessibility turned on, as an assistive tool's arrival turns it on, for one scope: the items
// already made are told.
class Listening {
public:
    explicit Listening(bool on) : m_was(QAccessible::isActive()) { QAccessible::setActive(on); }
    ~Listening() { QAccessible::setActive(m_was); }
    Listening(const Listening&) = delete;
    Listening& operator=(const Listening&) = delete;

private:
    bool m_was;
};

}  // namespace

class PasswordField : public testing::TestWithParam<bool> {};

TEST_P(PasswordField, ClientsSeeAPasswordEditWithNoText) {
    QQmlEngine engine;
    ui::prepareEngine(engine);
    QQmlComponent component(&engine);
    component.setData(R"(
        import QtQuick
        import QtQuick.Window
        import Pellora.Ui
        Window {
            id: window
            property string typed: ""
            width: 400
            height: 100
            PasswordField {
                objectName: "field"
                width: 300
                label: "API key"
                value: "stored-0001"
                onEdited: (value) => { window.typed = value }
            }
        })",
                      QUrl(QStringLiteral("qrc:/tests/PasswordField.qml")));
    std::unique_ptr<QObject> object(component.create());
    auto* window = qobject_cast<QQuickWindow*>(object.get());
    ASSERT_TRUE(window) << component.errorString().toStdString();
    window->show();
    auto* field = window->findChild<QQuickItem*>(QStringLiteral("field"));
    ASSERT_TRUE(field);
    field->forceActiveFocus();
    const Listening listening(GetParam());

    QAccessibleInterface* node = QAccessible::queryAccessibleInterface(field);
    ASSERT_TRUE(node);

    const auto check = [&](const char* when) {
        EXPECT_EQ(node->role(), QAccessible::EditableText) << when;
        EXPECT_TRUE(node->state().passwordEdit) << when;
        EXPECT_EQ(node->text(QAccessible::Name), u"API key") << when;
        EXPECT_EQ(node->text(QAccessible::Value), QString()) << when;
        const QString said = everythingSaid(*node);
        EXPECT_FALSE(said.contains(u"stored")) << when << ": " << said.toStdString();
        EXPECT_FALSE(said.contains(u"s3cr")) << when << ": " << said.toStdString();
    };
    check("with the stored key");

    QTest::keyClick(window, Qt::Key_End);
    for (const char key : std::string("s3cr")) QTest::keyClick(window, key);
    check("while typing");
    EXPECT_EQ(object->property("typed").toString(), u"stored-0001s3cr");

    // A value set by the owner replaces what the field holds, and is hidden the same way.
    field->setProperty("value", QStringLiteral("s3cret-other"));
    check("after the owner's change");
    QTest::keyClick(window, Qt::Key_Backspace);
    EXPECT_EQ(object->property("typed").toString(), u"s3cret-othe");

    field->setProperty("label", QStringLiteral("Access token"));
    EXPECT_EQ(node->text(QAccessible::Name), u"Access token");
}

INSTANTIATE_TEST_SUITE_P(AssistiveTool, PasswordField, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& info) { return info.param ? "Listening" : "Absent"; });
