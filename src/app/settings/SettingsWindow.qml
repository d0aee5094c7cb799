import QtQuick
import QtQuick.Window
import Pellora.Ui
import Pellora.App

// The settings window: one of it, 620 × 520, holding the settings view. The pane it shows is the
// one "settings.tab" names, so a view that writes the preference before opening the window (or
// while it is open) chooses the pane.
PelloraWindow {
    id: window
    width: 620
    height: 520
    minimumWidth: 620
    minimumHeight: 520
    title: qsTr("Settings")

    required property ViewHost host

    SettingsView {
        anchors.fill: parent
        focus: true
        host: window.host
    }
}
