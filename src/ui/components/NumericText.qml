pragma ComponentBehavior: Bound
import QtQuick
import Pellora.Ui

// One line of text whose digits each sit in a cell as wide as the font's widest digit, so a number
// that changes in place (a time, a volume, a countdown) never moves the text around it. Runs
// without digits are drawn whole. The font has no tabular figures of its own here, so the cells do
// what a monospaced-digits font feature would. Decorative to assistive technology: the owner
// names what it shows.
Item {
    id: root

    property string text: ""
    property font font: Tokens.numeric
    property color color: Tokens.primary
    // Where the line sits when the item is wider than it: Text.AlignLeft, AlignHCenter or AlignRight.
    property int horizontalAlignment: Text.AlignLeft

    // Digits one by one, everything between them in one piece.
    readonly property int runCount: Chrome.numericRunCount(root.text)
    readonly property real digitWidth: Chrome.digitCellWidth(root.font)

    implicitWidth: line.implicitWidth
    implicitHeight: metrics.height
    Accessible.ignored: true

    FontMetrics { id: metrics; font: root.font }

    Row {
        id: line
        objectName: "cells"
        x: root.horizontalAlignment === Text.AlignRight ? root.width - width
           : root.horizontalAlignment === Text.AlignHCenter ? Math.round((root.width - width) / 2) : 0
        anchors.verticalCenter: parent.verticalCenter
        Repeater {
            // Counted, so a new number of the same length reuses the cells.
            model: root.runCount
            Text {
                required property int index
                readonly property string run: Chrome.numericRun(root.text, index)
                readonly property bool digit: run.length === 1 && run >= "0" && run <= "9"
                width: digit ? root.digitWidth : implicitWidth
                horizontalAlignment: Text.AlignHCenter
                text: run
                font: root.font
                color: root.color
                textFormat: Text.PlainText
                Accessible.ignored: true
            }
        }
    }
}
