import QtQuick
import QtQuick.Templates as T
import Pellora.Ui

// One row of a PelloraMenu: an optional symbol, the title, and the shortcut at the right edge. A
// destructive row is red; a checkable row shows a checkmark only when chosen; a `header` row is the
// title of the choices below it, legible but never chosen.
T.MenuItem {
    id: item

    property string symbol: ""
    property string shortcutText: ""
    property bool destructive: false
    property bool header: false
    // The model index of a row an Instantiator made, kept to place it among the others; -1 for a
    // fixed row.
    property int madeIndex: -1

    readonly property color textColor: header ? Tokens.secondary : !enabled ? Tokens.tertiary
                                       : destructive ? Tokens.red : Tokens.primary
    readonly property bool hasGutter: symbol !== "" || checkable

    implicitWidth: Math.max(implicitBackgroundWidth, implicitContentWidth + leftPadding + rightPadding)
    implicitHeight: Math.max(implicitBackgroundHeight, implicitContentHeight + topPadding + bottomPadding)
    topPadding: 4
    bottomPadding: 4
    leftPadding: hasGutter ? 32 : 12
    rightPadding: 12

    Accessible.name: text

    indicator: Symbol {
        objectName: "menuSymbol"
        x: 10
        anchors.verticalCenter: parent.verticalCenter
        visible: item.checkable ? item.checked : item.symbol !== ""
        symbol: item.checkable ? "checkmark" : item.symbol
        size: 14
        color: item.textColor
    }

    contentItem: Item {
        implicitWidth: label.implicitWidth + (shortcut.text !== "" ? 32 + shortcut.implicitWidth : 0)
        implicitHeight: Math.max(label.implicitHeight, shortcut.implicitHeight)
        Text {
            id: label
            objectName: "menuTitle"
            anchors.left: parent.left
            anchors.right: shortcut.text !== "" ? shortcut.left : parent.right
            anchors.rightMargin: shortcut.text !== "" ? 32 : 0
            anchors.verticalCenter: parent.verticalCenter
            text: item.text
            color: item.textColor
            font: item.header ? Tokens.textFont(Tokens.Subheadline, Font.DemiBold) : Tokens.body
            elide: Text.ElideRight
            textFormat: Text.PlainText
        }
        Text {
            id: shortcut
            objectName: "menuShortcut"
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            text: item.shortcutText
            color: item.enabled ? Tokens.secondary : Tokens.tertiary
            font: Tokens.body
            textFormat: Text.PlainText
        }
    }

    background: Rectangle {
        implicitWidth: 150
        implicitHeight: 24
        radius: Tokens.radiusS
        color: item.highlighted && item.enabled ? Tokens.highlightFill : "transparent"
    }
}
