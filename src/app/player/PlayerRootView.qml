import QtQuick
import Pellora.Ui
import Pellora.App

// Qt 6.4's Loader cannot create components bound to their file (pragma ComponentBehavior: Bound),
// so this file goes without it: its inline components reach the file's ids through their context,
// which qmllint does not follow, and turn its unqualified check off.

// The whole content of the player window for one session, back to front: video, click layer,
// status overlay (heads-up message, buffering line, statistics), transport, pre-roll card, top bar
// and up-next card. What shows follows the session's state alone.
Rectangle {
    id: root
    required property PlayerSession session

    readonly property bool reduceMotion: Accessibility.reduceMotion
    readonly property bool transportShown: session.hasStartedPlaying && session.controlsVisible
    readonly property bool prerollShown: !session.hasStartedPlaying || session.failureMessage !== undefined

    anchors.fill: parent
    color: "black"

    Loader {
        anchors.fill: parent
        active: root.session.hasVideo
        // qmllint disable unqualified
        sourceComponent: PlayerVideoView {
            session: root.session
            Accessible.ignored: true
        }
        // qmllint enable unqualified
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
            property var messages: root.session.hud !== undefined ? [root.session.hud] : []
            anchors.fill: parent
            opacity: root.session.hud !== undefined ? 1 : 0
            Behavior on opacity {
                enabled: !root.reduceMotion
                NumberAnimation { duration: Tokens.fadeDuration; easing: Tokens.fade }
            }
            onOpacityChanged: if (opacity === 0) messages = []
            Connections {
                target: root.session
                function onHudChanged() {
                    if (root.session.hud !== undefined) hudLayer.messages = [root.session.hud]
                }
            }

            Repeater {
                // A new message is a new pill (it fades in again even with the same text).
                model: hudLayer.messages
                // qmllint disable unqualified
                delegate: PlayerHUDPill {
                    required property var modelData
                    anchors.horizontalCenter: parent.horizontalCenter
                    y: root.session.isFullScreen ? 36 : 44
                    text: modelData.text
                    systemImage: modelData.symbol !== undefined ? modelData.symbol : ""
                    NumberAnimation on opacity {
                        from: 0
                        to: 1
                        running: !root.reduceMotion
                        duration: Tokens.fadeDuration
                        easing: Tokens.fade
                    }
                }
                // qmllint enable unqualified
            }
        }

        PelloraGlass {
            id: buffering
            readonly property bool shown: root.session.bufferingLine !== undefined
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
                    tint: "white"
                    visible: buffering.visible
                }
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    text: buffering.line
                    color: "white"
                    font.family: Tokens.body.family
                    font.pixelSize: 14
                    font.weight: Font.Medium
                }
            }
        }

        PlayerStatsPanel {
            anchors.top: parent.top
            anchors.right: parent.right
            anchors.topMargin: 76
            anchors.rightMargin: 28
            lines: root.session.statsLines
            opacity: root.session.showStats ? 1 : 0
            visible: opacity > 0
            Behavior on opacity {
                enabled: !root.reduceMotion
                NumberAnimation { duration: Tokens.fadeDuration; easing: Tokens.fade }
            }
        }
    }

    // The transport fades out, then goes, so its popover starts closed the next time it shows.
    Item {
        id: transportLayer
        anchors.fill: parent
        opacity: root.transportShown ? 1 : 0
        Behavior on opacity {
            enabled: !root.reduceMotion
            NumberAnimation { duration: Tokens.smoothDuration; easing: Tokens.smooth }
        }
        Loader {
            anchors.fill: parent
            active: root.transportShown || transportLayer.opacity > 0
            // qmllint disable unqualified
            sourceComponent: PlayerTransport { session: root.session }
            // qmllint enable unqualified
        }
    }

    PlayerPrerollView {
        id: preroll
        objectName: "preroll"
        anchors.fill: parent
        opacity: root.prerollShown ? 1 : 0
        visible: opacity > 0
        title: root.session.title
        subtitle: root.session.subtitle
        artwork: root.session.artwork
        phase: root.session.failureMessage !== undefined
               ? Chrome.prerollFailed(root.session.failureMessage)
               : Chrome.prerollWorking(root.session.prerollLine)
        onRetry: root.session.retry()
        onClose: root.session.requestClose()
        Behavior on opacity {
            enabled: !root.reduceMotion
            NumberAnimation { duration: Tokens.smoothDuration; easing: Tokens.smooth }
        }
    }

    PlayerTopBar {
        session: root.session
    }

    PlayerUpNextCard {
        id: upNext
        readonly property bool shown: root.session.upNextVisible && root.session.nextEpisode !== undefined
        anchors.right: parent.right
        anchors.rightMargin: 28
        // In a very short window the card stays whole, over the top bar if it must.
        y: shown ? Math.max(8, root.height - height - (root.session.controlsVisible ? 164 : 36)) : root.height
        opacity: shown ? 1 : 0
        visible: opacity > 0
        episode: root.session.nextEpisode !== undefined ? root.session.nextEpisode : ({ title: "", subtitle: "" })
        secondsRemaining: root.session.upNextSeconds
        fractionRemaining: 1 - root.session.upNextSeconds / 30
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
