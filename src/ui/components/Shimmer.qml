import QtQuick
import Pellora.Ui

// The moving highlight over placeholders: laid over `target` (fill it), a soft white band 55 % of
// the width sweeps from beyond the leading edge to beyond the trailing one every 1.4 s, visible
// only on the target's own shapes. It starts when it comes on screen with Reduce Motion off; Reduce
// Motion removes it at once and it does not start again until a new one is made.
Item {
    id: shimmer

    required property Item target
    property bool reduceMotion: Accessibility.reduceMotion
    property real phase: -0.6
    property bool sweeping: false

    visible: !reduceMotion
    enabled: false
    Accessible.ignored: true

    Component.onCompleted: sweeping = !reduceMotion
    onReduceMotionChanged: if (reduceMotion) { sweeping = false; phase = -0.6 }

    NumberAnimation on phase {
        from: -0.6
        to: 1.1
        duration: 1400
        loops: Animation.Infinite
        running: shimmer.sweeping && shimmer.target !== null && shimmer.target.visible
    }

    // The band is computed in a shader baked at build time, over a texture of the target whose
    // coverage limits it to the target's shapes.
    ShaderEffectSource {
        id: coverage
        anchors.fill: parent
        sourceItem: shimmer.target
        hideSource: false
        visible: false
    }
    ShaderEffect {
        anchors.fill: parent
        readonly property Item mask: coverage
        readonly property real phase: shimmer.phase
        readonly property real bandWidth: 0.55
        readonly property real strength: 0.22
        readonly property color tint: Qt.rgba(Tokens.onMedia.r, Tokens.onMedia.g, Tokens.onMedia.b, 1)
        fragmentShader: "shaders/shimmer.frag.qsb"
    }
}
