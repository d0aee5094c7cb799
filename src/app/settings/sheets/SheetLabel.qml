import QtQuick
import QtQuick.Layouts
import Pellora.Ui

// The label column of an indexer sheet's form.
Text {
    color: Tokens.primary
    font.pixelSize: 13
    Layout.alignment: Qt.AlignRight | Qt.AlignVCenter
}
