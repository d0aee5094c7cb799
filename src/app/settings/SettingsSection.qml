import QtQuick
import QtQuick.Layouts
import Pellora.Ui

// One group of a settings form: an optional header, a rounded box holding the controls one under
// the other, and an optional footer sentence.
ColumnLayout {
    id: section

    property string header: ""
    property string footer: ""
    default property alias content: box.data

    Layout.fillWidth: true
    spacing: 6

    Text {
        textFormat: Text.PlainText
        visible: section.header !== ""
        text: section.header
        color: Tokens.secondary
        font.pixelSize: 12
        font.weight: Font.DemiBold
        Layout.leftMargin: 4
    }

    Rectangle {
        Layout.fillWidth: true
        implicitHeight: box.implicitHeight + 20
        radius: 8
        color: Tokens.groupedFill
        border.width: 0.5
        border.color: Qt.rgba(Tokens.tint.r, Tokens.tint.g, Tokens.tint.b, 0.1)

        ColumnLayout {
            id: box
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.top: parent.top
            anchors.margins: 10
            spacing: 10
        }
    }

    Text {
        textFormat: Text.PlainText
        visible: section.footer !== ""
        text: section.footer
        color: Tokens.secondary
        font.pixelSize: 11
        wrapMode: Text.Wrap
        Layout.fillWidth: true
        Layout.leftMargin: 4
    }
}
