import QtQuick
import QtQuick.Layouts
import Pellora.App

// A pane's "Advanced" section, present only while advanced settings are shown.
SettingsSection {
    required property SettingsViewModel settings

    visible: settings.showAdvanced
    header: qsTr("Advanced")
}
