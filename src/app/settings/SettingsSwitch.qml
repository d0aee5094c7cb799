import QtQuick
import QtQuick.Layouts
import Pellora.Ui

// A switch row of a settings form. With `fixed` it shows `value` and keeps showing it when
// clicked; otherwise a click reports the new state through `toggledTo`.
RowLayout {
    id: row

    property string label: ""
    property bool value: false
    property bool fixed: false
    signal toggledTo(bool on)

    Layout.fillWidth: true
    spacing: 12

    Text {
        textFormat: Text.PlainText
        text: row.label
        color: row.enabled ? Tokens.primary : Tokens.secondary
        font.pixelSize: 13
        wrapMode: Text.Wrap
        Layout.fillWidth: true
    }
    PelloraSwitch {
        id: toggle
        checked: row.value
        Accessible.name: row.label
        onToggled: {
            if (!row.fixed) row.toggledTo(checked)
            checked = Qt.binding(() => row.value)
        }
    }
}
