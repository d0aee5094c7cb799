import QtQuick
import QtQuick.Templates as T
import Pellora.Ui

// One row of a player menu, white on the menu's dark surface. In a single-choice list
// (`checkable`) only the chosen row shows a checkmark; the others keep the gap empty, so the labels
// line up and no row looks like an unticked box.
T.MenuItem {
    id: item

    implicitWidth: Math.max(implicitBackgroundWidth, implicitContentWidth + leftPadding + rightPadding)
    implicitHeight: Math.max(30, implicitContentHeight + topPadding + bottomPadding)
    topPadding: 6
    bottomPadding: 6
    leftPadding: checkable ? 32 : 14
    rightPadding: 16

    indicator: Symbol {
        objectName: "checkmark"
        x: 12
        anchors.verticalCenter: parent.verticalCenter
        visible: item.checkable && item.checked
        symbol: "checkmark"
        size: 12
        color: "white"
    }

    contentItem: Text {
        text: item.text
        color: Qt.rgba(1, 1, 1, item.enabled ? 1 : 0.45)
        font: Tokens.systemFont(13)
        elide: Text.ElideRight
        verticalAlignment: Text.AlignVCenter
        textFormat: Text.PlainText
    }

    background: Rectangle {
        implicitWidth: 180
        x: 4
        width: parent.width - 8
        radius: 6
        color: Qt.rgba(1, 1, 1, item.highlighted && item.enabled ? 0.14 : 0)
    }
}
