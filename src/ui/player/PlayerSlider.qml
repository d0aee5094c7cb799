import QtQuick
import Pellora.Ui

// A small slider for a value from 0 to 1 (the player's volume): 84 × 28 points, a click or drag
// asks for the value under the pointer on every change, assistive technology steps by 0.1. It never
// moves by itself: the owner sets `value` from what it asked for.
Item {
    id: root

    property real value: 0
    property string label: ""
    property bool reduceMotion: Accessibility.reduceMotion

    signal change(real value)

    readonly property alias model: rules

    implicitWidth: 84
    implicitHeight: 28

    Accessible.role: Accessible.Slider
    Accessible.name: label
    Accessible.description: rules.accessibleValue
    Accessible.onIncreaseAction: rules.increment()
    Accessible.onDecreaseAction: rules.decrement()

    PlayerSliderModel {
        id: rules
        value: root.value
        trackWidth: root.width
        hovering: pointer.containsMouse
        onChangeRequested: (value) => root.change(value)
    }

    property real barHeight: rules.barHeight
    Behavior on barHeight {
        enabled: !root.reduceMotion
        NumberAnimation { duration: Tokens.fadeDuration; easing: Tokens.fade }
    }

    Rectangle {
        anchors.verticalCenter: parent.verticalCenter
        width: parent.width
        height: root.barHeight
        radius: height / 2
        color: Qt.rgba(Tokens.onMedia.r, Tokens.onMedia.g, Tokens.onMedia.b, 0.22)
    }
    Rectangle {
        anchors.verticalCenter: parent.verticalCenter
        width: rules.fillWidth
        height: root.barHeight
        radius: height / 2
        color: Tokens.onMedia
    }
    ShadowImage {
        anchors.fill: knob
        visible: knob.opacity > 0
        opacity: knob.opacity
        blur: 2
        cornerRadius: knob.radius
        verticalOffset: 1
        color: Qt.rgba(Tokens.shadow.r, Tokens.shadow.g, Tokens.shadow.b, 0.35)
    }
    Rectangle {
        id: knob
        anchors.verticalCenter: parent.verticalCenter
        x: rules.knobCenter - 6
        width: 12
        height: 12
        radius: 6
        color: Tokens.onMedia
        opacity: rules.active ? 1 : 0
        Behavior on opacity {
            enabled: !root.reduceMotion
            NumberAnimation { duration: Tokens.fadeDuration; easing: Tokens.fade }
        }
    }

    MouseArea {
        id: pointer
        anchors.fill: parent
        hoverEnabled: true
        preventStealing: true
        onPressed: (mouse) => rules.dragChanged(mouse.x)
        onPositionChanged: (mouse) => { if (pressed) rules.dragChanged(mouse.x) }
        onReleased: rules.dragEnded()
        onCanceled: rules.dragEnded()
    }
}
