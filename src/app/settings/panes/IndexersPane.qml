pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls.Fusion
import QtQuick.Layouts
import Pellora.Ui
import Pellora.App

// The Indexers pane: every stored row with its switch, Test, Configure… and remove, its last test
// result, and the sheets that add and edit rows.
SettingsPane {
    id: pane

    required property ViewHost host
    required property IndexersPaneModel indexers

    // The rows reload only while the pane is on screen.
    ActiveWhileShown { target: pane.indexers; item: pane; value: pane.visible }

    NoServicesNote { visible: !pane.indexers.hasServices }

    SettingsSection {
        visible: pane.indexers.hasServices

        EmptyStateView {
            visible: pane.indexers.rows.count === 0
            Layout.fillWidth: true
            Layout.preferredHeight: 220
            title: qsTr("No indexers yet")
            message: qsTr("Pellora doesn't include any sources. Add a Torznab indexer or connect to Prowlarr.")
            systemImage: "antenna.radiowaves.left.and.right"
            actionTitle: qsTr("Add Torznab…")
            hasAction: true
            onAction: pane.indexers.showAdd()
            secondaryActionTitle: qsTr("Add Prowlarr…")
            hasSecondaryAction: true
            onSecondaryAction: pane.indexers.showAddProwlarr()
        }

        // A positioner, not the section's layout, holds the rows: Qt 6.4's layouts can reach a
        // delegate the Repeater has just destroyed when the rows go while the pane is resized.
        Column {
            id: rowList
            visible: pane.indexers.rows.count > 0
            Layout.fillWidth: true
            spacing: 10

            Repeater {
                model: pane.indexers.rows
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
                                pane.indexers.setEnabled(row.itemId, checked)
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
                            onClicked: pane.indexers.test(row.itemId)
                        }
                        BorderedButton {
                            visible: row.configurable
                            text: qsTr("Configure…")
                            controlSize: ControlSize.Small
                            onClicked: pane.indexers.configure(row.itemId)
                        }
                        BorderedButton {
                            systemImage: "trash"
                            controlSize: ControlSize.Small
                            Accessible.name: row.removeLabel
                            PelloraToolTip.text: qsTr("Remove this indexer")
                            onClicked: pane.indexers.remove(row.itemId)
                        }
                    }
                    ResultLine { value: row.resultLine }
                }
            }
        }

        RowLayout {
            visible: pane.indexers.rows.count > 0
            BorderedButton { text: qsTr("Add Torznab…"); onClicked: pane.indexers.showAdd() }
            BorderedButton { text: qsTr("Add Prowlarr…"); onClicked: pane.indexers.showAddProwlarr() }
        }
    }

    // A sheet's form, made each time the sheet opens with its model handed to it once, at its
    // making: the pane lets go of the model before the form goes, and a form bound to the pane's
    // pointer would read the model's fields through null until then.
    component SheetFormHost: Loader {
        id: formHost
        required property QtObject model
        required property url form
        property string modelProperty: "sheet"

        focus: true

        function load(): void {
            if (!formHost.model) {
                formHost.source = ""
                return
            }
            const properties = {}
            properties[formHost.modelProperty] = formHost.model
            formHost.setSource(formHost.form, properties)
        }

        onModelChanged: load()
        Component.onCompleted: load()
    }

    ModalSheet {
        padding: 20
        fades: false
        shown: !!pane.indexers.addSheet
        onDismissed: pane.indexers.addSheet.cancel()
        contentItem: SheetFormHost { model: pane.indexers.addSheet; form: "../sheets/AddIndexerSheet.qml" }
    }
    ModalSheet {
        padding: 20
        fades: false
        shown: !!pane.indexers.addProwlarrSheet
        onDismissed: pane.indexers.addProwlarrSheet.cancel()
        contentItem: SheetFormHost { model: pane.indexers.addProwlarrSheet; form: "../sheets/AddProwlarrSheet.qml" }
    }
    ModalSheet {
        padding: 20
        fades: false
        shown: !!pane.indexers.solverSheet
        onDismissed: pane.indexers.solverSheet.cancel()
        contentItem: SheetFormHost {
            model: pane.indexers.solverSheet
            form: "../sheets/EditIndexerSolverSheet.qml"
            modelProperty: "solver"
        }
    }
    ModalSheet {
        padding: 20
        fades: false
        shown: !!pane.indexers.remoteSheet
        onDismissed: pane.indexers.remoteSheet.cancel()
        contentItem: SheetFormHost {
            model: pane.indexers.remoteSheet
            form: "../sheets/EditRemoteIndexerSheet.qml"
            modelProperty: "remote"
        }
    }
}
