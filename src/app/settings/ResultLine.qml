import QtQuick
import QtQuick.Layouts
import Pellora.Ui
import Pellora.App

// One connection test: "Testing…" while it runs, else its outcome with a green check or an orange
// triangle (the message wraps in full), else nothing at all.
Item {
    id: line

    property resultLine value

    Layout.fillWidth: true
    visible: value.testing || value.present
    implicitHeight: value.testing ? testing.implicitHeight : value.present ? outcome.implicitHeight : 0

    RowLayout {
        id: testing
        visible: line.value.testing
        spacing: 6
        ProgressRing {
            objectName: "testingRing"
            lineWidth: 2
            Layout.preferredWidth: 14
            Layout.preferredHeight: 14
        }
        Text {
            textFormat: Text.PlainText
            text: qsTr("Testing…")
            color: Tokens.secondary
            font.pixelSize: 12
        }
    }

    RowLayout {
        id: outcome
        visible: !line.value.testing && line.value.present
        width: line.width
        spacing: 6
        Symbol {
            symbol: line.value.ok ? "checkmark.circle.fill" : "exclamationmark.triangle.fill"
            color: line.value.ok ? Tokens.green : Tokens.orange
            size: 14
            Layout.alignment: Qt.AlignTop
        }
        Text {
            text: line.value.message
            color: Tokens.primary
            font.pixelSize: 12
            wrapMode: Text.Wrap
            textFormat: Text.PlainText
            Layout.fillWidth: true
        }
    }
}
