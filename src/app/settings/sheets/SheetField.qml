import QtQuick
import QtQuick.Controls.Fusion
import QtQuick.Layouts
import Pellora.Ui

// One labelled field of an indexer sheet, in the form's two columns (a secret goes in a PasswordField).
TextField {
    id: field

    property string label: ""
    property string value: ""
    signal edited(string text)

    text: value
    Layout.fillWidth: true
    Accessible.name: label
    onTextEdited: edited(text)
}
