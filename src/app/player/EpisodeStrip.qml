pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Fusion
import Pellora.Ui
import Pellora.App

// The request's episodes in the episodes popover: each row's still, title and subtitle, and either
// the marker of the episode playing or how much of it is ready. Choosing a row closes the popover
// and, unless it is the episode playing, asks for that episode. Like the player's menus it is drawn
// in the window's look, not as chrome over the video.
ListView {
    id: strip
    required property PlayerSession session
    signal dismiss()
    readonly property string nowPlayingText: qsTr("Now playing")

    implicitWidth: 340
    // Rows are all one height, so the list's height is known without laying it out.
    readonly property real rowHeight: 70
    implicitHeight: Math.min(360, count * rowHeight + Math.max(0, count - 1) * spacing + topMargin + bottomMargin)
    topMargin: 8
    bottomMargin: 8
    leftMargin: 8
    rightMargin: 8
    spacing: 2
    clip: true
    boundsBehavior: Flickable.StopAtBounds
    model: session.episodes
    ScrollBar.vertical: ScrollBar { policy: ScrollBar.AsNeeded }

    delegate: AbstractButton {
        id: row
        required property playerEpisode modelData
        required property int index

        width: strip.width - strip.leftMargin - strip.rightMargin
        height: strip.rowHeight
        hoverEnabled: true
        Accessible.role: Accessible.Button
        Accessible.name: modelData.subtitle + ", " + modelData.title
        Accessible.description: modelData.current ? strip.nowPlayingText : modelData.bufferedText
        onClicked: {
            strip.dismiss()
            strip.session.chooseEpisode(index)
        }

        background: Rectangle {
            radius: 8
            color: Qt.rgba(Tokens.tint.r, Tokens.tint.g, Tokens.tint.b, row.pressed ? 0.14 : (row.hovered ? 0.08 : 0))
        }

        contentItem: Item {
            Rectangle {
                id: thumbnail
                x: 8
                anchors.verticalCenter: parent.verticalCenter
                width: 96
                height: 54
                radius: 6
                clip: true
                color: Qt.rgba(Tokens.tint.r, Tokens.tint.g, Tokens.tint.b, 0.1)
                ArtworkView {
                    anchors.fill: parent
                    visible: row.modelData.hasArtwork
                    artwork: row.modelData.artwork
                }
            }
            Column {
                anchors.left: thumbnail.right
                anchors.leftMargin: 12
                anchors.right: marker.left
                anchors.rightMargin: 8
                anchors.verticalCenter: parent.verticalCenter
                spacing: 2
                Text {
                    textFormat: Text.PlainText
                    width: parent.width
                    text: row.modelData.title
                    color: Tokens.primary
                    font.family: Tokens.body.family
                    font.pixelSize: 13
                    font.weight: Font.DemiBold
                    elide: Text.ElideRight
                    maximumLineCount: 1
                }
                Text {
                    textFormat: Text.PlainText
                    width: parent.width
                    text: row.modelData.subtitle
                    color: Tokens.secondary
                    font.family: Tokens.body.family
                    font.pixelSize: 12
                    elide: Text.ElideRight
                }
            }
            Item {
                id: marker
                anchors.right: parent.right
                anchors.rightMargin: 8
                anchors.verticalCenter: parent.verticalCenter
                width: 18
                height: 18
                Symbol {
                    anchors.centerIn: parent
                    visible: row.modelData.current
                    symbol: "play.fill"
                    size: 11
                    color: Tokens.secondary
                }
                ProgressRing {
                    anchors.fill: parent
                    visible: !row.modelData.current && row.modelData.hasBufferedFraction
                    fraction: visible ? row.modelData.bufferedFraction : 0
                    lineWidth: 2.5
                    tint: Tokens.accent
                }
            }
        }
    }
}
