import QtQuick
import Pellora.Ui
import Pellora.App

// The strip along the top of the player: the title and subtitle once playback has started, and the
// close button, over a dark gradient. Before playback starts only the close button shows, always
// usable; afterwards the bar fades with the controls.
Item {
    id: bar
    required property PlayerSession session

    readonly property bool started: session.hasStartedPlaying
    readonly property bool shown: session.controlsVisible || !started

    anchors.fill: parent
    opacity: shown ? 1 : 0
    enabled: shown
    Accessible.ignored: session.hasStartedPlaying && !session.controlsVisible
    Behavior on opacity {
        enabled: !Accessibility.reduceMotion
        NumberAnimation { duration: Tokens.smoothDuration; easing: Tokens.smooth }
    }

    Rectangle {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        height: 150
        opacity: bar.started ? 1 : 0
        gradient: Gradient {
            GradientStop { position: 0; color: Qt.rgba(0, 0, 0, 0.6) }
            GradientStop { position: 1; color: "transparent" }
        }
    }

    Item {
        id: row
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.leftMargin: 28
        anchors.rightMargin: 20
        anchors.topMargin: bar.session.isFullScreen ? 28 : 10
        height: Math.max(close.height, titles.height)

        Column {
            id: titles
            visible: bar.started && bar.session.failureMessage === undefined
            anchors.left: parent.left
            anchors.right: close.left
            anchors.leftMargin: bar.session.isFullScreen ? 0 : 76
            anchors.rightMargin: 16
            anchors.verticalCenter: parent.verticalCenter
            spacing: 2
            Accessible.role: Accessible.Heading
            Accessible.name: bar.session.subtitle === "" ? bar.session.title
                                                          : bar.session.title + ", " + bar.session.subtitle

            Text {
                width: parent.width
                text: bar.session.title
                color: "white"
                font.family: Tokens.body.family
                font.pixelSize: 20
                font.weight: Font.Bold
                elide: Text.ElideRight
                maximumLineCount: 1
                style: Text.Raised
                styleColor: Qt.rgba(0, 0, 0, 0.5)
            }
            Text {
                width: parent.width
                visible: bar.session.subtitle !== ""
                text: bar.session.subtitle
                color: Qt.rgba(1, 1, 1, 0.75)
                font.family: Tokens.body.family
                font.pixelSize: 14
                font.weight: Font.Medium
                elide: Text.ElideRight
                maximumLineCount: 1
            }
        }

        PlayerGlassCircleButton {
            id: close
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            systemImage: "xmark"
            label: qsTr("Close player")
            onClicked: bar.session.requestClose()
            HoverHandler {
                onHoveredChanged: bar.session.setHoveringControls(hovered)
            }
        }
    }
}
