import QtQuick
import QtQuick.Layouts
import Pellora.Ui
import Pellora.App

// A stored Jackett or Prowlarr connection's address and key.
SheetForm {
    id: form

    required property EditRemoteIndexerSheetModel remote

    sheet: remote
    title: remote.title
    saveTitle: qsTr("Save")
    captions: [remote.caption]

    SheetLabel { text: form.remote.addressLabel }
    SheetField {
        label: form.remote.addressLabel
        value: form.remote.address
        focus: true
        onEdited: (text) => { form.remote.address = text }
    }
    SheetLabel { text: qsTr("API key") }
    PasswordField {
        label: qsTr("API key")
        Layout.fillWidth: true
        value: form.remote.apiKey
        onEdited: (text) => { form.remote.apiKey = text }
    }
}
