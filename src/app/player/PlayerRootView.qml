import QtQuick
import Pellora.Ui
import Pellora.App

// The whole content of the player window for one session: video, click layer, status overlay,
// transport, pre-roll card, top bar and up-next card, back to front.
Rectangle {
    id: root
    required property PlayerSession session

    anchors.fill: parent
    color: "black"

    Loader {
        anchors.fill: parent
        active: root.session.hasVideo
        sourceComponent: PlayerVideoView {
            session: root.session
            Accessible.ignored: true
        }
    }

    PlayerInputLayer {
        anchors.fill: parent
        Accessible.ignored: true
        onClicked: {
            root.session.togglePause()
        }
        onDoubleClicked: root.session.toggleFullScreen()
    }
}
