import QtQuick
import QtQuick.Window
import Pellora.Ui

// The player's chrome over a stand-in picture: icon buttons, the round glass button, the heads-up
// pill, the statistics panel, the scrubber mid-hover, the volume slider and the up-next card; then
// the pre-roll card while working and after a failure.
Window {
    id: window
    width: 1320
    height: 840
    minimumWidth: 720
    minimumHeight: 480
    visible: true
    title: "Player chrome"
    color: Tokens.mediaBackground

    property var captureStates: ["controls", "preroll", "failed"]
    property string captureState: "controls"

    property artworkValue still
    still.hue: 0.58
    still.symbol: "sailboat.fill"
    still.variant: 1

    Item {
        anchors.fill: parent
        visible: window.captureState === "controls"

        ArtworkView {
            anchors.fill: parent
            artwork: window.still
        }

        Row {
            x: 24
            y: 20
            spacing: 10
            PlayerGlassCircleButton { systemImage: "xmark"; label: "Close" }
        }

        PlayerHUDPill {
            anchors.horizontalCenter: parent.horizontalCenter
            y: 80
            text: "Volume 40%"
            systemImage: "speaker.wave.2.fill"
        }

        PlayerStatsPanel {
            x: 24
            y: 90
            lines: [
                { label: "Video", value: "1920×1080 h264 (vaapi)" },
                { label: "Bit rate", value: "6.2 Mb/s" },
                { label: "Audio", value: "aac 192 kb/s" },
                { label: "Frames", value: "23.976 fps, 2 dropped" },
            ]
        }

        PlayerUpNextCard {
            anchors.right: parent.right
            anchors.rightMargin: 24
            anchors.bottom: bar.top
            anchors.bottomMargin: 20
            title: "Lanterns"
            subtitle: "Season 1 · Episode 3"
            hasArtwork: true
            artwork: window.still
            secondsRemaining: 9
            fractionRemaining: 0.3
        }

        PelloraGlass {
            id: bar
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            anchors.margins: 20
            height: 104
            cornerRadius: 26

            PlayerScrubber {
                id: scrubber
                x: 20
                y: 14
                width: parent.width - 40
                position: 1834
                duration: 3120
                bufferedAhead: 240
                // The pointer holds the knob at 70 %, so the bubble and the knob show.
                Connections {
                    target: scrubber.model
                    function onTrackWidthChanged() {
                        if (scrubber.model.trackWidth > 1 && !scrubber.model.dragging)
                            scrubber.model.dragChanged(scrubber.model.trackWidth * 0.7)
                    }
                }
            }
            Row {
                x: 14
                y: 52
                spacing: 6
                PlayerIconButton { systemImage: "play.fill"; label: "Play"; help: "Play (Space)" }
                PlayerIconButton { systemImage: "speaker.wave.2.fill"; label: "Mute"; help: "Mute (M)" }
                PlayerSlider { anchors.verticalCenter: parent.verticalCenter; value: 0.4; label: "Volume" }
            }
            Row {
                anchors.horizontalCenter: parent.horizontalCenter
                y: 46
                spacing: 10
                PlayerIconButton { anchors.verticalCenter: parent.verticalCenter; systemImage: "chevron.left"; label: "Back"; enabled: false }
                PlayerIconButton { size: IconButtonSize.Prominent; systemImage: "play.fill"; label: "Play"; help: "Play (Space)" }
                PlayerIconButton { anchors.verticalCenter: parent.verticalCenter; systemImage: "chevron.right"; label: "Forward" }
            }
            Row {
                anchors.right: parent.right
                anchors.rightMargin: 14
                y: 52
                spacing: 6
                PlayerIconButton { systemImage: "captions.bubble"; label: "Subtitles"; help: "Subtitles (C)" }
                PlayerIconButton { systemImage: "info.circle"; label: "Statistics"; help: "Statistics (I)" }
            }
        }
    }

    PlayerPrerollView {
        anchors.fill: parent
        visible: window.captureState === "preroll" || window.captureState === "failed"
        title: "Harbor Lights"
        subtitle: "Season 2 · Episode 4 · The Breakwater"
        hasArtwork: true
        artwork: window.still
        phase: window.captureState === "failed"
               ? Chrome.prerollFailed("That one isn't working, and there are no other releases to try. Check your indexers in Settings, then try again.")
               : Chrome.prerollWorking("Buffering · 12 s ahead")
    }
}
