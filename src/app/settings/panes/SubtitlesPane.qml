import QtQuick
import QtQuick.Layouts
import Pellora.App

// The Subtitles pane: fixed controls only.
SettingsPane {
    id: pane

    SettingsSection {
        header: qsTr("Languages")
        SettingsPicker {
            label: qsTr("Preferred language")
            options: ["English", "Español", "Français"]
            index: 0
            fixed: true
        }
        SettingsSwitch { label: qsTr("Download subtitles automatically"); value: true; fixed: true }
        SettingsSwitch { label: qsTr("Prefer hearing-impaired (SDH)"); value: false; fixed: true }
    }

    AdvancedSection {
        settings: pane.settings
        SettingsSwitch { label: qsTr("Auto-sync with audio"); value: true; fixed: true }
        SettingsSwitch { label: qsTr("Match by file hash while streaming"); value: true; fixed: true }
    }
}
