import QtQuick
import QtQuick.Templates as T
import Pellora.Ui

// The desktop's switch, drawn in both looks: a capsule track, the accent when on and the control
// track when off, with a white knob that slides to the side of the state. A click or Space flips
// it; the knob moves with the snappy spring, at once under Reduce Motion. Disabled at half opacity.
T.Switch {
    id: control

    property bool reduceMotion: Accessibility.reduceMotion

    implicitWidth: Math.max(implicitBackgroundWidth + leftInset + rightInset, implicitIndicatorWidth + leftPadding + rightPadding)
    implicitHeight: Math.max(implicitBackgroundHeight + topInset + bottomInset, implicitIndicatorHeight + topPadding + bottomPadding)
    padding: 0
    focusPolicy: Qt.StrongFocus
    opacity: enabled ? 1 : 0.5

    Accessible.role: Accessible.CheckBox
    Accessible.checkable: true
    Accessible.checked: checked

    indicator: Rectangle {
        id: track
        objectName: "switchTrack"
        implicitWidth: 34
        implicitHeight: 20
        x: control.leftPadding
        y: control.topPadding + (control.availableHeight - height) / 2
        radius: height / 2
        color: control.checked ? Tokens.accent : Tokens.controlTrack
        border.width: control.checked ? 0 : 0.5
        border.color: Tokens.controlBorder
        Behavior on color {
            enabled: !control.reduceMotion
            ColorAnimation { duration: Tokens.fadeDuration; easing: Tokens.fade }
        }

        Rectangle {
            id: knob
            objectName: "switchKnob"
            readonly property real inset: 2
            width: track.height - 2 * inset
            height: width
            radius: width / 2
            x: control.checked ? track.width - width - inset : inset
            y: inset
            color: Tokens.onMedia
            border.width: 0.5
            border.color: Qt.rgba(Tokens.shadow.r, Tokens.shadow.g, Tokens.shadow.b, 0.18)
            Behavior on x {
                enabled: !control.reduceMotion
                NumberAnimation { duration: Tokens.snappyDuration; easing: Tokens.snappy }
            }
        }

        FocusRing {
            objectName: "focusRing"
            anchors.fill: parent
            shown: control.visualFocus
        }
    }

    contentItem: Item {}
}
