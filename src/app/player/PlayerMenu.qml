import QtQuick
import QtQuick.Controls
import Pellora.Ui
import Pellora.App

// A menu of the transport (speed, audio, subtitles), opened above its button, dark, and counted
// as an open menu by the session while it shows (the controls then stay up). Its rows are
// PlayerMenuItems.
Menu {
    id: menu
    required property PlayerSession session

    y: -height - 8
    palette.window: "#26262c"
    palette.base: "#26262c"
    palette.text: "white"
    palette.windowText: "white"
    palette.buttonText: "white"
    palette.highlight: "#3d7bfd"
    palette.highlightedText: "white"
    palette.mid: "#3a3a42"
    palette.dark: "#3a3a42"
    palette.light: "#3a3a42"

    topPadding: 6
    bottomPadding: 6
    background: Rectangle {
        implicitWidth: 180
        radius: 12
        color: "#26262c"
        border.color: Qt.rgba(1, 1, 1, 0.12)
    }

    onOpened: session.menuOpened()
    onClosed: session.menuClosed()
}
