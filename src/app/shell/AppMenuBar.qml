pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Fusion
import Pellora.Ui
import Pellora.App

// The application's menus. Every item is one command of AppCommands, which owns its title and
// its shortcut: the shortcuts themselves are taken application-wide by AppCommands, so the items
// only show them. When the last menu closes (Escape included), no title stays highlighted and the
// keyboard goes back where it was (`closed`), so the screen's own keys work at once.
MenuBar {
    id: bar

    signal closed()

    function settle() {
        // `var`, as Qt 6.4's compiler compiles no block-scoped declaration.
        for (var i = 0; i < bar.count; ++i) {
            if (bar.menuAt(i) && bar.menuAt(i).visible) return
        }
        for (i = 0; i < bar.count; ++i) {
            if (bar.itemAt(i) as MenuBarItem) (bar.itemAt(i) as MenuBarItem).highlighted = false
        }
        bar.closed()
    }

    delegate: MenuBarItem {
        id: entry
        Accessible.name: AppCommands.withoutMnemonic(entry.text)
        Connections {
            target: entry.menu
            function onClosed() { settling.restart() }
        }
    }
    // Later: moving to the next title closes its menu just before that one opens.
    Timer {
        id: settling
        interval: 0
        onTriggered: bar.settle()
    }

    component CommandItem: PelloraMenuItem {
        required property string command
        text: AppCommands.title(command)
        shortcutText: AppCommands.shortcutText(command)
        onTriggered: AppCommands.trigger(command)
    }

    palette.window: Tokens.windowBackground
    palette.base: Tokens.windowBackground
    palette.button: Tokens.windowBackground
    palette.buttonText: Tokens.primary
    palette.windowText: Tokens.primary
    palette.text: Tokens.primary
    palette.highlight: Tokens.accent
    palette.highlightedText: Tokens.onMedia

    PelloraMenu {
        title: qsTr("&File")
        CommandItem { command: "addToLibrary" }
        PelloraMenuSeparator {}
        CommandItem { command: "settings" }
        PelloraMenuSeparator {}
        CommandItem { command: "quit" }
    }
    PelloraMenu {
        title: qsTr("&Edit")
        CommandItem { command: "commandPalette" }
    }
    PelloraMenu {
        title: qsTr("&View")
        CommandItem { command: "toggleSidebar" }
        PelloraMenuSeparator {}
        CommandItem { command: "tab.home" }
        CommandItem { command: "tab.discover" }
        CommandItem { command: "tab.movies" }
        CommandItem { command: "tab.tv" }
        CommandItem { command: "tab.calendar" }
        CommandItem { command: "tab.activity" }
        CommandItem { command: "tab.search" }
    }
    PelloraMenu {
        title: qsTr("&Window")
        CommandItem { command: "componentGallery" }
    }
}
