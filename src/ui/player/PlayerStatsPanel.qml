pragma ComponentBehavior: Bound
import QtQuick
import Pellora.Ui

// The playback statistics: one row per line (label at 62 % white, value in white) in a monospaced
// grid on glass with 16 and 12 points of padding. Lines are identified by their label, so a
// repeated label shows once. Read as one element, "Playback statistics", with every line.
PelloraGlass {
    id: panel
    dark: true

    // [{label, value}]
    property var lines: []
    readonly property var shownLines: Chrome.statsLines(lines)
    // How many of the lines to show, from the top; -1: all of them.
    property int rowLimit: -1
    readonly property var fittedLines: rowLimit < 0 ? shownLines : shownLines.slice(0, rowLimit)
    readonly property real rowHeight: metrics.height
    readonly property real rowSpacing: grid.rowSpacing
    readonly property real verticalPadding: 24

    shape: PelloraGlass.RoundedRectangle
    cornerRadius: 16
    implicitWidth: grid.implicitWidth + 32
    implicitHeight: grid.implicitHeight + verticalPadding
    width: implicitWidth
    height: implicitHeight

    Accessible.role: Accessible.StaticText
    Accessible.name: qsTr("Playback statistics")
    Accessible.description: shownLines.map(line => line.label + " " + line.value).join(", ")

    FontMetrics {
        id: metrics
        font: Tokens.monospacedFont(12)
    }

    Grid {
        id: grid
        x: 16
        y: 12
        columns: 2
        columnSpacing: 14
        rowSpacing: 4
        Repeater {
            model: panel.fittedLines.length * 2
            Text {
                textFormat: Text.PlainText
                required property int index
                readonly property var line: panel.fittedLines[Math.floor(index / 2)]
                readonly property bool isLabel: index % 2 === 0
                text: isLabel ? line.label : line.value
                color: isLabel ? Qt.rgba(Tokens.onMedia.r, Tokens.onMedia.g, Tokens.onMedia.b, 0.62) : Tokens.onMedia
                font: Tokens.monospacedFont(12)
                Accessible.ignored: true
            }
        }
    }
}
