import QtQuick
import QtQuick.Controls.Fusion
import QtQuick.Layouts
import Pellora.Ui
import Pellora.App

// The Metadata pane: the TMDB key with Test, Save and Remove, and what they said.
SettingsPane {
    id: pane

    required property ViewHost host
    required property MetadataPaneModel metadata

    NoServicesNote { visible: !pane.metadata.hasServices }

    SettingsSection {
        visible: pane.metadata.hasServices
        header: qsTr("TMDB")
        footer: qsTr("Pellora uses TMDB for posters, synopses and episode lists. Your key is stored on this computer, readable only by you, and only ever sent to TMDB.")

        SettingsRow {
            label: qsTr("API key or read access token")
            PasswordField {
                label: qsTr("API key or read access token")
                value: pane.metadata.key
                placeholderText: pane.metadata.keyPrompt
                Layout.preferredWidth: 260
                onEdited: (value) => { pane.metadata.key = value }
            }
        }
        RowLayout {
            Layout.fillWidth: true
            BorderedButton { text: qsTr("Test"); enabled: pane.metadata.canTest; onClicked: pane.metadata.test() }
            BorderedButton { text: qsTr("Save"); enabled: pane.metadata.canSave; onClicked: pane.metadata.save() }
            BorderedButton {
                visible: pane.metadata.hasStoredKey
                destructive: true
                text: qsTr("Remove")
                onClicked: pane.metadata.remove()
            }
            Item { Layout.fillWidth: true }
            Text {
                textFormat: Text.PlainText
                text: qsTr("Get a free key")
                color: Tokens.accent
                font.pixelSize: 13
                font.underline: link.containsMouse
                MouseArea {
                    id: link
                    anchors.fill: parent
                    hoverEnabled: true
                    cursorShape: Qt.PointingHandCursor
                    onClicked: pane.host.openExternal(pane.metadata.keyPage)
                }
            }
        }
        ResultLine { value: pane.metadata.resultLine }
        Text {
            visible: pane.metadata.saveError !== ""
            text: pane.metadata.saveError
            color: Tokens.red
            font.pixelSize: 12
            wrapMode: Text.Wrap
            textFormat: Text.PlainText
            Layout.fillWidth: true
        }
    }
}
