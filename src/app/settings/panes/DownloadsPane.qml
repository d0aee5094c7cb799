import QtQuick
import QtQuick.Controls.Fusion
import QtQuick.Layouts
import Pellora.Ui
import Pellora.App

// The Downloads pane: where downloads and the library live, its free space, and the speed and
// network switches (view state or fixed).
SettingsPane {
    id: pane

    DownloadsPaneModel { id: downloads }

    onVisibleChanged: if (visible) downloads.appear()
    Component.onCompleted: if (visible) downloads.appear()

    // The stock dialog of Qt Quick cannot make a folder; this one offers "New Folder".
    FolderChooser {
        id: chooser
        startFolder: downloads.folderUrl
        onChosen: (folder) => downloads.chooseFolder(folder)
    }

    SettingsSection {
        header: qsTr("Location")
        SettingsRow {
            label: qsTr("Download folder")
            ColumnLayout {
                spacing: 6
                Text {
                    textFormat: Text.PlainText
                    Accessible.role: Accessible.StaticText
                    Accessible.name: downloads.folderText
                    text: downloads.folderText
                    color: Tokens.secondary
                    font.pixelSize: 13
                    elide: Text.ElideMiddle
                    horizontalAlignment: Text.AlignRight
                    Layout.maximumWidth: 340
                    Layout.alignment: Qt.AlignRight
                }
                RowLayout {
                    Layout.alignment: Qt.AlignRight
                    BorderedButton { text: qsTr("Choose…"); onClicked: chooser.start() }
                    BorderedButton {
                        visible: !downloads.isDefault
                        text: qsTr("Reset")
                        onClicked: downloads.reset()
                    }
                }
            }
        }
        SettingsRow {
            label: qsTr("Free space")
            Text { text: downloads.freeSpaceText; color: Tokens.secondary; font.pixelSize: 13; textFormat: Text.PlainText }
        }
    }

    SettingsSection {
        header: qsTr("Speed")
        SettingsRow {
            label: qsTr("Download limit")
            Slider {
                from: 0
                to: 100
                value: downloads.limit
                Layout.preferredWidth: 180
                Accessible.name: qsTr("Limit")
                onMoved: downloads.limit = value
            }
            Text {
                textFormat: Text.PlainText
                text: downloads.limitText
                color: Tokens.secondary
                font.pixelSize: 13
                horizontalAlignment: Text.AlignRight
                Layout.preferredWidth: 76
            }
        }
        SettingsSwitch { label: qsTr("Pause while on battery"); value: false; fixed: true }
    }

    AdvancedSection {
        settings: pane.settings
        SettingsSwitch {
            label: qsTr("Bind to VPN interface with kill switch")
            value: downloads.killSwitch
            onToggledTo: (on) => { downloads.killSwitch = on }
        }
        SettingsSwitch { label: qsTr("Enable DHT, PEX and local peer discovery"); value: true; fixed: true }
    }
}
