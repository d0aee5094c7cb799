import QtQuick
import Pellora.Ui
import Pellora.App

// The strip along the top of the player: the title and subtitle once playback has started, and the
// close button, over a dark gradient. Before playback starts only the close button shows, always
// usable; afterwards the bar fades with the controls.
Item {
    id: bar
    required property PlayerSession session

    readonly property PlayerDisplayModel display: session.display
    // The lowest point of the bar's row (the close button, the title and the window's buttons).
    readonly property real occupiedBottom: row.y + row.height
    // The part of the row between the title's text (when shown) and the close button, 8 points
    // clear of each.
    readonly property real freeLeft: titles.visible
        ? row.x + titles.x + 8
          + Math.min(titles.width, Math.max(titleText.implicitWidth, subtitleText.visible ? subtitleText.implicitWidth : 0))
        : 0
    readonly property real freeRight: display.topBarShown ? row.x + close.x - 8 : width

    anchors.fill: parent
    opacity: display.topBarShown ? 1 : 0
    enabled: display.topBarShown
    Accessible.ignored: display.topBarIgnored
    Behavior on opacity {
        enabled: !Accessibility.reduceMotion
        NumberAnimation { duration: Tokens.smoothDuration; easing: Tokens.smooth }
    }

    Rectangle {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        height: 150
        opacity: bar.display.topBarGradientShown ? 1 : 0
        gradient: Gradient {
            GradientStop { position: 0; color: Qt.rgba(Tokens.shadow.r, Tokens.shadow.g, Tokens.shadow.b, 0.6) }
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
            objectName: "playerTitle"
            visible: bar.display.topBarTitleShown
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
                id: titleText
                textFormat: Text.PlainText
                width: parent.width
                text: bar.session.title
                color: Tokens.onMedia
                font.family: Tokens.body.family
                font.pixelSize: 20
                font.weight: Font.Bold
                elide: Text.ElideRight
                maximumLineCount: 1
                style: Text.Raised
                styleColor: Qt.rgba(Tokens.shadow.r, Tokens.shadow.g, Tokens.shadow.b, 0.5)
            }
            Text {
                id: subtitleText
                textFormat: Text.PlainText
                width: parent.width
                visible: bar.session.subtitle !== ""
                text: bar.session.subtitle
                color: Qt.rgba(Tokens.onMedia.r, Tokens.onMedia.g, Tokens.onMedia.b, 0.75)
                font.family: Tokens.body.family
                font.pixelSize: 14
                font.weight: Font.Medium
                elide: Text.ElideRight
                maximumLineCount: 1
            }
        }

        PlayerGlassCircleButton {
            id: close
            objectName: "closePlayerButton"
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
