import QtQuick
import QtQuick.Templates as T
import Pellora.Ui

// The desktop's own bordered push button, as the empty state, error banner and other plain
// dialogs use it (not the design system's play and secondary looks): a rounded rectangle, filled
// with the accent when `prominent`, red on a red wash when `destructive`, at the small, regular or
// large control size.
T.Button {
    id: button

    property bool prominent: false
    property bool destructive: false
    // A ControlSize: Small, Regular or Large.
    property int controlSize: ControlSize.Regular
    property string systemImage: ""

    readonly property real controlHeight: controlSize === ControlSize.Large ? 32 : controlSize === ControlSize.Small ? 22 : 26
    readonly property color labelColor: prominent ? Tokens.onMedia : destructive ? Tokens.red : Tokens.primary

    implicitWidth: Math.max(controlHeight * 2, label.implicitWidth + (controlSize === ControlSize.Small ? 16 : 24))
    implicitHeight: controlHeight
    focusPolicy: Qt.StrongFocus
    hoverEnabled: true
    opacity: enabled ? 1 : 0.5

    Accessible.role: Accessible.Button
    Accessible.name: text

    background: Item {
        Rectangle {
            anchors.fill: parent
            radius: 6
            color: button.prominent ? (button.pressed ? Qt.darker(Tokens.accentFill, 1.2) : Tokens.accentFill)
                 : button.destructive ? Tokens.destructiveFill
                 : button.pressed || button.hovered ? Qt.rgba(Tokens.tint.r, Tokens.tint.g, Tokens.tint.b, button.pressed ? 0.24 : 0.18)
                 : Tokens.buttonFill
            border.width: button.prominent ? 0 : button.destructive && (button.hovered || button.pressed) ? 1 : 0.5
            border.color: button.destructive ? Qt.rgba(Tokens.red.r, Tokens.red.g, Tokens.red.b, button.pressed ? 0.7 : 0.4)
                                             : Qt.rgba(Tokens.tint.r, Tokens.tint.g, Tokens.tint.b, 0.12)
        }
        Rectangle {
            anchors.fill: parent
            anchors.margins: -3
            radius: 9
            color: "transparent"
            border.width: 3
            border.color: Qt.rgba(Tokens.accent.r, Tokens.accent.g, Tokens.accent.b, 0.6)
            visible: button.visualFocus
        }
    }

    contentItem: Item {
        Row {
            id: label
            anchors.centerIn: parent
            spacing: 5
            Symbol {
                visible: button.systemImage !== ""
                anchors.verticalCenter: parent.verticalCenter
                symbol: button.systemImage
                size: button.controlSize === ControlSize.Small ? 11 : 13
                color: button.labelColor
            }
            Text {
                textFormat: Text.PlainText
                anchors.verticalCenter: parent.verticalCenter
                text: button.text
                color: button.labelColor
                font: Tokens.textFont(button.controlSize === ControlSize.Small ? Tokens.Callout : Tokens.Body, Font.Medium)
                wrapMode: Text.NoWrap
                Accessible.ignored: true
            }
        }
    }
}
