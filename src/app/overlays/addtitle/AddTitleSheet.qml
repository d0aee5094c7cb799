pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Fusion
import QtQuick.Layouts
import Pellora.Ui
import Pellora.App

// The add-title sheet's face: the search bar, the content state or the result rows, and the footer
// with the quality picker. Every rule is the sheet model's; this file binds and draws.
Rectangle {
    id: root

    required property AddTitleSheetModel sheet

    implicitWidth: 640
    implicitHeight: 560
    color: Tokens.windowBackground
    radius: Tokens.radiusL

    Component.onCompleted: {
        root.sheet.appear()
        field.forceActiveFocus()
    }
    Component.onDestruction: root.sheet.disappear()

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        RowLayout {
            Layout.fillWidth: true
            Layout.preferredHeight: 54
            Layout.leftMargin: 18
            Layout.rightMargin: 18
            spacing: 10

            Symbol {
                symbol: "magnifyingglass"
                size: 20
                color: Tokens.secondary
            }
            TextField {
                id: field
                Layout.fillWidth: true
                placeholderText: qsTr("Search movies and shows to add")
                placeholderTextColor: Tokens.secondary
                text: root.sheet.query
                font.pixelSize: 20
                color: Tokens.primary
                background: null
                Accessible.name: qsTr("Search TMDB")
                onTextEdited: root.sheet.query = text
                Keys.onDownPressed: event => event.accepted = root.sheet.moveSelection(1)
                Keys.onUpPressed: event => event.accepted = root.sheet.moveSelection(-1)
                Keys.onReturnPressed: root.sheet.submit()
                Keys.onEnterPressed: root.sheet.submit()
                Keys.onEscapePressed: root.sheet.done()
            }
            ProgressRing {
                visible: root.sheet.isSearching
                fraction: undefined
                lineWidth: 2
                tint: Tokens.secondary
                Layout.preferredWidth: 20
                Layout.preferredHeight: 20
            }
        }

        Rectangle { Layout.fillWidth: true; Layout.preferredHeight: 1; color: Qt.rgba(Tokens.tint.r, Tokens.tint.g, Tokens.tint.b, 0.08) }

        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true

            EmptyStateView {
                anchors.fill: parent
                visible: root.sheet.contentState !== AddTitleSheetModel.Results
                title: root.sheet.contentTitle
                message: root.sheet.contentMessage
                systemImage: root.sheet.contentSymbol
                actionTitle: root.sheet.contentActionTitle
                hasAction: root.sheet.contentActionTitle.length > 0
                onAction: root.sheet.openMetadataSettings()
            }

            ListView {
                id: list
                anchors.fill: parent
                anchors.margins: 8
                visible: root.sheet.contentState === AddTitleSheetModel.Results
                clip: true
                spacing: 2
                model: root.sheet.results
                ScrollBar.vertical: ScrollBar {}

                Connections {
                    target: root.sheet
                    function onSelectionChanged() {
                        const row = root.sheet.selectionRow()
                        if (row >= 0) list.positionViewAtIndex(row, ListView.Contain)
                    }
                }

                delegate: Rectangle {
                    id: row
                    required property string itemId
                    required property string title
                    required property string yearText
                    required property string kindText
                    required property string overview
                    required property var artwork
                    required property string trailing
                    required property bool selected
                    required property string addLabel
                    required property string spokenName

                    width: ListView.view.width
                    height: 100
                    radius: 10
                    color: row.selected ? Qt.rgba(Tokens.accent.r, Tokens.accent.g, Tokens.accent.b, 0.16) : "transparent"
                    Accessible.role: Accessible.ListItem
                    Accessible.name: row.spokenName
                    Accessible.selected: row.selected

                    TapHandler { onTapped: root.sheet.select(row.itemId) }

                    RowLayout {
                        anchors.fill: parent
                        anchors.margins: 8
                        spacing: 12

                        ArtworkView {
                            objectName: "resultPoster"
                            Layout.preferredWidth: 56
                            Layout.preferredHeight: 84
                            Layout.alignment: Qt.AlignTop
                            radius: 6
                            artwork: row.artwork
                        }
                        ColumnLayout {
                            Layout.fillWidth: true
                            Layout.alignment: Qt.AlignTop
                            spacing: 3
                            RowLayout {
                                spacing: 6
                                Text {
                                    textFormat: Text.PlainText
                                    text: row.title
                                    color: Tokens.primary
                                    font: Tokens.cardTitle
                                    elide: Text.ElideRight
                                    maximumLineCount: 1
                                    Layout.maximumWidth: 360
                                }
                                Text {
                                    textFormat: Text.PlainText
                                    visible: row.yearText.length > 0
                                    text: row.yearText
                                    color: Tokens.secondary
                                    font: Tokens.cardSubtitle
                                }
                            }
                            Text { text: row.kindText; color: Tokens.secondary; font: Tokens.metadata; textFormat: Text.PlainText }
                            Text {
                                textFormat: Text.PlainText
                                Layout.fillWidth: true
                                text: row.overview
                                color: Tokens.secondary
                                font: Tokens.body
                                wrapMode: Text.WordWrap
                                maximumLineCount: 2
                                elide: Text.ElideRight
                            }
                        }
                        StatusPill {
                            visible: row.trailing === "inLibrary"
                            text: qsTr("In Library")
                            systemImage: "checkmark"
                            kind: StatusKind.Neutral
                        }
                        ProgressRing {
                            visible: row.trailing === "adding"
                            fraction: undefined
                            lineWidth: 2
                            tint: Tokens.secondary
                            Layout.preferredWidth: 20
                            Layout.preferredHeight: 20
                        }
                        BorderedButton {
                            visible: row.trailing === "add"
                            text: qsTr("Add")
                            Accessible.name: row.addLabel
                            onClicked: root.sheet.add(row.itemId)
                        }
                    }
                }
            }
        }

        Rectangle { Layout.fillWidth: true; Layout.preferredHeight: 1; color: Qt.rgba(Tokens.tint.r, Tokens.tint.g, Tokens.tint.b, 0.08) }

        RowLayout {
            Layout.fillWidth: true
            Layout.preferredHeight: 52
            Layout.leftMargin: 18
            Layout.rightMargin: 18
            spacing: 12

            ComboBox {
                id: presets
                Layout.preferredWidth: 200
                Layout.preferredHeight: 28
                model: root.sheet.presetNames
                currentIndex: root.sheet.presetIndex
                onActivated: index => root.sheet.presetIndex = index
                // The arrows change the preset only while the list is open or the picker shows its
                // ring; once a list opened by a click closes, the keyboard is the field's again.
                Keys.onPressed: event => event.accepted = Chrome.pickerIgnoresKey(event.key, presets.popup.visible, presets.visualFocus)
                Connections {
                    target: presets.popup
                    function onClosed() { if (!presets.visualFocus) field.forceActiveFocus() }
                }
                Accessible.name: qsTr("Quality")
                leftPadding: 10
                rightPadding: 28
                contentItem: Text {
                    textFormat: Text.PlainText
                    text: root.sheet.presetLabel
                    color: Tokens.primary
                    font: Tokens.metadata
                    verticalAlignment: Text.AlignVCenter
                    elide: Text.ElideRight
                }
                indicator: Symbol {
                    x: presets.width - width - 10
                    y: (presets.height - height) / 2
                    symbol: "chevron.down"
                    color: Tokens.secondary
                    size: 10
                }
                background: Rectangle {
                    radius: Tokens.radiusS
                    color: presets.hovered || presets.popup.visible ? Qt.rgba(Tokens.tint.r, Tokens.tint.g, Tokens.tint.b, 0.14) : Qt.rgba(Tokens.tint.r, Tokens.tint.g, Tokens.tint.b, 0.08)
                    FocusRing { anchors.fill: parent; radius: Tokens.radiusS + 4; shown: presets.visualFocus }
                }
                delegate: ItemDelegate {
                    id: presetRow
                    required property int index
                    required property string modelData
                    width: presets.width
                    height: 28
                    highlighted: presets.highlightedIndex === presetRow.index
                    contentItem: Text {
                        textFormat: Text.PlainText
                        text: presetRow.modelData
                        color: Tokens.primary
                        font: Tokens.metadata
                        verticalAlignment: Text.AlignVCenter
                    }
                    background: Rectangle {
                        radius: Tokens.radiusS
                        color: presetRow.highlighted ? Qt.rgba(Tokens.accent.r, Tokens.accent.g, Tokens.accent.b, 0.3) : "transparent"
                    }
                }
                popup.background: Rectangle {
                    radius: Tokens.radiusM
                    color: Tokens.windowBackground
                    border.width: 0.5
                    border.color: Qt.rgba(Tokens.tint.r, Tokens.tint.g, Tokens.tint.b, 0.14)
                }
            }
            Text {
                textFormat: Text.PlainText
                Layout.fillWidth: true
                text: root.sheet.presetDescription
                color: Tokens.secondary
                font: Tokens.metadata
                wrapMode: Text.WordWrap
                maximumLineCount: 2
                elide: Text.ElideRight
            }
            BorderedButton {
                text: qsTr("Done")
                onClicked: root.sheet.done()
            }
        }
    }
}
