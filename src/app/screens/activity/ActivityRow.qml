pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Fusion
import Pellora.Ui
import Pellora.App

// One activity item: the timeline marker, the card with artwork, title, quality, status line and
// bar, and on the right a pill or, while downloading, "Watch" and the row menu.
Item {
    id: row

    required property string itemId
    required property string titleID
    required property string title
    required property var poster
    required property var quality
    required property ActivityScreenModel screen
    required property bool isLast

    implicitHeight: card.height + 10

    ActivityRowModel {
        id: display
        screen: row.screen
        itemId: row.itemId
        trackWidth: bar.width
    }

    readonly property color tone: display.markerTone === 1 ? Tokens.green : display.markerTone === 2 ? Tokens.orange : Tokens.accent

    Accessible.role: Accessible.Button
    Accessible.name: row.title
    Accessible.description: display.statusText
    // "Show Details": the row's own action, as a click on it.
    Accessible.onPressAction: row.screen.open(row.titleID)

    // Tab reaches the row, then its "Watch" and "More actions"; Return or Space opens its title.
    activeFocusOnTab: true
    Keys.onReturnPressed: row.screen.open(row.titleID)
    Keys.onEnterPressed: row.screen.open(row.titleID)
    Keys.onSpacePressed: row.screen.open(row.titleID)

    // Timeline.
    Item {
        width: 26
        height: parent.height
        Accessible.ignored: true
        Rectangle {
            id: marker
            y: 20
            width: 26
            height: 26
            radius: 13
            color: Qt.rgba(row.tone.r, row.tone.g, row.tone.b, 0.18)
            Symbol { anchors.centerIn: parent; symbol: display.markerSymbol; color: row.tone; size: 11 }
        }
        Rectangle {
            anchors.horizontalCenter: parent.horizontalCenter
            anchors.top: marker.bottom
            anchors.bottom: parent.bottom
            width: 2
            color: Qt.rgba(Tokens.tint.r, Tokens.tint.g, Tokens.tint.b, row.isLast ? 0 : 0.12)
        }
    }

    Rectangle {
        id: card
        x: 42
        width: parent.width - 42
        height: Math.max(66, texts.implicitHeight) + 20
        radius: 16
        color: Qt.rgba(Tokens.tint.r, Tokens.tint.g, Tokens.tint.b, hover.hovered ? 0.06 : 0.035)
        Behavior on color {
            enabled: !Accessibility.reduceMotion
            ColorAnimation { duration: Tokens.fadeDuration }
        }
        HoverHandler { id: hover }
        TapHandler { onTapped: row.screen.open(row.titleID) }
        FocusRing {
            anchors.fill: parent
            radius: card.radius + 4
            shown: row.activeFocus
        }

        ArtworkView {
            id: art
            x: 12
            anchors.verticalCenter: parent.verticalCenter
            width: 44
            height: 66
            artwork: row.poster
        }

        Column {
            id: texts
            anchors.left: art.right
            anchors.leftMargin: 16
            anchors.right: trailing.left
            anchors.rightMargin: 16
            anchors.verticalCenter: parent.verticalCenter
            spacing: 4
            Row {
                spacing: 8
                width: parent.width
                Text {
                    textFormat: Text.PlainText
                    text: row.title
                    color: Tokens.primary
                    font: Tokens.textFont(Tokens.Headline)
                    elide: Text.ElideRight
                    width: Math.min(implicitWidth, parent.width - (badge.visible ? badge.width + 8 : 0))
                }
                QualityBadge { id: badge; visible: display.showsQuality; quality: row.quality }
            }
            Text {
                textFormat: Text.PlainText
                width: parent.width
                text: display.statusText
                color: display.statusIsGreen ? Tokens.green : Tokens.secondary
                font: Tokens.textFont(Tokens.Subheadline)
                elide: Text.ElideRight
            }
            // The bar: determinate, or a sweeping segment that stands still under Reduce Motion.
            Item {
                id: bar
                visible: display.bar !== 0
                width: parent.width
                height: 7
                Rectangle {
                    y: 2
                    width: parent.width
                    height: 5
                    radius: 2.5
                    color: Qt.rgba(Tokens.tint.r, Tokens.tint.g, Tokens.tint.b, 0.12)
                    clip: true
                    Rectangle {
                        visible: display.bar === 1
                        height: parent.height
                        radius: 2.5
                        color: Tokens.accent
                        width: display.fillWidth
                        Behavior on width {
                            enabled: !Accessibility.reduceMotion
                            NumberAnimation { duration: 900 }
                        }
                    }
                    Rectangle {
                        id: sweep
                        visible: display.bar === 2
                        height: parent.height
                        radius: 2.5
                        width: parent.width * 0.3
                        color: Qt.rgba(Tokens.accent.r, Tokens.accent.g, Tokens.accent.b, 0.75)
                        x: Accessibility.reduceMotion ? parent.width * 0.35 : 0
                        SequentialAnimation on x {
                            running: sweep.visible && !Accessibility.reduceMotion
                            loops: Animation.Infinite
                            NumberAnimation { from: 0; to: bar.width * 0.7; duration: 1100; easing.type: Easing.InOutQuad }
                            NumberAnimation { from: bar.width * 0.7; to: 0; duration: 1100; easing.type: Easing.InOutQuad }
                        }
                    }
                }
            }
        }

        Row {
            id: trailing
            anchors.right: parent.right
            anchors.rightMargin: 12
            anchors.verticalCenter: parent.verticalCenter
            spacing: 8
            StatusPill {
                visible: !display.showsWatch
                text: display.pillText
                systemImage: display.pillSymbol
                kind: display.pillKind
            }
            PelloraButton {
                visible: display.showsWatch
                text: qsTr("Watch")
                systemImage: "play.fill"
                enabled: display.watchEnabled
                Accessible.description: display.watchHint
                onClicked: row.screen.watch(row.itemId)
            }
            ToolButton {
                id: more
                visible: display.showsMenu
                focusPolicy: Qt.StrongFocus
                Accessible.name: qsTr("More actions")
                contentItem: Symbol { symbol: "ellipsis.circle"; color: Tokens.secondary; size: 18 }
                background: Item {
                    FocusRing { anchors.fill: parent; shown: more.visualFocus }
                }
                // Under the button, wherever the pointer is: the keyboard opens it too.
                onClicked: { menuModel.refreshPauseState(); menu.popup(more, 0, more.height) }
                DownloadRowMenuModel {
                    id: menuModel
                    screen: row.screen
                    infoHash: row.itemId
                    onRevealRequested: path => row.screen.reveal(path)
                }
                PelloraMenu {
                    id: menu
                    PelloraMenuItem {
                        id: pauseItem
                        readonly property string resumeTitle: qsTr("Resume")
                        readonly property string pauseTitle: qsTr("Pause")
                        text: menuModel.isPaused ? pauseItem.resumeTitle : pauseItem.pauseTitle
                        symbol: menuModel.isPaused ? "play.fill" : "pause.fill"
                        onTriggered: menuModel.pauseOrResume()
                    }
                    PelloraMenuItem { text: qsTr("Show in File Manager"); symbol: "folder"; onTriggered: menuModel.showInFileManager() }
                    PelloraMenuSeparator {}
                    PelloraMenuItem {
                        text: qsTr("Cancel Download")
                        symbol: "xmark.circle"
                        destructive: true
                        onTriggered: menuModel.cancelDownload()
                    }
                }
            }
        }
    }
}
