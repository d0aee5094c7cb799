import QtQuick
import QtQuick.Layouts
import Pellora.App

// The Playback pane: fixed controls only.
SettingsPane {
    id: pane

    SettingsSection {
        header: qsTr("Player")
        SettingsPicker {
            id: engine
            readonly property string automatic: qsTr("Automatic")
            readonly property string libmpv: qsTr("Always use libmpv")
            label: qsTr("Engine")
            options: [engine.automatic, engine.libmpv]
            index: 0
            fixed: true
        }
        SettingsSwitch { label: qsTr("Play next episode automatically"); value: true; fixed: true }
        SettingsSwitch { label: qsTr("Skip intros and credits"); value: true; fixed: true }
    }

    AdvancedSection {
        settings: pane.settings
        SettingsSwitch { label: qsTr("Hardware decoding (VA-API)"); value: true; fixed: true }
        SettingsSwitch { label: qsTr("Audio passthrough (HDMI / eARC)"); value: false; fixed: true }
    }
}
