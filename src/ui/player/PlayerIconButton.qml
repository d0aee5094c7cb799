import QtQuick
import QtQuick.Templates as T
import Pellora.Ui

// The round icon button of the player's top bar and transport, white over the video: at least
// 36 points (regular) or 48 (prominent), a white circle while hovered (0.16) or pressed (0.26),
// 92 % while pressed, 35 % opacity when disabled; clicks outside the circle miss. `label` is the
// accessible name; `help`, the tooltip, names the keyboard shortcut ("Pause (Space)"). The
// tooltip goes when the button is used (it would cover the menu the button opens) and returns only
// after the pointer has left. Tab focus shows a ring; Space or Return presses the focused button.
T.AbstractButton {
    id: button

    property string systemImage: ""
    // An IconButtonSize: Regular or Prominent.
    property int size: IconButtonSize.Regular
    property string label: ""
    property string help: label
    property bool reduceMotion: Accessibility.reduceMotion
    // A menu or popover the button opened is showing.
    property bool menuOpen: false
    // Used since the pointer came: the tooltip stays away until it leaves.
    property bool tipDismissed: false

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

    onPressed: tipDismissed = true
    onClicked: tipDismissed = true
    // A leave while the button's menu is open is the menu taking the pointer, not the pointer going.
    onHoveredChanged: if (!hovered && !menuOpen) tipDismissed = false
    Keys.onReturnPressed: clicked()
    Keys.onEnterPressed: clicked()

    Behavior on scale {
        enabled: !button.reduceMotion
        NumberAnimation { duration: Tokens.snappyDuration; easing: Tokens.snappy }
    }

    background: Rectangle {
        radius: Math.min(width, height) / 2
        color: Qt.rgba(Tokens.onMedia.r, Tokens.onMedia.g, Tokens.onMedia.b, Chrome.iconButtonCircleOpacity(button.pressed, button.hovered))
        Behavior on color {
            enabled: !button.reduceMotion
            ColorAnimation { duration: Tokens.fadeDuration; easing: Tokens.fade }
        }
        FocusRing {
            objectName: "focusRing"
            anchors.fill: parent
            shown: button.visualFocus
        }
    }

    contentItem: Item {
        Symbol {
            id: icon
            anchors.centerIn: parent
            symbol: button.systemImage
            size: Chrome.iconButtonIconSize(button.size)
            color: Tokens.onMedia
        }
    }

    PelloraToolTip {
        objectName: "tooltip"
        shown: button.hovered && !button.menuOpen && !button.tipDismissed
        text: button.help
    }
}
