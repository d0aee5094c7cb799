pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Fusion
import QtQuick.Layouts
import Pellora.Ui
import Pellora.App

// The General pane: the theme, the two startup switches and the welcome guide again.
SettingsPane {
    id: pane

    required property ViewHost host

    SettingsSection {
        header: qsTr("Appearance")
        SettingsRow {
            label: qsTr("Theme")
            Row {
                spacing: 0
                Repeater {
                    model: pane.settings.appearanceLabels
                    delegate: Button {
                        required property int index
                        required property string modelData
                        text: modelData
                        checkable: true
                        checked: pane.settings.appearanceIndex === index
                        highlighted: checked
                        onClicked: pane.settings.appearanceIndex = index
                    }
                }
            }
        }
    }

    SettingsSection {
        header: qsTr("Startup")
        SettingsSwitch {
            label: qsTr("Open Pellora at login")
            value: pane.settings.launchAtLogin
            onToggledTo: (on) => { pane.settings.launchAtLogin = on }
        }
        SettingsSwitch {
            label: qsTr("Show downloads in the menu bar")
            value: pane.settings.menuBarExtra
            onToggledTo: (on) => { pane.settings.menuBarExtra = on }
        }
        BorderedButton {
            text: qsTr("Show Welcome Guide Again")
            onClicked: pane.host.requestWelcome()
        }
    }
}
