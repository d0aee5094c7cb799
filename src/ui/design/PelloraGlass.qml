import QtQuick
import Qt5Compat.GraphicalEffects
import Pellora.Ui

// The glass surface behind floating chrome, in a rounded rectangle, capsule or circle: the items
// placed inside it are its content, drawn over the surface and under its hairline edge. With
// Reduce Transparency it is the opaque window colour (a tint and interactivity change nothing);
// otherwise a translucent material over the tint at 35 %. It takes its content's frame and never
// draws outside it. `interactive` is kept for callers; this platform's surface does not react.
//
// Over the window's own content (posters, text) the veil alone lets that content compete with the
// surface's: such a surface names the item it floats over as `backdrop` (never one that holds the
// surface), and the material then blurs what of it lies behind, as the regular material does.
// Where the renderer runs no shaders it cannot blur, and the surface is the opaque one instead.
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
    property Item backdrop: null
    default property alias content: contentItem.data

    readonly property bool blursBackdrop: backdrop !== null && !Accessibility.reduceTransparency
                                          && GraphicsInfo.api !== GraphicsInfo.Software
    readonly property var surface: Chrome.glass(Accessibility.reduceTransparency, tint, dark,
                                                backdrop === null ? GlassBehind.Media
                                                : blursBackdrop ? GlassBehind.BlurredContent : GlassBehind.Content)
    readonly property real radius: shape === PelloraGlass.RoundedRectangle ? cornerRadius
                                                                         : Math.min(width, height) / 2

    Rectangle {
        anchors.fill: parent
        radius: glass.radius
        color: glass.surface.tintFill
        visible: color.a > 0
    }
    Loader {
        anchors.fill: parent
        active: glass.blursBackdrop && glass.visible
        // Qt 6.4's Loader cannot create components bound to their file: this one reaches the file's
        // ids through its context.
        // qmllint disable unqualified
        sourceComponent: Item {
            id: blurred
            // Where the surface lies over the backdrop; it follows the surface's moves, its size and
            // the window's.
            readonly property rect area: glass.areaOver(glass.backdrop, glass.x, glass.y, glass.width, glass.height,
                                                        glass.scale, glass.Window.width, glass.Window.height)
            layer.enabled: true
            layer.effect: OpacityMask {
                maskSource: Rectangle {
                    width: blurred.width
                    height: blurred.height
                    radius: glass.radius
                }
            }
            ShaderEffectSource {
                id: behind
                anchors.fill: parent
                sourceItem: glass.backdrop
                sourceRect: blurred.area
                visible: false
            }
            FastBlur {
                anchors.fill: parent
                source: behind
                radius: 48
            }
        }
        // qmllint enable unqualified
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

    // The surface's frame in `item`'s coordinates; the other arguments are what moves it.
    function areaOver(item, ...moves) {
        return item ? glass.mapToItem(item, 0, 0, glass.width, glass.height) : Qt.rect(0, 0, 0, 0)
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
