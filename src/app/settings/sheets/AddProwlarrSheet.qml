import QtQuick
import QtQuick.Layouts
import Pellora.Ui
import Pellora.App

// Connecting to a Prowlarr server.
SheetForm {
    id: form

    title: qsTr("Add Prowlarr")
    readonly property string keyCaption: qsTr("Pellora searches enabled torrent indexers through Prowlarr. The API key is stored on this computer, readable only by you.")
    captions: [form.keyCaption]

    SheetLabel { text: qsTr("Name") }
    SheetField {
        label: qsTr("Name")
        value: form.sheet.name
        focus: true
        onEdited: (text) => { form.sheet.name = text }
    }
    SheetLabel { text: qsTr("Prowlarr URL") }
    SheetField {
        label: qsTr("Prowlarr URL")
        placeholderText: "http://localhost:9696"
        value: form.sheet.address
        onEdited: (text) => { form.sheet.address = text }
    }
    SheetLabel { text: qsTr("API key") }
    PasswordField {
        label: qsTr("API key")
        Layout.fillWidth: true
        value: form.sheet.apiKey
        onEdited: (text) => { form.sheet.apiKey = text }
    }
}
