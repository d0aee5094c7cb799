import QtQuick
import QtQuick.Controls.Fusion
import QtQuick.Layouts
import Pellora.Ui
import Pellora.App

// The toolbar over the detail column. Leading: Back (on a title page) and the screen's title and
// subtitle; trailing: the screen's own items, then, on a destination's root screen, "Add to
// Library" and "Jump to…". A screen describes itself with optional properties, which ScreenChrome
// reads: `windowTitle`, `windowSubtitle`, `hidesToolbarTitle`, `heroChrome` (no toolbar background,
// so a hero runs under it), `mediaUnderToolbar` (artwork lies under the bare toolbar now, not a page
// or its loading placeholder), `scrolledUnder` (the page has scrolled under it: the background
// returns) and `toolbarItems` (a Component).
Item {
    id: toolbar

    property Item screen: null
    property bool atRoot: true

    signal back()
    signal addToLibrary()
    signal jumpTo()

    ScreenChrome {
        id: chrome
        screen: toolbar.screen
    }

    readonly property string title: chrome.windowTitle
    readonly property string subtitle: chrome.windowSubtitle
    readonly property bool heroChrome: chrome.heroChrome
    readonly property bool drawsBar: !heroChrome || chrome.scrolledUnder
    // The buttons take the colours made for artwork only while artwork lies under them; over the
    // page's own colour or its light placeholder they keep the look's ink.
    readonly property bool overMedia: !drawsBar && chrome.mediaUnderToolbar
    // Narrow windows show the two root buttons by their symbols alone.
    readonly property bool compact: width < 860

    height: 52

    Rectangle {
        objectName: "toolbarBar"
        anchors.fill: parent
        visible: toolbar.drawsBar
        color: Tokens.contentBackground
        Rectangle {
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            height: 1
            color: Qt.rgba(Tokens.tint.r, Tokens.tint.g, Tokens.tint.b, 0.06)
        }
    }

    component ToolbarButton: ToolButton {
        id: button
        property string symbol: ""
        property string tip: ""
        // Over a hero's artwork the light look's dark ink would vanish, so the button takes the
        // colours made for artwork in both looks.
        property bool overMedia: false
        readonly property color ink: overMedia ? Tokens.onMedia : Tokens.primary
        readonly property color wash: overMedia ? Tokens.onMedia : Tokens.tint
        implicitHeight: 30
        padding: 6
        leftPadding: 10
        rightPadding: 10
        hoverEnabled: true
        Accessible.name: text
        Accessible.description: tip
        contentItem: Row {
            spacing: 6
            Symbol {
                anchors.verticalCenter: parent.verticalCenter
                visible: button.symbol !== ""
                symbol: button.symbol
                size: 14
                color: button.ink
            }
            Text {
                textFormat: Text.PlainText
                anchors.verticalCenter: parent.verticalCenter
                visible: button.text !== ""
                text: button.text
                color: button.ink
                font: Tokens.textFont(Tokens.Body, Font.Medium)
            }
        }
        background: Rectangle {
            radius: 8
            color: !button.pressed && !button.hovered && !button.overMedia ? Tokens.toolbarButtonFill
                 : Qt.rgba(button.wash.r, button.wash.g, button.wash.b, button.pressed ? 0.2 : button.hovered ? 0.14 : 0.08)
            FocusRing {
                anchors.fill: parent
                radius: 12
                shown: button.visualFocus
            }
        }
        PelloraToolTip {
            shown: button.hovered
            text: button.tip
        }
    }

    RowLayout {
        anchors.fill: parent
        anchors.leftMargin: 14
        anchors.rightMargin: 14
        spacing: 8

        ToolbarButton {
            overMedia: toolbar.overMedia
            visible: !toolbar.atRoot
            symbol: "chevron.left"
            tip: qsTr("Back")
            Accessible.name: qsTr("Back")
            onClicked: toolbar.back()
        }
        Column {
            Layout.alignment: Qt.AlignVCenter
            Layout.fillWidth: true
            Layout.minimumWidth: 60
            visible: !chrome.hidesToolbarTitle
            Text {
                textFormat: Text.PlainText
                width: parent.width
                text: toolbar.title
                color: Tokens.primary
                font: Tokens.textFont(Tokens.Headline)
                elide: Text.ElideRight
                Accessible.role: Accessible.Heading
                Accessible.name: text
            }
            Text {
                textFormat: Text.PlainText
                width: parent.width
                visible: toolbar.subtitle !== ""
                text: toolbar.subtitle
                color: Tokens.secondary
                font: Tokens.textFont(Tokens.Caption)
                elide: Text.ElideRight
            }
        }
        Item {
            Layout.fillWidth: true
            visible: chrome.hidesToolbarTitle
        }
        // A host, not a Loader: a screen's items are bound to the screen's file.
        ComponentHost {
            Layout.alignment: Qt.AlignVCenter
            // Emptied, the host keeps no width: a screen without items of its own keeps all of its
            // title's room.
            visible: !!item
            sourceComponent: chrome.toolbarItems
        }
        ToolbarButton {
            overMedia: toolbar.overMedia
            visible: toolbar.atRoot
            id: addButton
            readonly property string label: qsTr("Add to Library")
            readonly property string hint: qsTr("Add a movie or show")
            text: toolbar.compact ? "" : addButton.label
            Accessible.name: addButton.label
            symbol: "plus"
            tip: AppCommands.tip(addButton.hint, "addToLibrary")
            onClicked: toolbar.addToLibrary()
        }
        ToolbarButton {
            overMedia: toolbar.overMedia
            visible: toolbar.atRoot
            id: jumpButton
            readonly property string label: qsTr("Jump to…")
            readonly property string hint: qsTr("Search titles and actions")
            text: toolbar.compact ? "" : jumpButton.label
            Accessible.name: jumpButton.label
            symbol: "command"
            tip: AppCommands.tip(jumpButton.hint, "commandPalette")
            onClicked: toolbar.jumpTo()
        }
    }
}
