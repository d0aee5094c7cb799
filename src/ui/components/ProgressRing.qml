import QtQuick
import Pellora.Ui

// A circular progress indicator in the square its parent gives it: a faint track and an arc from
// twelve o'clock, clockwise. A known `fraction` draws at least 2 % and at most the whole circle,
// moving linearly over 0.9 s; without one a 28 % arc turns once a second in ten steps (standing
// still under Reduce Motion). Read as "Progress" with the percentage, or "In progress".
Item {
    id: ring

    // A number, or undefined for a spinning ring.
    property var fraction: undefined
    property real lineWidth: 3
    property color tint: Tokens.accent
    // The track's colour, drawn at 16 %: the primary text's, or Tokens.onMedia on the player's
    // chrome, which stays dark in both looks.
    property color trackColor: Tokens.primary
    property bool reduceMotion: Accessibility.reduceMotion

    readonly property bool determinate: Chrome.ringDeterminate(fraction)
    // The drawn part of the circle.
    property real trim: Chrome.ringTrim(fraction)
    Behavior on trim {
        enabled: ring.determinate && !ring.reduceMotion
        NumberAnimation { duration: 900; easing.type: Easing.Linear }
    }

    implicitWidth: 24
    implicitHeight: 24

    Accessible.role: Accessible.ProgressBar
    Accessible.name: qsTr("Progress")
    Accessible.description: Chrome.ringAccessibleValue(fraction)

    Canvas {
        id: canvas
        objectName: "ringArc"
        readonly property real side: Math.min(ring.width, ring.height)
        anchors.centerIn: parent
        width: side
        height: side
        antialiasing: true

        // One full clockwise turn a second while spinning, in ten steps: a turning ring asks for a
        // new frame of the whole window at each step, and where the scene is rasterised in
        // software a continuous turn takes the cores the video needs. At rest the arc starts at
        // twelve.
        Timer {
            interval: 100
            repeat: true
            running: !ring.determinate && !ring.reduceMotion && ring.visible
            onTriggered: canvas.rotation = (canvas.rotation + 36) % 360
            onRunningChanged: if (!running) canvas.rotation = 0
        }

        onPaint: {
            const ctx = getContext("2d")
            ctx.reset()
            const r = (side - ring.lineWidth) / 2
            if (r <= 0) return
            const c = side / 2
            ctx.lineWidth = ring.lineWidth
            ctx.lineCap = "butt"
            ctx.strokeStyle = Qt.rgba(ring.trackColor.r, ring.trackColor.g, ring.trackColor.b, 0.16)
            ctx.beginPath()
            ctx.arc(c, c, r, 0, 2 * Math.PI, false)
            ctx.stroke()
            ctx.lineCap = "round"
            ctx.strokeStyle = ring.tint
            ctx.beginPath()
            const start = -Math.PI / 2
            ctx.arc(c, c, r, start, start + 2 * Math.PI * ring.trim, false)
            ctx.stroke()
        }
    }

    onTrimChanged: canvas.requestPaint()
    onTintChanged: canvas.requestPaint()
    onTrackColorChanged: canvas.requestPaint()
    onLineWidthChanged: canvas.requestPaint()
}
