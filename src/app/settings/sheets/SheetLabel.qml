import QtQuick
import QtQuick.Layouts
import Pellora.Ui

// The label column of an indexer sheet's form.
Text {
    textFormat: Text.PlainText
    color: Tokens.primary
    font.pixelSize: 13
    // Centred vertically, as a layout centres what names no vertical alignment.
    Layout.alignment: Qt.AlignRight
}
