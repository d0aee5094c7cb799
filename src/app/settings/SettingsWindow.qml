import QtQuick
import QtQuick.Window
import Pellora.Ui
import Pellora.App

// The settings window: one of it, 620 × 520, holding the settings view. The pane it shows is the
// one "settings.tab" names, so a view that writes the preference before opening the window (or
// while it is open) chooses the pane. Its maker hands it the host and the models of the panes that
// act through the container.
PelloraWindow {
    id: window
    width: 620
    height: 520
    minimumWidth: 620
    minimumHeight: 520
    title: qsTr("Settings")

    required property ViewHost host
    required property IndexersPaneModel indexers
    required property MetadataPaneModel metadata

    SettingsView {
        anchors.fill: parent
        focus: true
        host: window.host
        indexers: window.indexers
        metadata: window.metadata
    }
}
