import QtQuick
import QtQuick.Layouts
import Pellora.Ui

// A labelled row of a settings form: the label on the left, the control (the row's content) on
// the right.
RowLayout {
    id: row

    property string label: ""
    default property alias content: slot.data

    Layout.fillWidth: true
    spacing: 12

    Text {
        textFormat: Text.PlainText
        text: row.label
        color: Tokens.primary
        font.pixelSize: 13
        Layout.alignment: Qt.AlignVCenter
    }
    Item { Layout.fillWidth: true }
    RowLayout {
        id: slot
        spacing: 8
        // Centred vertically, as a layout centres what names no vertical alignment.
        Layout.alignment: Qt.AlignRight
    }
}
