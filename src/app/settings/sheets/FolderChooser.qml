pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Fusion
import QtQuick.Layouts
import Qt.labs.folderlistmodel
import Pellora.Ui
import Pellora.App

// The folder chooser of the Downloads pane: the folder shown with its subfolders (a click picks
// one, a double click or Return opens it), the enclosing folder, "New Folder", and "Choose", which
// answers the picked subfolder or else the folder shown. It starts in `startFolder` each time it
// opens; the rules are FolderChooserModel's.
ModalSheet {
    id: sheet

    property url startFolder
    signal chosen(url folder)

    padding: 20
    fades: false

    function start() {
        chooser.folder = sheet.startFolder
        chooser.clearError()
        list.currentIndex = -1
        naming.visible = false
        sheet.shown = true
    }

    onDismissed: sheet.shown = false

    FolderChooserModel { id: chooser }

    FolderListModel {
        id: folders
        folder: chooser.folder
        showFiles: false
        showDirs: true
        showHidden: false
        showDotAndDotDot: false
        sortField: FolderListModel.Name
    }

    contentItem: ColumnLayout {
        implicitWidth: 520
        spacing: 12
        Accessible.role: Accessible.Dialog
        Accessible.name: qsTr("Choose Folder")

        Text {

            textFormat: Text.PlainText
            Layout.fillWidth: true
            text: qsTr("Choose where Pellora saves what you watch and download.")
            color: Tokens.primary
            font: Tokens.textFont(Tokens.Headline)
            wrapMode: Text.WordWrap
        }

        RowLayout {
            Layout.fillWidth: true
            spacing: 8
            BorderedButton {
                id: upButton
                systemImage: "chevron.left"
                enabled: chooser.canGoUp
                Accessible.name: qsTr("Enclosing Folder")
                onClicked: { list.currentIndex = -1; chooser.goUp() }
                PelloraToolTip {
                    shown: upButton.hovered
                    text: qsTr("Enclosing Folder")
                }
            }
            Text {
                textFormat: Text.PlainText
                Layout.fillWidth: true
                text: chooser.folderText
                color: Tokens.secondary
                font: Tokens.textFont(Tokens.Body)
                elide: Text.ElideMiddle
                Accessible.role: Accessible.StaticText
                Accessible.name: chooser.folderText
            }
        }

        Rectangle {
            Layout.fillWidth: true
            Layout.preferredHeight: 260
            radius: 8
            color: Qt.rgba(Tokens.tint.r, Tokens.tint.g, Tokens.tint.b, 0.04)
            border.width: 0.5
            border.color: Qt.rgba(Tokens.tint.r, Tokens.tint.g, Tokens.tint.b, 0.12)

            ListView {
                id: list
                anchors.fill: parent
                anchors.margins: 4
                clip: true
                focus: true
                currentIndex: -1
                model: folders
                boundsBehavior: Flickable.StopAtBounds
                ScrollBar.vertical: ScrollBar {}
                Accessible.role: Accessible.List
                Accessible.name: qsTr("Folders")
                Keys.onReturnPressed: if (currentIndex >= 0) chooser.folder = folders.get(currentIndex, "fileUrl")

                delegate: Rectangle {
                    id: entry
                    required property int index
                    required property string fileName
                    required property url fileUrl
                    readonly property bool picked: ListView.isCurrentItem
                    width: ListView.view.width
                    height: 28
                    radius: 6
                    color: picked ? Qt.rgba(Tokens.accent.r, Tokens.accent.g, Tokens.accent.b, 0.35) : "transparent"
                    Accessible.role: Accessible.ListItem
                    Accessible.name: entry.fileName
                    Accessible.selected: entry.picked
                    Accessible.onPressAction: list.currentIndex = entry.index

                    Row {
                        x: 8
                        anchors.verticalCenter: parent.verticalCenter
                        spacing: 8
                        Symbol { anchors.verticalCenter: parent.verticalCenter; symbol: "folder"; size: 13; color: Tokens.accent }
                        Text {
                            textFormat: Text.PlainText
                            anchors.verticalCenter: parent.verticalCenter
                            text: entry.fileName
                            color: Tokens.primary
                            font: Tokens.textFont(Tokens.Body)
                        }
                    }
                    MouseArea {
                        anchors.fill: parent
                        onClicked: { list.currentIndex = entry.index; list.forceActiveFocus() }
                        onDoubleClicked: { list.currentIndex = -1; chooser.folder = entry.fileUrl }
                    }
                }

                Text {

                    textFormat: Text.PlainText
                    anchors.centerIn: parent
                    visible: list.count === 0 && folders.status === FolderListModel.Ready
                    text: qsTr("No folders here")
                    color: Tokens.secondary
                    font: Tokens.textFont(Tokens.Body)
                }
            }
        }

        // "New Folder": the name, made inside the folder shown.
        RowLayout {
            id: naming
            visible: false
            Layout.fillWidth: true
            spacing: 8
            TextField {
                id: nameField
                Layout.fillWidth: true
                placeholderText: qsTr("Folder name")
                Accessible.name: qsTr("New folder name")
                color: Tokens.primary
                placeholderTextColor: Tokens.secondary
                onAccepted: chooser.createFolder(text)
                Keys.onEscapePressed: naming.visible = false
            }
            BorderedButton {
                text: qsTr("Create")
                enabled: !chooser.isCreating
                onClicked: chooser.createFolder(nameField.text)
            }
        }

        Text {
            textFormat: Text.PlainText
            Layout.fillWidth: true
            visible: chooser.error !== ""
            text: chooser.error
            Accessible.role: Accessible.AlertMessage
            Accessible.name: chooser.error
            color: Tokens.orange
            font: Tokens.textFont(Tokens.Subheadline)
            wrapMode: Text.WordWrap
        }

        RowLayout {
            Layout.fillWidth: true
            spacing: 8
            BorderedButton {
                text: qsTr("New Folder")
                onClicked: {
                    nameField.text = ""
                    naming.visible = true
                    nameField.forceActiveFocus()
                }
            }
            Item { Layout.fillWidth: true }
            BorderedButton { text: qsTr("Cancel"); onClicked: sheet.shown = false }
            BorderedButton {
                text: qsTr("Choose")
                prominent: true
                onClicked: {
                    const picked = list.currentIndex >= 0 ? folders.get(list.currentIndex, "fileUrl") : chooser.folder
                    sheet.shown = false
                    sheet.chosen(picked)
                }
            }
        }
    }

    Connections {
        target: chooser
        // A folder just made is the one shown next: the name row goes away.
        function onFolderChanged() {
            naming.visible = false
            list.currentIndex = -1
        }
    }
}
