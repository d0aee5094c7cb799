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

    shape: PelloraGlass.RoundedRectangle
    cornerRadius: 16
    implicitWidth: grid.implicitWidth + 32
    implicitHeight: grid.implicitHeight + 24
    width: implicitWidth
    height: implicitHeight

    Accessible.role: Accessible.StaticText
    Accessible.name: qsTr("Playback statistics")
    Accessible.description: shownLines.map(line => line.label + " " + line.value).join(", ")

    Grid {
        id: grid
        x: 16
        y: 12
        columns: 2
        columnSpacing: 14
        rowSpacing: 4
        Repeater {
            model: panel.shownLines.length * 2
            Text {
                textFormat: Text.PlainText
                required property int index
                readonly property var line: panel.shownLines[Math.floor(index / 2)]
                readonly property bool isLabel: index % 2 === 0
                text: isLabel ? line.label : line.value
                color: isLabel ? Qt.rgba(1, 1, 1, 0.62) : "white"
                font: Tokens.monospacedFont(12)
                Accessible.ignored: true
            }
        }
    }
}
