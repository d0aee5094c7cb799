import QtQuick
import QtQuick.Controls.Fusion
import QtQuick.Templates as T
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
    // The item that had the keyboard before a menu of the menu bar took it.
    property Item contentFocus: null

    function isMenu(item: Item): bool {
        for (let at = item; at; at = at.parent) {
            if (at === bar || at instanceof T.Menu || at instanceof T.MenuItem) return true
        }
        return false
    }
    function isNowhere(item: Item): bool {
        return !item || item === window.contentItem || isMenu(item)
    }
    onActiveFocusItemChanged: if (!isNowhere(activeFocusItem)) contentFocus = activeFocusItem

    // A command that put the keyboard somewhere (a sheet's field) keeps it there.
    menuBar: AppMenuBar {
        id: bar
        onClosed: if (window.contentFocus && window.isNowhere(window.activeFocusItem)) window.contentFocus.forceActiveFocus()
    }

    RootView {
        id: root
        anchors.fill: parent
    }
}
