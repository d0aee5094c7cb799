import QtQuick
import QtQuick.Layouts
import Pellora.Ui
import Pellora.App

// Adding a Torznab indexer by hand, with an optional challenge solver.
SheetForm {
    id: form

    title: qsTr("Add Indexer")
    readonly property string keyCaption: qsTr("Paste the Torznab feed URL and API key your indexer manager shows. The key is stored on this computer, readable only by you.")
    readonly property string solverCaption: qsTr("Use FlareSolverr only for indexers that need browser-challenge solving. Its server receives the full Torznab URL, including the API key.")
    captions: [form.keyCaption, form.solverCaption]

    SheetLabel { text: qsTr("Name") }
    SheetField {
        label: qsTr("Name")
        placeholderText: qsTr("My indexer")
        value: form.sheet.name
        focus: true
        onEdited: (text) => { form.sheet.name = text }
    }
    SheetLabel { text: qsTr("Torznab URL") }
    SheetField {
        label: qsTr("Torznab URL")
        placeholderText: "http://localhost:9117/api/v2.0/indexers/all/results/torznab/"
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
    SheetLabel { text: qsTr("FlareSolverr URL (optional)") }
    SheetField {
        label: qsTr("FlareSolverr URL (optional)")
        placeholderText: "http://localhost:8191"
        value: form.sheet.solverAddress
        onEdited: (text) => { form.sheet.solverAddress = text }
    }
}
