import QtQuick
import QtQuick.Controls
import Pellora.Ui
import Pellora.App

// The application's menus. Every item is one command of AppCommands, which owns its title and
// its shortcut: the shortcuts themselves are taken application-wide by AppCommands, so the items
// only show them.
MenuBar {
    id: bar

    component CommandItem: MenuItem {
        id: item
        required property string command
        text: AppCommands.title(command)
        onTriggered: AppCommands.trigger(command)
        contentItem: Row {
            spacing: 24
            leftPadding: item.leftPadding - item.padding
            Text {
                textFormat: Text.PlainText
                width: Math.max(implicitWidth, 170)
                text: item.text
                color: item.highlighted ? Tokens.onMedia : Tokens.primary
                font: Tokens.textFont(Tokens.Body)
                verticalAlignment: Text.AlignVCenter
                height: parent.height
            }
            Text {
                textFormat: Text.PlainText
                text: AppCommands.shortcutText(item.command)
                color: item.highlighted ? Tokens.onMedia : Tokens.secondary
                font: Tokens.textFont(Tokens.Body)
                verticalAlignment: Text.AlignVCenter
                height: parent.height
            }
        }
    }

    palette.window: Tokens.windowBackground
    palette.base: Tokens.windowBackground
    palette.button: Tokens.windowBackground
    palette.buttonText: Tokens.primary
    palette.windowText: Tokens.primary
    palette.text: Tokens.primary
    palette.highlight: Tokens.accent
    palette.highlightedText: Tokens.onMedia

    Menu {
        title: qsTr("&File")
        CommandItem { command: "addToLibrary" }
        MenuSeparator {}
        CommandItem { command: "settings" }
        MenuSeparator {}
        CommandItem { command: "quit" }
    }
    Menu {
        title: qsTr("&Edit")
        CommandItem { command: "commandPalette" }
    }
    Menu {
        title: qsTr("&View")
        CommandItem { command: "toggleSidebar" }
        MenuSeparator {}
        CommandItem { command: "tab.home" }
        CommandItem { command: "tab.discover" }
        CommandItem { command: "tab.movies" }
        CommandItem { command: "tab.tv" }
        CommandItem { command: "tab.calendar" }
        CommandItem { command: "tab.activity" }
        CommandItem { command: "tab.search" }
    }
    Menu {
        title: qsTr("&Window")
        CommandItem { command: "componentGallery" }
    }
}
