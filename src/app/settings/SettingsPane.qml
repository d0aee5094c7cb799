import QtQuick
import QtQuick.Controls.Fusion
import QtQuick.Layouts
import Pellora.Ui
import Pellora.App

// Every settings pane: a scrolling form of the pane's sections, ending with the "Show advanced
// settings" switch that all panes share.
ScrollView {
    id: pane

    required property SettingsViewModel settings
    default property alias content: column.data

    clip: true
    contentWidth: availableWidth

    ColumnLayout {
        width: pane.availableWidth
        spacing: 18

        ColumnLayout {
            id: column
            Layout.fillWidth: true
            Layout.leftMargin: 20
            Layout.rightMargin: 20
            Layout.topMargin: 16
            spacing: 18
        }

        SettingsSection {
            Layout.leftMargin: 20
            Layout.rightMargin: 20
            Layout.bottomMargin: 20
            footer: qsTr("Reveals expert options such as custom formats, delay profiles and network tuning.")
            SettingsSwitch {
                label: qsTr("Show advanced settings")
                value: pane.settings.showAdvanced
                onToggledTo: (on) => { pane.settings.showAdvanced = on }
            }
        }
    }
}
