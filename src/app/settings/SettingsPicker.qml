import QtQuick
import QtQuick.Controls.Fusion
import QtQuick.Layouts
import Pellora.Ui

// A picker row of a settings form: the label, then a menu of `options`. With `fixed` it keeps
// showing `index` whatever is chosen; otherwise a choice is reported through `chosen`.
RowLayout {
    id: row

    property string label: ""
    property list<string> options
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
        // The style leaves the arrow's room out of the padding while the arrow is hidden, so the
        // picker would grow at the moment its section is shown, a change the row's layout misses
        // (it keeps the width it measured hidden and cuts the longest choice): the room is kept
        // whether the arrow shows or not.
        leftPadding: menu.padding + (menu.mirrored && menu.indicator ? menu.indicator.width + menu.spacing : 0)
        rightPadding: menu.padding + (!menu.mirrored && menu.indicator ? menu.indicator.width + menu.spacing : 0)
        currentIndex: row.index
        // The arrows change the choice only while the list is open or the picker shows its ring.
        Keys.onPressed: event => event.accepted = Chrome.pickerIgnoresKey(event.key, menu.popup.visible, menu.visualFocus)
        Layout.preferredWidth: Math.max(180, implicitWidth)
        Accessible.name: row.label
        onActivated: (chosenIndex) => {
            if (!row.fixed) row.chosen(chosenIndex)
            currentIndex = Qt.binding(() => row.index)
        }
    }
}
