import QtQuick
import QtQuick.Layouts
import Pellora.Ui

// What a service pane shows on the sample catalogue.
SettingsSection {
    Text {
        textFormat: Text.PlainText
        text: qsTr("These settings are unavailable while running on sample data (-mockData).")
        color: Tokens.secondary
        font.pixelSize: 13
        wrapMode: Text.Wrap
        Layout.fillWidth: true
    }
}
