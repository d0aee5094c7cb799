pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Fusion
import Pellora.Ui
import Pellora.App

// A toolbar button that opens a menu of choices with the current one checked: the filter and
// sort menus of the library page. `choices` lists libraryChoice values.
ToolButton {
    id: button

    property string symbol: ""
    property string tip: ""
    property string menuTitle: ""
    property ValueListModel choices: null
    property int current: 0

    signal choose(int value)

    implicitHeight: 30
    leftPadding: 10
    rightPadding: 10
    hoverEnabled: true
    Accessible.description: tip
    onClicked: menu.popup(button, 0, button.height + 4)

    contentItem: Row {
        spacing: 6
        Symbol {
            anchors.verticalCenter: parent.verticalCenter
            symbol: button.symbol
            size: 14
            color: Tokens.primary
        }
        Text {
            textFormat: Text.PlainText
            anchors.verticalCenter: parent.verticalCenter
            visible: button.text !== ""
            text: button.text
            color: Tokens.primary
            font: Tokens.textFont(Tokens.Body, Font.Medium)
        }
    }
    background: Rectangle {
        radius: 8
        color: button.pressed || menu.visible || button.hovered
               ? Qt.rgba(Tokens.tint.r, Tokens.tint.g, Tokens.tint.b, button.pressed || menu.visible ? 0.2 : 0.14) : Tokens.toolbarButtonFill
    }

    PelloraToolTip {
        shown: button.hovered && !menu.visible
        text: button.tip
    }

    PelloraMenu {
        id: menu

        PelloraMenuItem {
            text: button.menuTitle
            header: true
            enabled: false
        }
        Repeater {
            model: button.choices
            delegate: PelloraMenuItem {
                id: choice
                required property libraryChoice modelData
                text: choice.modelData.title
                checkable: true
                checked: choice.modelData.value === button.current
                onTriggered: button.choose(choice.modelData.value)
            }
        }
    }
}
