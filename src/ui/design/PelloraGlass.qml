import QtQuick
import Pellora.Ui

// The glass surface behind floating chrome, in a rounded rectangle, capsule or circle: the items
// placed inside it are its content, drawn over the surface and under its hairline edge. With
// Reduce Transparency it is the opaque window colour (a tint and interactivity change nothing);
// otherwise a translucent material over the tint at 35 %. It takes its content's frame and never
// draws outside it. `interactive` is kept for callers; this platform's surface does not react.
// Over video or artwork the veil lets the picture through; a surface over the window's own text and
// pictures (`overContent`) is veiled densely, so nothing behind it competes with what it shows.
Item {
    id: glass

    enum Shape { RoundedRectangle, Capsule, Circle }

    property int shape: PelloraGlass.RoundedRectangle
    property real cornerRadius: 0
    // Transparent: untinted.
    property color tint: "transparent"
    property bool interactive: false
    // The look it is drawn in: the window's, but the player's chrome stays dark over its video.
    property bool dark: Tokens.dark
    property bool overContent: false
    default property alias content: contentItem.data

    readonly property glassValue surface: Chrome.glass(Accessibility.reduceTransparency, tint, dark,
                                                overContent ? GlassBehind.Content : GlassBehind.Media)
    readonly property real radius: shape === PelloraGlass.RoundedRectangle ? cornerRadius
                                                                         : Math.min(width, height) / 2

    Rectangle {
        anchors.fill: parent
        radius: glass.radius
        color: glass.surface.tintFill
        visible: color.a > 0
    }
    Rectangle {
        anchors.fill: parent
        radius: glass.radius
        color: glass.surface.fill
    }
    Item {
        id: contentItem
        anchors.fill: parent
    }
    // The hairline, wholly inside the outline.
    Rectangle {
        anchors.fill: parent
        radius: glass.radius
        color: "transparent"
        border.width: glass.surface.borderWidth
        border.color: glass.surface.border
    }
}
