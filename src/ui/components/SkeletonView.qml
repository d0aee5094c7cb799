pragma ComponentBehavior: Bound

import QtQuick
import Pellora.Ui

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
    ComponentHost {
        anchors.fill: parent
        active: skeleton.shimmer
        sourceComponent: Shimmer { target: block }
    }
}
