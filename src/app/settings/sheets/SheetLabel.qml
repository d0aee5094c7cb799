import QtQuick
import QtQuick.Layouts
import Pellora.Ui

// The label column of an indexer sheet's form.
Text {
    textFormat: Text.PlainText
    color: Tokens.primary
    font.pixelSize: 13
    Layout.alignment: Qt.AlignRight | Qt.AlignVCenter
}
