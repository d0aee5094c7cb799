pragma ComponentBehavior: Bound
import QtQuick
import Pellora.Ui
import Pellora.App

// The player window's own buttons (close, minimise, full screen) at its top leading corner, fading
// with the player controls, and the edges that resize the frameless window. Hidden in full screen.
Item {
    id: chrome
    // The window controller's, or in the picture scene one that nothing answers.
    required property PlayerWindowButtons controller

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

        WindowButton { action: "close"; tint: Tokens.windowClose; label: qsTr("Close") }
        WindowButton { action: "minimise"; tint: Tokens.windowMinimise; label: qsTr("Minimise") }
        WindowButton { action: "fullScreen"; tint: Tokens.windowFullScreen; label: qsTr("Enter Full Screen") }
    }

    // Resize edges: a few pixels inside the border, corners first so they win (a corner names its
    // two edges). `across` and `down` place an edge: 0 the leading or top side, 1 the trailing or
    // bottom side, -1 along the side.
    Item {
        anchors.fill: parent
        visible: !chrome.controller.isFullScreen
        ResizeEdge { edge: Qt.LeftEdge; crossEdge: Qt.TopEdge; across: 0; down: 0; edgeWidth: 10; edgeHeight: 10; cursorShape: Qt.SizeFDiagCursor }
        ResizeEdge { edge: Qt.RightEdge; crossEdge: Qt.TopEdge; across: 1; down: 0; edgeWidth: 10; edgeHeight: 10; cursorShape: Qt.SizeBDiagCursor }
        ResizeEdge { edge: Qt.LeftEdge; crossEdge: Qt.BottomEdge; across: 0; down: 1; edgeWidth: 10; edgeHeight: 10; cursorShape: Qt.SizeBDiagCursor }
        ResizeEdge { edge: Qt.RightEdge; crossEdge: Qt.BottomEdge; across: 1; down: 1; edgeWidth: 10; edgeHeight: 10; cursorShape: Qt.SizeFDiagCursor }
        ResizeEdge { edge: Qt.LeftEdge; across: 0; down: -1; edgeWidth: 5; edgeHeight: 0; cursorShape: Qt.SizeHorCursor }
        ResizeEdge { edge: Qt.RightEdge; across: 1; down: -1; edgeWidth: 5; edgeHeight: 0; cursorShape: Qt.SizeHorCursor }
        ResizeEdge { edge: Qt.TopEdge; across: -1; down: 0; edgeWidth: 0; edgeHeight: 5; cursorShape: Qt.SizeVerCursor }
        ResizeEdge { edge: Qt.BottomEdge; across: -1; down: 1; edgeWidth: 0; edgeHeight: 5; cursorShape: Qt.SizeVerCursor }
    }

    // One of the window's round buttons.
    component WindowButton: Rectangle {
        id: button
        required property string action
        required property color tint
        required property string label
        width: 12
        height: 12
        radius: 6
        color: button.tint
        border.color: Qt.rgba(Tokens.shadow.r, Tokens.shadow.g, Tokens.shadow.b, 0.25)
        border.width: 0.5
        Accessible.role: Accessible.Button
        Accessible.name: button.label

        MouseArea {
            anchors.fill: parent
            anchors.margins: -4
            onClicked: {
                if (button.action === "close") chrome.controller.closeWindow()
                else if (button.action === "minimise") chrome.controller.minimise()
                else chrome.controller.toggleFullScreen()
            }
        }
    }

    // One resize edge or corner (0 for a size: the window's side less the corners).
    component ResizeEdge: MouseArea {
        id: resizer
        required property int edge
        // The other edge of a corner; 0 for a side.
        property int crossEdge: 0
        required property int across
        required property int down
        required property real edgeWidth
        required property real edgeHeight
        width: resizer.edgeWidth > 0 ? resizer.edgeWidth : chrome.width - 20
        height: resizer.edgeHeight > 0 ? resizer.edgeHeight : chrome.height - 20
        x: resizer.across === 1 ? chrome.width - width : (resizer.across === 0 ? 0 : 10)
        y: resizer.down === 1 ? chrome.height - height : (resizer.down === 0 ? 0 : 10)
        onPressed: chrome.controller.startResize(resizer.edge, resizer.crossEdge)
    }
}
