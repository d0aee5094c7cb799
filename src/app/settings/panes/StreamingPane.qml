import QtQuick
import QtQuick.Controls.Fusion
import QtQuick.Layouts
import Pellora.Ui
import Pellora.App

// The Streaming pane: fixed switches, the after-watching choice (kept only while the pane lives)
// and a fixed buffer stepper.
SettingsPane {
    id: pane

    property int keep: 0

    SettingsSection {
        header: qsTr("Watching while downloading")
        SettingsSwitch { label: qsTr("Start playback as soon as it's safe"); value: true; fixed: true }
        SettingsSwitch { label: qsTr("Pre-fetch the next episode"); value: true; fixed: true }
        SettingsPicker {
            id: afterWatching
            readonly property string keep: qsTr("Keep in library")
            readonly property string cleanUp: qsTr("Stream only, then clean up")
            label: qsTr("After watching")
            options: [afterWatching.keep, afterWatching.cleanUp]
            index: pane.keep
            onChosen: (chosenIndex) => { pane.keep = chosenIndex }
        }
    }

    AdvancedSection {
        settings: pane.settings
        SettingsRow {
            label: qsTr("Buffer before start: 12 s")
            SpinBox {
                from: 0
                to: 120
                value: 12
                editable: false
                onValueModified: value = 12
            }
        }
        SettingsSwitch { label: qsTr("Offer a smaller version when playback can't keep up"); value: true; fixed: true }
    }
}
