import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Pellora.Ui
import Pellora.App

// The Metadata pane: the TMDB key with Test, Save and Remove, and what they said.
SettingsPane {
    id: pane

    required property ViewHost host
    property alias services: metadata.services
    readonly property MetadataPaneModel pane: metadata

    MetadataPaneModel {
        id: metadata
        model: pane.host.model
    }

    NoServicesNote { visible: !metadata.hasServices }

    SettingsSection {
        visible: metadata.hasServices
        header: qsTr("TMDB")
        footer: qsTr("Pellora uses TMDB for posters, synopses and episode lists. Your key is stored on this computer, readable only by you, and only ever sent to TMDB.")

        SettingsRow {
            label: qsTr("API key or read access token")
            PasswordField {
                label: qsTr("API key or read access token")
                value: metadata.key
                placeholderText: metadata.keyPrompt
                Layout.preferredWidth: 260
                onEdited: (value) => { metadata.key = value }
            }
        }
        RowLayout {
            Layout.fillWidth: true
            BorderedButton { text: qsTr("Test"); enabled: metadata.canTest; onClicked: metadata.test() }
            BorderedButton { text: qsTr("Save"); enabled: metadata.canSave; onClicked: metadata.save() }
            BorderedButton {
                visible: metadata.hasStoredKey
                text: qsTr("Remove")
                onClicked: metadata.remove()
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
                    onClicked: pane.host.openExternal(metadata.keyPage)
                }
            }
        }
        ResultLine { value: metadata.resultLine }
        Text {
            visible: metadata.saveError !== ""
            text: metadata.saveError
            color: Tokens.red
            font.pixelSize: 12
            wrapMode: Text.Wrap
            textFormat: Text.PlainText
            Layout.fillWidth: true
        }
    }
}
