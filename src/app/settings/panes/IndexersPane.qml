import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Pellora.Ui
import Pellora.App

// Qt 6.4's Loader cannot create components bound to their file (pragma ComponentBehavior: Bound),
// and the sheets are made by Loaders, so this file goes without it: its row delegates and sheets
// reach the file's ids through their context, which qmllint does not follow, and turn its
// unqualified check off there.

// The Indexers pane: every stored row with its switch, Test, Configure… and remove, its last test
// result, and the sheets that add and edit rows.
SettingsPane {
    id: pane

    required property ViewHost host
    property alias services: indexers.services
    readonly property IndexersPaneModel pane: indexers

    IndexersPaneModel {
        id: indexers
        model: pane.host.model
        active: pane.visible
    }

    NoServicesNote { visible: !indexers.hasServices }

    SettingsSection {
        visible: indexers.hasServices

        EmptyStateView {
            visible: indexers.rows.count === 0
            Layout.fillWidth: true
            Layout.preferredHeight: 220
            title: qsTr("No indexers yet")
            message: qsTr("Pellora doesn't include any sources. Add a Torznab indexer or connect to Prowlarr.")
            systemImage: "antenna.radiowaves.left.and.right"
            actionTitle: qsTr("Add Torznab…")
            action: () => indexers.showAdd()
            secondaryActionTitle: qsTr("Add Prowlarr…")
            secondaryAction: () => indexers.showAddProwlarr()
        }

        // A positioner, not the section's layout, holds the rows: Qt 6.4's layouts can reach a
        // delegate the Repeater has just destroyed when the rows go while the pane is resized.
        // qmllint disable unqualified
        Column {
            id: rowList
            visible: indexers.rows.count > 0
            Layout.fillWidth: true
            spacing: 10

            Repeater {
                model: indexers.rows
                delegate: ColumnLayout {
                    id: row
                    required property string itemId
                    required property string name
                    required property string detail
                    required property string note
                    required property bool enabled
                    required property bool configurable
                    required property resultLine resultLine
                    required property bool testing
                    required property string removeLabel

                    width: rowList.width
                    spacing: 4

                    RowLayout {
                        Layout.fillWidth: true
                        spacing: 8
                        PelloraSwitch {
                            checked: row.enabled
                            Accessible.name: row.name
                            onToggled: {
                                indexers.setEnabled(row.itemId, checked)
                                checked = Qt.binding(() => row.enabled)
                            }
                        }
                        ColumnLayout {
                            Layout.fillWidth: true
                            spacing: 1
                            Text { text: row.name; color: Tokens.primary; font.pixelSize: 13; textFormat: Text.PlainText }
                            Text {
                                text: row.detail
                                color: Tokens.secondary
                                font.pixelSize: 11
                                elide: Text.ElideRight
                                textFormat: Text.PlainText
                                Layout.fillWidth: true
                            }
                            Text {
                                textFormat: Text.PlainText
                                visible: row.note !== ""
                                text: row.note
                                color: Tokens.secondary
                                font.pixelSize: 10
                                wrapMode: Text.Wrap
                                Layout.fillWidth: true
                            }
                        }
                        BorderedButton {
                            text: qsTr("Test")
                            controlSize: ControlSize.Small
                            enabled: !row.testing
                            onClicked: indexers.test(row.itemId)
                        }
                        BorderedButton {
                            visible: row.configurable
                            text: qsTr("Configure…")
                            controlSize: ControlSize.Small
                            onClicked: indexers.configure(row.itemId)
                        }
                        BorderedButton {
                            systemImage: "trash"
                            controlSize: ControlSize.Small
                            Accessible.name: row.removeLabel
                            PelloraToolTip.text: qsTr("Remove this indexer")
                            onClicked: indexers.remove(row.itemId)
                        }
                    }
                    ResultLine { value: row.resultLine }
                }
            }
        }

        // qmllint enable unqualified

        RowLayout {
            visible: indexers.rows.count > 0
            BorderedButton { text: qsTr("Add Torznab…"); onClicked: indexers.showAdd() }
            BorderedButton { text: qsTr("Add Prowlarr…"); onClicked: indexers.showAddProwlarr() }
        }
    }

    // qmllint disable unqualified
    ModalSheet {
        padding: 20
        fades: false
        shown: indexers.addSheet !== null
        onDismissed: indexers.addSheet.cancel()
        contentItem: Loader {
            active: indexers.addSheet !== null
            focus: true
            sourceComponent: AddIndexerSheet { sheet: indexers.addSheet }
        }
    }
    ModalSheet {
        padding: 20
        fades: false
        shown: indexers.addProwlarrSheet !== null
        onDismissed: indexers.addProwlarrSheet.cancel()
        contentItem: Loader {
            active: indexers.addProwlarrSheet !== null
            focus: true
            sourceComponent: AddProwlarrSheet { sheet: indexers.addProwlarrSheet }
        }
    }
    ModalSheet {
        padding: 20
        fades: false
        shown: indexers.solverSheet !== null
        onDismissed: indexers.solverSheet.cancel()
        contentItem: Loader {
            active: indexers.solverSheet !== null
            focus: true
            sourceComponent: EditIndexerSolverSheet { solver: indexers.solverSheet }
        }
    }
    ModalSheet {
        padding: 20
        fades: false
        shown: indexers.remoteSheet !== null
        onDismissed: indexers.remoteSheet.cancel()
        contentItem: Loader {
            active: indexers.remoteSheet !== null
            focus: true
            sourceComponent: EditRemoteIndexerSheet { remote: indexers.remoteSheet }
        }
    }
    // qmllint enable unqualified
}
