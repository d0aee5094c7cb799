import QtQuick
import QtQuick.Controls
import Pellora.App

// A menu of the transport (speed, audio, subtitles), opened above its button, dark, and counted
// as an open menu by the session while it shows (the controls then stay up).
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

    onOpened: session.menuOpened()
    onClosed: session.menuClosed()
}
