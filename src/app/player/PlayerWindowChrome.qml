pragma ComponentBehavior: Bound
import QtQuick
import Pellora.Ui
import Pellora.App

// The player window's own buttons (close, minimise, full screen) at its top leading corner, fading
// with the player controls, and the edges that resize the frameless window. Hidden in full screen.
Item {
    id: chrome
    // A PlayerWindowController (or, in the picture scene, anything with its properties and
    // operations).
    required property var controller

    anchors.fill: parent

    Row {
        id: buttons
        objectName: "windowButtons"
        // On the top bar's row: its leading padding, centred on its 40-point close button.
        x: 28
        y: 10 + 20 - height / 2
        spacing: 8
        visible: !chrome.controller.isFullScreen
        opacity: chrome.controller.buttonsVisible ? 1 : 0
        enabled: chrome.controller.buttonsVisible
        Behavior on opacity {
            enabled: chrome.controller.buttonsAnimated && !Accessibility.reduceMotion
            NumberAnimation { duration: 250 }
        }

        Repeater {
            model: [
                { name: "close", tint: Tokens.windowClose, label: qsTr("Close") },
                { name: "minimise", tint: Tokens.windowMinimise, label: qsTr("Minimise") },
                { name: "fullScreen", tint: Tokens.windowFullScreen, label: qsTr("Enter Full Screen") }
            ]
            delegate: Rectangle {
                required property var modelData
                width: 12
                height: 12
                radius: 6
                color: modelData.tint
                border.color: Qt.rgba(Tokens.shadow.r, Tokens.shadow.g, Tokens.shadow.b, 0.25)
                border.width: 0.5
                Accessible.role: Accessible.Button
                Accessible.name: modelData.label

                MouseArea {
                    anchors.fill: parent
                    anchors.margins: -4
                    onClicked: {
                        if (parent.modelData.name === "close") chrome.controller.closeWindow()
                        else if (parent.modelData.name === "minimise") chrome.controller.minimise()
                        else chrome.controller.toggleFullScreen()
                    }
                }
            }
        }
    }

    // Resize edges: a few pixels inside the border, corners first so they win.
    Repeater {
        model: chrome.controller.isFullScreen ? [] : [
            { edges: Qt.LeftEdge | Qt.TopEdge, x: 0, y: 0, w: 10, h: 10, cursor: Qt.SizeFDiagCursor },
            { edges: Qt.RightEdge | Qt.TopEdge, x: 1, y: 0, w: 10, h: 10, cursor: Qt.SizeBDiagCursor },
            { edges: Qt.LeftEdge | Qt.BottomEdge, x: 0, y: 1, w: 10, h: 10, cursor: Qt.SizeBDiagCursor },
            { edges: Qt.RightEdge | Qt.BottomEdge, x: 1, y: 1, w: 10, h: 10, cursor: Qt.SizeFDiagCursor },
            { edges: Qt.LeftEdge, x: 0, y: -1, w: 5, h: 0, cursor: Qt.SizeHorCursor },
            { edges: Qt.RightEdge, x: 1, y: -1, w: 5, h: 0, cursor: Qt.SizeHorCursor },
            { edges: Qt.TopEdge, x: -1, y: 0, w: 0, h: 5, cursor: Qt.SizeVerCursor },
            { edges: Qt.BottomEdge, x: -1, y: 1, w: 0, h: 5, cursor: Qt.SizeVerCursor }
        ]
        delegate: MouseArea {
            required property var modelData
            // x, y: 0 the leading or top side, 1 the trailing or bottom side, -1 along the edge.
            width: modelData.w > 0 ? modelData.w : chrome.width - 20
            height: modelData.h > 0 ? modelData.h : chrome.height - 20
            x: modelData.x === 1 ? chrome.width - width : (modelData.x === 0 ? 0 : 10)
            y: modelData.y === 1 ? chrome.height - height : (modelData.y === 0 ? 0 : 10)
            cursorShape: modelData.cursor
            onPressed: chrome.controller.startResize(modelData.edges)
        }
    }
}
