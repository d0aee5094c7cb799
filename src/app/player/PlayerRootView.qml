import QtQuick
import Pellora.Ui
import Pellora.App

// Not a bound file: on Qt 6.4 a Loader here cannot create a bound inline component when the view is
// made from C++ ("Cannot instantiate bound component outside its creation context"), so the few
// inline components that read the root are marked for qmllint instead.

// The whole content of the player window for one session, back to front: video, click layer,
// status overlay (heads-up message, buffering line, statistics), transport, pre-roll card, top bar
// and up-next card. What shows follows the session's state alone.
Rectangle {
    id: root
    required property PlayerSession session

    readonly property bool reduceMotion: Accessibility.reduceMotion
    readonly property PlayerDisplayModel display: session.display
    readonly property bool transportShown: display.transportShown
    readonly property bool prerollShown: display.prerollShown
    // The band that floating cards may use: below the top bar and above the transport, with 8
    // points to spare on each side.
    readonly property real topLimit: display.topBarShown ? topBar.occupiedBottom + 8 : 8
    readonly property real bottomLimit: display.transportShown && (transportLoader.item as PlayerTransport)
                                        ? (transportLoader.item as PlayerTransport).panelTop - 8 : root.height

    anchors.fill: parent
    color: Tokens.mediaBackground

    Loader {
        anchors.fill: parent
        active: root.session.hasVideo
        sourceComponent: PlayerVideoView {
            session: root.session // qmllint disable unqualified
            Accessible.ignored: true
        }
    }

    PlayerInputLayer {
        anchors.fill: parent
        Accessible.ignored: true
        onClicked: root.session.togglePause()
        onDoubleClicked: root.session.toggleFullScreen()
    }

    // Status overlay: never takes the pointer, so clicks reach the layer below.
    Item {
        anchors.fill: parent
        enabled: false

        Item {
            id: hudLayer
            // The message shown, kept while the pill fades out after the session has dropped it.
            property playerHud message
            // A new message fades in anew, even with the same text.
            function show(): void {
                hudLayer.message = root.session.hud
                if (!root.reduceMotion) pillFade.restart()
            }
            anchors.fill: parent
            opacity: root.session.hasHud ? 1 : 0
            Behavior on opacity {
                enabled: !root.reduceMotion
                NumberAnimation { duration: Tokens.fadeDuration; easing: Tokens.fade }
            }
            Component.onCompleted: if (root.session.hasHud) show()
            Connections {
                target: root.session
                function onHudChanged() {
                    if (root.session.hasHud) hudLayer.show()
                }
            }

            PlayerHUDPill {
                id: pill
                objectName: "hud"
                visible: hudLayer.opacity > 0
                anchors.horizontalCenter: parent.horizontalCenter
                // Beside the title where it fits, else below the top bar.
                y: PlayerLayout.hudTop(root.session.isFullScreen ? 36 : 44, root.width, width, topBar.freeLeft,
                                       topBar.freeRight, root.topLimit)
                text: hudLayer.message.text
                systemImage: hudLayer.message.symbol
                NumberAnimation {
                    id: pillFade
                    target: pill
                    property: "opacity"
                    from: 0
                    to: 1
                    duration: Tokens.fadeDuration
                    easing: Tokens.fade
                }
            }
        }

        PelloraGlass {
            id: buffering

            dark: true
            readonly property bool shown: root.session.hasBufferingLine
            // The line shown, kept while the pill fades out.
            property string line: ""
            anchors.centerIn: parent
            width: bufferingRow.implicitWidth + 36
            height: 44
            shape: PelloraGlass.Capsule
            opacity: shown ? 1 : 0
            visible: opacity > 0
            Accessible.role: Accessible.StaticText
            Accessible.name: line
            Binding on line {
                when: buffering.shown
                value: root.session.bufferingLine
                restoreMode: Binding.RestoreNone
            }
            Behavior on opacity {
                enabled: !root.reduceMotion
                NumberAnimation { duration: Tokens.fadeDuration; easing: Tokens.fade }
            }

            Row {
                id: bufferingRow
                anchors.centerIn: parent
                spacing: 12
                ProgressRing {
                    anchors.verticalCenter: parent.verticalCenter
                    width: 20
                    height: 20
                    lineWidth: 2.5
                    tint: Tokens.onMedia
                    trackColor: Tokens.onMedia
                    visible: buffering.visible
                }
                NumericText {
                    anchors.verticalCenter: parent.verticalCenter
                    text: buffering.line
                    color: Tokens.onMedia
                    font: Tokens.systemFont(14, Font.Medium, true)
                }
            }
        }

        PlayerStatsPanel {
            objectName: "statsPanel"
            // The rows that clear the transport and the up-next card; with none, it waits for them to go.
            rowLimit: PlayerLayout.statisticsRows(76, verticalPadding, rowHeight, rowSpacing, shownLines.length,
                                                  Math.min(root.bottomLimit, upNext.shown ? upNext.placedY - 8 : root.height))
            readonly property bool fits: rowLimit > 0
            anchors.top: parent.top
            anchors.right: parent.right
            anchors.topMargin: 76
            anchors.rightMargin: 28
            lines: root.session.statsLines
            opacity: root.session.showStats && fits ? 1 : 0
            visible: opacity > 0
            Behavior on opacity {
                enabled: !root.reduceMotion
                NumberAnimation { duration: Tokens.fadeDuration; easing: Tokens.fade }
            }
        }
    }

    // The transport is made once for the session, a piece at a time while the card shows, and
    // kept: made again at each show, it held the main thread for a fifth of a second.
    Item {
        id: transportLayer
        anchors.fill: parent
        opacity: root.display.transportShown ? 1 : 0
        visible: root.display.transportShown || opacity > 0
        Behavior on opacity {
            enabled: !root.reduceMotion
            NumberAnimation { duration: Tokens.smoothDuration; easing: Tokens.smooth }
        }
        Loader {
            id: transportLoader
            objectName: "transportLoader"
            anchors.fill: parent
            asynchronous: true
            sourceComponent: PlayerTransport { session: root.session } // qmllint disable unqualified
        }
    }

    PlayerPrerollView {
        id: preroll
        objectName: "preroll"
        anchors.fill: parent
        opacity: root.display.prerollShown ? 1 : 0
        visible: opacity > 0
        // Gone at once when the picture comes: the fade is the texts' alone, over the picture.
        backdropShown: root.display.prerollShown
        title: root.session.title
        subtitle: root.session.subtitle
        hasArtwork: root.session.hasArtwork
        artwork: root.session.artwork
        phase: root.display.prerollFailed
               ? Chrome.prerollFailed(root.session.failureMessage)
               : Chrome.prerollWorking(root.session.prerollLine)
        canRetry: root.session.canRetry
        onRetry: root.session.retry()
        onClose: root.session.requestClose()
        // The short fade: the first decoded frame is what the viewer waits for, so the card gives
        // way to it at once, its texts fading over the picture.
        Behavior on opacity {
            enabled: !root.reduceMotion
            NumberAnimation { duration: Tokens.fadeDuration; easing: Tokens.fade }
        }
    }

    PlayerTopBar {
        id: topBar
        session: root.session
    }

    PlayerUpNextCard {
        id: upNext
        objectName: "upNextCard"
        readonly property bool shown: root.display.upNextShown
        // Between the top bar and the transport; compact where the whole card has no room there.
        readonly property real placedY: PlayerLayout.upNextY(root.height, root.display.transportShown, root.topLimit,
                                                             root.bottomLimit, fullHeight, compactHeight)
        compact: PlayerLayout.upNextCompact(root.height, root.display.transportShown, root.topLimit,
                                            root.bottomLimit, fullHeight, compactHeight)
        anchors.right: parent.right
        anchors.rightMargin: 28
        y: shown ? placedY : root.height
        opacity: shown ? 1 : 0
        visible: opacity > 0
        title: root.session.nextEpisode.title
        subtitle: root.session.nextEpisode.subtitle
        hasArtwork: root.session.nextEpisode.hasArtwork
        artwork: root.session.nextEpisode.artwork
        secondsRemaining: root.session.upNextSeconds
        fractionRemaining: root.display.upNextFraction
        onPlayNow: root.session.playNextNow()
        onCancel: root.session.cancelUpNext()
        Behavior on y {
            enabled: !root.reduceMotion
            NumberAnimation { duration: Tokens.smoothDuration; easing: Tokens.smooth }
        }
        Behavior on opacity {
            enabled: !root.reduceMotion
            NumberAnimation { duration: Tokens.smoothDuration; easing: Tokens.smooth }
        }
    }
}
