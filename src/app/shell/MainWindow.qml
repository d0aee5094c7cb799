import QtQuick
import QtQuick.Controls.Fusion
import QtQuick.Window
import Pellora.Ui
import Pellora.App

// The main window: 1320 × 840 at first, never smaller than 900 × 600, with the application's menus
// over the root view.
ApplicationWindow {
    id: window
    width: 1320
    height: 840
    minimumWidth: 900
    minimumHeight: 600
    // Shown by the program once what its first frame needs is there.
    visible: false
    title: "Pellora"
    color: Tokens.contentBackground

    readonly property alias rootView: root

    menuBar: AppMenuBar {}

    RootView {
        id: root
        anchors.fill: parent
    }
}
