import QtQuick
import QtQuick.Templates as T
import Pellora.Ui

// A 40-point round button on the interactive glass surface with a white symbol; `label` is both
// its accessible name and its tooltip. Tab focus shows a ring; Space or Return presses it.
T.AbstractButton {
    id: button

    property string systemImage: ""
    property string label: ""

    implicitWidth: 40
    implicitHeight: 40
    focusPolicy: Qt.TabFocus
    hoverEnabled: true
    containmentMask: CapsuleMask { item: button }

    Accessible.role: Accessible.Button
    Accessible.name: label
    Keys.onReturnPressed: clicked()
    Keys.onEnterPressed: clicked()

    background: PelloraGlass {
        shape: PelloraGlass.Circle
        dark: true
        interactive: true
        FocusRing {
            objectName: "focusRing"
            anchors.fill: parent
            shown: button.visualFocus
        }
    }

    contentItem: Item {
        Symbol {
            anchors.centerIn: parent
            symbol: button.systemImage
            size: 15
            color: Tokens.onMedia
        }
    }

    PelloraToolTip {
        shown: button.hovered && !button.pressed
        text: button.label
    }
}
