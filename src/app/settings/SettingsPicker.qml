import QtQuick
import QtQuick.Controls.Fusion
import QtQuick.Layouts
import Pellora.Ui

// A picker row of a settings form: the label, then a menu of `options`. With `fixed` it keeps
// showing `index` whatever is chosen; otherwise a choice is reported through `chosen`.
RowLayout {
    id: row

    property string label: ""
    property var options: []
    property int index: 0
    property bool fixed: false
    signal chosen(int index)

    Layout.fillWidth: true
    spacing: 12

    Text {
        textFormat: Text.PlainText
        text: row.label
        color: Tokens.primary
        font.pixelSize: 13
        Layout.fillWidth: true
    }
    ComboBox {
        id: menu
        model: row.options
        implicitContentWidthPolicy: ComboBox.WidestText
        currentIndex: row.index
        Layout.preferredWidth: Math.max(180, implicitWidth)
        Accessible.name: row.label
        onActivated: (chosenIndex) => {
            if (!row.fixed) row.chosen(chosenIndex)
            currentIndex = Qt.binding(() => row.index)
        }
    }
}
