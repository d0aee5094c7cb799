import QtQuick
import QtQuick.Layouts
import Pellora.Ui

// The glass card near the end of an episode: the next episode's still, "Up next", its title and
// subtitle, a countdown ring with the seconds left (only when `secondsRemaining` is given; without
// `fractionRemaining` the ring spins), and "Play Now" and "Cancel". 400 points wide. It keeps no
// timer: the caller counts and decides.
PelloraGlass {
    id: card

    // {title, subtitle, artwork} of a PlayerEpisode.
    property var episode: ({ title: "", subtitle: "" })
    // Whole seconds, or undefined for no countdown.
    property var secondsRemaining: undefined
    // What the ring draws, or undefined for a spinning ring.
    property var fractionRemaining: undefined

    signal playNow()
    signal cancel()

    readonly property bool counting: secondsRemaining !== undefined && secondsRemaining !== null
    readonly property var artwork: episode && episode.artwork !== undefined ? episode.artwork : undefined

    shape: PelloraGlass.RoundedRectangle
    cornerRadius: 26
    width: 400
    implicitWidth: 400
    implicitHeight: column.implicitHeight + 32
    height: implicitHeight

    Accessible.role: Accessible.Grouping
    Accessible.name: Chrome.upNextAccessibilityLabel(episode ? episode.title : "", episode ? episode.subtitle : "")
    Accessible.description: Chrome.upNextAccessibilityValue(secondsRemaining)

    ColumnLayout {
        id: column
        x: 16
        y: 16
        width: card.width - 32
        spacing: 14

        RowLayout {
            Layout.fillWidth: true
            spacing: 14

            Item {
                Layout.preferredWidth: 128
                Layout.preferredHeight: 72
                Accessible.ignored: true
                Rectangle {
                    anchors.fill: parent
                    radius: 10
                    visible: card.artwork === undefined || card.artwork === null
                    color: Qt.rgba(1, 1, 1, 0.10)
                }
                ArtworkView {
                    anchors.fill: parent
                    visible: card.artwork !== undefined && card.artwork !== null
                    radius: 10
                    artwork: visible ? card.artwork : null
                    targetSize: Qt.size(128, 72)
                }
                Rectangle {
                    anchors.fill: parent
                    radius: 10
                    color: "transparent"
                    border.width: 0.5
                    border.color: Qt.rgba(1, 1, 1, 0.15)
                }
            }

            ColumnLayout {
                Layout.fillWidth: true
                Layout.alignment: Qt.AlignVCenter
                spacing: 3
                Text {
                    text: qsTr("Up next").toUpperCase()
                    color: Qt.rgba(1, 1, 1, 0.62)
                    font: Tokens.systemFont(12, Font.DemiBold)
                    Component.onCompleted: font.letterSpacing = 0.6
                    Accessible.ignored: true
                }
                Text {
                    Layout.fillWidth: true
                    text: card.episode ? card.episode.title : ""
                    color: "white"
                    font: Tokens.systemFont(16, Font.DemiBold)
                    wrapMode: Text.WordWrap
                    maximumLineCount: 2
                    elide: Text.ElideRight
                    Accessible.ignored: true
                }
                Text {
                    Layout.fillWidth: true
                    text: card.episode ? card.episode.subtitle : ""
                    color: Qt.rgba(1, 1, 1, 0.70)
                    font: Tokens.systemFont(13)
                    maximumLineCount: 1
                    elide: Text.ElideRight
                    Accessible.ignored: true
                }
            }

            Item {
                visible: card.counting
                Layout.preferredWidth: 38
                Layout.preferredHeight: 38
                Accessible.ignored: true
                ProgressRing {
                    anchors.fill: parent
                    fraction: card.fractionRemaining
                    lineWidth: 3
                    tint: "white"
                    Accessible.ignored: true
                }
                Text {
                    id: count
                    anchors.centerIn: parent
                    text: card.counting ? String(Math.round(card.secondsRemaining)) : ""
                    color: "white"
                    font: Tokens.systemFont(14, Font.DemiBold, true)
                    transform: Translate { id: roll }
                    // A new count rolls down into place, as a countdown's digits do.
                    onTextChanged: if (!Accessibility.reduceMotion && card.visible) rolling.restart()
                    ParallelAnimation {
                        id: rolling
                        NumberAnimation { target: roll; property: "y"; from: -6; to: 0; duration: Tokens.fadeDuration; easing: Tokens.fade }
                        NumberAnimation { target: count; property: "opacity"; from: 0.3; to: 1; duration: Tokens.fadeDuration; easing: Tokens.fade }
                    }
                }
            }
        }

        Row {
            spacing: 10
            PelloraButton {
                objectName: "playNowButton"
                buttonStyle: ButtonStyle.Play
                text: qsTr("Play Now")
                systemImage: "play.fill"
                onClicked: card.playNow()
            }
            PelloraButton {
                objectName: "cancelButton"
                buttonStyle: ButtonStyle.Secondary
                text: qsTr("Cancel")
                onClicked: card.cancel()
            }
        }
    }
}
