import QtQuick
import Pellora.Ui
import Pellora.App

// Stands in for the command palette: over the whole window, it draws a dimmed backdrop and an
// empty panel only while the palette is shown; a click on the backdrop or Escape closes it.
Item {
    id: palette

    readonly property bool shown: AppContext.model ? AppContext.model.isPaletteShown : false

    visible: shown
    focus: shown

    onShownChanged: if (shown) forceActiveFocus()
    Keys.onEscapePressed: AppContext.model.isPaletteShown = false

    Rectangle {
        anchors.fill: parent
        color: Qt.rgba(0, 0, 0, 0.35)
        TapHandler { onTapped: AppContext.model.isPaletteShown = false }
    }
    PelloraGlass {
        anchors.horizontalCenter: parent.horizontalCenter
        y: Math.round(parent.height * 0.18)
        width: Math.min(620, parent.width - 80)
        height: 64
        cornerRadius: 16
        Text {
            anchors.verticalCenter: parent.verticalCenter
            x: 20
            text: qsTr("Jump to…")
            color: Tokens.secondary
            font: Tokens.textFont(Tokens.Title3)
        }
    }
}
