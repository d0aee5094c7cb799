import QtQuick
import Pellora.Ui

// A soft shadow under a rounded rectangle, drawn as a stretched picture that is made once on the
// processor (the "shadow" image provider) rather than by a run-time effect: it costs no shader
// compile and no offscreen pass. Fill it over the shape it shadows and put it behind that shape;
// `blur` is the radius the shadow fades over, the offsets move it.
Item {
    id: root

    property real blur: 8
    property real cornerRadius: 0
    property color color: Qt.rgba(Tokens.shadow.r, Tokens.shadow.g, Tokens.shadow.b, 0.35)
    property real horizontalOffset: 0
    property real verticalOffset: 0

    readonly property shadowPlacement placement: Chrome.shadow(blur, cornerRadius, width, height, color)

    BorderImage {
        x: root.horizontalOffset - root.placement.margin
        y: root.verticalOffset - root.placement.margin
        width: root.width + 2 * root.placement.margin
        height: root.height + 2 * root.placement.margin
        source: root.placement.source
        border.left: root.placement.borderX
        border.right: root.placement.borderX
        border.top: root.placement.borderY
        border.bottom: root.placement.borderY
        smooth: true
    }
}
