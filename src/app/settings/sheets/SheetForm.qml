import QtQuick
import QtQuick.Controls.Fusion
import QtQuick.Layouts
import Pellora.Ui
import Pellora.App

// What the indexer sheets share: the title, the fields (the content), the captions, the result
// line, the error line and the buttons: Cancel (Escape), Test when the sheet has one, and the save
// button (Return).
FocusScope {
    id: form

    required property IndexerSheetModel sheet
    property string title: ""
    property string subtitle: ""
    property list<string> captions
    property string saveTitle: qsTr("Add")
    property bool hasTest: true
    property real formWidth: 520
    default property alias fields: grid.data
    property resultLine noResult

    implicitWidth: formWidth
    implicitHeight: column.implicitHeight
    focus: true

    Keys.onReturnPressed: if (form.sheet && form.sheet.canSave) form.sheet.save()
    Keys.onEnterPressed: if (form.sheet && form.sheet.canSave) form.sheet.save()

    ColumnLayout {
        id: column
        width: form.formWidth
        spacing: 14

        Text {
            text: form.title
            color: Tokens.primary
            font.pixelSize: 20
            font.weight: Font.DemiBold
            textFormat: Text.PlainText
        }
        Text {
            visible: form.subtitle !== ""
            text: form.subtitle
            color: Tokens.secondary
            font.pixelSize: 13
            textFormat: Text.PlainText
        }
        GridLayout {
            id: grid
            columns: 2
            columnSpacing: 12
            rowSpacing: 8
            Layout.fillWidth: true
        }
        Repeater {
            model: form.captions
            delegate: Text {
                textFormat: Text.PlainText
                required property string modelData
                text: modelData
                color: Tokens.secondary
                font.pixelSize: 11
                wrapMode: Text.Wrap
                Layout.fillWidth: true
            }
        }
        Text {
            textFormat: Text.PlainText
            visible: !!form.sheet && form.sheet.note !== ""
            text: form.sheet ? form.sheet.note : ""
            color: Tokens.orange
            font.pixelSize: 11
            wrapMode: Text.Wrap
            Layout.fillWidth: true
        }
        ResultLine { value: form.sheet ? form.sheet.resultLine : form.noResult }
        Text {
            visible: !!form.sheet && form.sheet.error !== ""
            text: form.sheet ? form.sheet.error : ""
            color: Tokens.red
            font.pixelSize: 12
            wrapMode: Text.Wrap
            textFormat: Text.PlainText
            Layout.fillWidth: true
        }
        RowLayout {
            Layout.fillWidth: true
            BorderedButton { text: qsTr("Cancel"); onClicked: form.sheet.cancel() }
            Item { Layout.fillWidth: true }
            BorderedButton {
                visible: form.hasTest
                text: qsTr("Test")
                enabled: !!form.sheet && form.sheet.canTest
                onClicked: form.sheet.test()
            }
            BorderedButton {
                text: form.saveTitle
                prominent: true
                enabled: !!form.sheet && form.sheet.canSave
                onClicked: form.sheet.save()
            }
        }
    }
}
