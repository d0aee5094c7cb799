import QtQuick
import Pellora.Ui

// The keyboard focus ring of a round or capsule control: 3 points of accent just outside its
// edge, shown while the control has focus from the keyboard. Put it inside the control and fill it.
Rectangle {
    // The control's visualFocus.
    property bool shown: false

    anchors.margins: -4
    radius: Math.min(width, height) / 2
    color: "transparent"
    border.width: 3
    border.color: Tokens.accent
    visible: shown
    Accessible.ignored: true
}
