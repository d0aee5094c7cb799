import QtQuick
import QtQuick.Layouts
import Pellora.App

// One Torznab indexer's challenge solver; a blank field connects directly again.
SheetForm {
    id: form

    required property EditIndexerSolverSheetModel solver

    sheet: solver
    formWidth: 500
    title: qsTr("Challenge Solver")
    subtitle: solver.indexerName
    saveTitle: qsTr("Save")
    hasTest: false
    readonly property string solverCaption: qsTr("FlareSolverr receives this indexer’s Torznab requests, including its API key. Leave blank to connect directly.")
    captions: [form.solverCaption]

    SheetField {
        label: qsTr("FlareSolverr URL (optional)")
        placeholderText: "http://localhost:8191"
        value: form.solver.address
        focus: true
        Layout.columnSpan: 2
        onEdited: (text) => { form.solver.address = text }
    }
}
