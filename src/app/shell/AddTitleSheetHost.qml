import QtQuick
import Pellora.App

// The add-title sheet in its modal sheet: a sheet model of its own for each opening.
FocusScope {
    id: host

    // The popup that holds the sheet, handed in by ModalSheet.
    property var sheet: null
    readonly property AddTitleSheetModel sheetModel: AppContext.makeAddTitleSheet(host)

    implicitWidth: face.implicitWidth
    implicitHeight: face.implicitHeight
    focus: true

    AddTitleSheet {
        id: face
        anchors.fill: parent
        focus: true
        sheet: host.sheetModel
    }
}
