import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Pellora.Ui

// One labelled field of an indexer sheet, in the form's two columns; `secure` masks what is typed.
TextField {
    id: field

    property string label: ""
    property bool secure: false
    property string value: ""
    signal edited(string text)

    text: value
    echoMode: secure ? TextInput.Password : TextInput.Normal
    Layout.fillWidth: true
    Accessible.name: label
    onTextEdited: edited(text)
}
