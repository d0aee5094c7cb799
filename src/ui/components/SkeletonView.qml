import QtQuick
import Pellora.Ui

// Qt 6.4's Loader cannot create components bound to their file (pragma ComponentBehavior: Bound),
// so this file goes without it: its inline components reach the file's ids through their context,
// which qmllint does not follow, and turn its unqualified check off.

// A placeholder block: a rounded rectangle of the primary colour at 8 %, sized by the caller, with
// its own shimmer when `shimmer` is set. Hidden from assistive technology.
Item {
    id: skeleton

    property real cornerRadius: Tokens.radiusS
    property bool shimmer: false

    Accessible.ignored: true

    Rectangle {
        id: block
        anchors.fill: parent
        radius: skeleton.cornerRadius
        color: Qt.rgba(Tokens.primary.r, Tokens.primary.g, Tokens.primary.b, 0.08)
    }
    Loader {
        anchors.fill: parent
        active: skeleton.shimmer
        // qmllint disable unqualified
        sourceComponent: Shimmer { target: block }
        // qmllint enable unqualified
    }
}
