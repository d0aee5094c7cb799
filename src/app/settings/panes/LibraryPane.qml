import QtQuick
import QtQuick.Controls.Fusion
import QtQuick.Layouts
import Pellora.Ui
import Pellora.App

// The Library pane: the quality preset for new titles (the one stored setting), the folders as
// text, the naming and import choices (kept only while the pane lives) and a fixed Trash switch.
SettingsPane {
    id: pane

    property int naming: 0
    property int importMethod: 0

    LibraryPaneModel { id: library }

    SettingsSection {
        header: qsTr("New titles")
        footer: library.presetDescription
        SettingsPicker {
            label: qsTr("Quality preset")
            options: library.presetNames
            index: library.presetIndex
            onChosen: (chosenIndex) => { library.presetIndex = chosenIndex }
        }
    }

    SettingsSection {
        header: qsTr("Folders")
        SettingsRow {
            label: qsTr("Movies")
            Text { text: library.moviesFolder; color: Tokens.secondary; font.pixelSize: 13; textFormat: Text.PlainText }
        }
        SettingsRow {
            label: qsTr("TV Shows")
            Text { text: library.tvFolder; color: Tokens.secondary; font.pixelSize: 13; textFormat: Text.PlainText }
        }
        BorderedButton { text: qsTr("Add Folder…") }
    }

    SettingsSection {
        header: qsTr("Organizing")
        SettingsPicker {
            id: naming
            readonly property string compatible: qsTr("Plex / Jellyfin compatible")
            readonly property string original: qsTr("Keep original names")
            label: qsTr("Naming")
            options: [naming.compatible, naming.original]
            index: pane.naming
            onChosen: (chosenIndex) => { pane.naming = chosenIndex }
        }
    }

    AdvancedSection {
        settings: pane.settings
        SettingsPicker {
            id: importMethod
            readonly property string clone: qsTr("Clone (reflink, no extra space)")
            readonly property string hardLink: qsTr("Hard link")
            readonly property string copy: qsTr("Copy")
            readonly property string move: qsTr("Move")
            label: qsTr("Import method")
            options: [importMethod.clone, importMethod.hardLink, importMethod.copy, importMethod.move]
            index: pane.importMethod
            onChosen: (chosenIndex) => { pane.importMethod = chosenIndex }
        }
        SettingsSwitch {
            label: qsTr("Move replaced files to the Trash")
            value: true
            fixed: true
            enabled: false
        }
    }
}
