import QtQuick
import QtQuick.Controls
import QtQuick.Templates as T
import Pellora.Ui

// A 40-point round button on the interactive glass surface with a white symbol; `label` is both
// its accessible name and its tooltip.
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

    background: PelloraGlass {
        shape: PelloraGlass.Circle
        interactive: true
    }

    contentItem: Item {
        Symbol {
            anchors.centerIn: parent
            symbol: button.systemImage
            size: 15
            color: "white"
        }
    }

    ToolTip.visible: hovered && label !== ""
    ToolTip.delay: 700
    ToolTip.text: label
}
