import QtQuick
import QtQuick.Layouts
import Pellora.Ui

// The player's seek bar: elapsed time, a track with the buffered, played and knob layers, the
// remaining time, and a glass time bubble while the pointer hovers or drags. Pressing and dragging
// moves only what is shown; the release says scrubbing(false) and then asks for one seek. It never
// changes its inputs: the owner seeks and passes the new position back. The rules live in
// PlayerScrubberModel.
Item {
    id: root

    property real position: 0
    // Seconds, or undefined while unknown.
    property var duration: undefined
    property var bufferedAhead: undefined
    property bool isEnabled: true
    property bool reduceMotion: Accessibility.reduceMotion

    // True when a drag begins, false when it ends (before the seek).
    signal scrubbing(bool scrubbing)
    signal seek(real seconds)

    readonly property alias model: rules

    implicitWidth: 400
    implicitHeight: 28

    Accessible.role: Accessible.Slider
    Accessible.name: qsTr("Playback position")
    Accessible.description: rules.accessibleValue
    Accessible.onIncreaseAction: rules.increment()
    Accessible.onDecreaseAction: rules.decrement()

    PlayerScrubberModel {
        id: rules
        position: root.position
        duration: root.duration
        bufferedAhead: root.bufferedAhead
        isEnabled: root.isEnabled
        trackWidth: track.width
        onScrubbing: (active) => root.scrubbing(active)
        onSeekRequested: (seconds) => root.seek(seconds)
    }

    RowLayout {
        anchors.fill: parent
        spacing: 12

        NumericText {
            objectName: "elapsedLabel"
            Layout.minimumWidth: 44
            Layout.alignment: Qt.AlignVCenter
            horizontalAlignment: Text.AlignRight
            text: rules.elapsedText
            color: Qt.rgba(Tokens.onMedia.r, Tokens.onMedia.g, Tokens.onMedia.b, 0.78)
            font: Tokens.systemFont(12, Font.Medium, true)
        }

        Item {
            id: track
            objectName: "scrubberTrack"
            Layout.fillWidth: true
            Layout.preferredHeight: 28
            Layout.alignment: Qt.AlignVCenter

            property real barHeight: rules.barHeight
            Behavior on barHeight {
                enabled: !root.reduceMotion
                NumberAnimation { duration: Tokens.fadeDuration; easing: Tokens.fade }
            }

            Rectangle {
                anchors.verticalCenter: parent.verticalCenter
                width: parent.width
                height: track.barHeight
                radius: height / 2
                color: Qt.rgba(Tokens.onMedia.r, Tokens.onMedia.g, Tokens.onMedia.b, 0.22)
            }
            Rectangle {
                anchors.verticalCenter: parent.verticalCenter
                width: Math.max(0, rules.bufferedFraction * rules.trackWidth)
                height: track.barHeight
                radius: height / 2
                color: Qt.rgba(Tokens.onMedia.r, Tokens.onMedia.g, Tokens.onMedia.b, 0.38)
            }
            Rectangle {
                anchors.verticalCenter: parent.verticalCenter
                width: Math.max(0, rules.shownFraction * rules.trackWidth)
                height: track.barHeight
                radius: height / 2
                color: Tokens.onMedia
            }
            ShadowImage {
                anchors.fill: knob
                visible: knob.opacity > 0
                opacity: knob.opacity
                blur: 3
                cornerRadius: knob.radius
                verticalOffset: 1
                color: Qt.rgba(Tokens.shadow.r, Tokens.shadow.g, Tokens.shadow.b, 0.35)
            }
            Rectangle {
                id: knob
                anchors.verticalCenter: parent.verticalCenter
                x: rules.shownFraction * rules.trackWidth - 7
                width: 14
                height: 14
                radius: 7
                color: Tokens.onMedia
                opacity: rules.active ? 1 : 0
                Behavior on opacity {
                    enabled: !root.reduceMotion
                    NumberAnimation { duration: Tokens.fadeDuration; easing: Tokens.fade }
                }
            }

            MouseArea {
                id: pointer
                anchors.fill: parent
                hoverEnabled: true
                preventStealing: true
                onPressed: (mouse) => rules.dragChanged(mouse.x)
                onPositionChanged: (mouse) => {
                    rules.hoverMoved(mouse.x)
                    if (pressed) rules.dragChanged(mouse.x)
                }
                onReleased: (mouse) => rules.dragEnded(mouse.x)
                onCanceled: rules.dragCancelled()
                onExited: rules.hoverExited()
            }

            // The time under the pointer, 16 points above the track band.
            PelloraGlass {
                id: bubble
                dark: true
                shape: PelloraGlass.Capsule
                visible: opacity > 0
                opacity: rules.bubbleVisible ? 1 : 0
                width: bubbleText.implicitWidth + 20
                height: 26
                x: rules.bubbleCenterX - width / 2
                y: -16 - height / 2
                Behavior on opacity {
                    enabled: !root.reduceMotion
                    NumberAnimation { duration: Tokens.fadeDuration; easing: Tokens.fade }
                }
                Accessible.ignored: true
                NumericText {
                    id: bubbleText
                    anchors.centerIn: parent
                    text: rules.bubbleText
                    color: Tokens.onMedia
                    font: Tokens.systemFont(12, Font.DemiBold, true)
                }
            }
        }

        NumericText {
            objectName: "remainingLabel"
            Layout.minimumWidth: 52
            Layout.alignment: Qt.AlignVCenter
            horizontalAlignment: Text.AlignLeft
            text: rules.remainingText
            color: Qt.rgba(Tokens.onMedia.r, Tokens.onMedia.g, Tokens.onMedia.b, 0.78)
            font: Tokens.systemFont(12, Font.Medium, true)
        }
    }
}
