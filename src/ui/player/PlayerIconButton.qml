import QtQuick
import QtQuick.Controls
import QtQuick.Templates as T
import Pellora.Ui

// The round icon button of the player's top bar and transport, white over the video: at least
// 36 points (regular) or 48 (prominent), a white circle while hovered (0.16) or pressed (0.26),
// 92 % while pressed, 35 % opacity when disabled; clicks outside the circle miss. `label` is the
// accessible name; `help`, the tooltip, names the keyboard shortcut ("Pause (Space)").
T.AbstractButton {
    id: button

    property string systemImage: ""
    // An IconButtonSize: Regular or Prominent.
    property int size: IconButtonSize.Regular
    property string label: ""
    property string help: label
    property bool reduceMotion: Accessibility.reduceMotion

    readonly property real side: Chrome.iconButtonSide(size)

    implicitWidth: Math.max(side, icon.implicitWidth)
    implicitHeight: Math.max(side, icon.implicitHeight)
    focusPolicy: Qt.TabFocus
    hoverEnabled: true
    opacity: Chrome.iconButtonOpacity(enabled)
    scale: Chrome.iconButtonScale(pressed)
    containmentMask: CapsuleMask { item: button }

    Accessible.role: Accessible.Button
    Accessible.name: label

    Behavior on scale {
        enabled: !button.reduceMotion
        NumberAnimation { duration: Tokens.snappyDuration; easing: Tokens.snappy }
    }

    background: Rectangle {
        radius: Math.min(width, height) / 2
        color: Qt.rgba(1, 1, 1, Chrome.iconButtonCircleOpacity(button.pressed, button.hovered))
        Behavior on color {
            enabled: !button.reduceMotion
            ColorAnimation { duration: Tokens.fadeDuration; easing: Tokens.fade }
        }
    }

    contentItem: Item {
        Symbol {
            id: icon
            anchors.centerIn: parent
            symbol: button.systemImage
            size: Chrome.iconButtonIconSize(button.size)
            color: "white"
        }
    }

    ToolTip.visible: hovered && help !== ""
    ToolTip.delay: 700
    ToolTip.text: help
}
