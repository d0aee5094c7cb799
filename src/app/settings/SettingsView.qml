pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Fusion
import QtQuick.Layouts
import Pellora.Ui
import Pellora.App

// The settings window's content: the eight panes under a row of tabs. The pane shown is the one
// "settings.tab" names, so a write made anywhere switches it at once. The Indexers and Metadata
// panes draw the models it is handed (the window's, or a picture's over sample rows).
Item {
    id: view

    required property ViewHost host
    required property IndexersPaneModel indexers
    required property MetadataPaneModel metadata
    readonly property SettingsViewModel settings: settings

    implicitWidth: 620
    implicitHeight: 520

    SettingsViewModel { id: settings }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        Row {
            id: tabs
            Layout.alignment: Qt.AlignHCenter
            Layout.topMargin: 8
            Layout.bottomMargin: 6
            spacing: 2

            Repeater {
                model: settings.tabTitles
                delegate: AbstractButton {
                    id: tab
                    required property int index
                    required property string modelData
                    readonly property bool selected: settings.tabIndex === index
                    width: 70
                    height: 52
                    hoverEnabled: true
                    Accessible.name: modelData
                    Accessible.role: Accessible.PageTab
                    onClicked: settings.tabIndex = index
                    background: Rectangle {
                        radius: 6
                        color: tab.selected ? Tokens.selectionFill : tab.hovered ? Qt.rgba(Tokens.tint.r, Tokens.tint.g, Tokens.tint.b, 0.06) : "transparent"
                    }
                    contentItem: Column {
                        spacing: 3
                        topPadding: 6
                        Symbol {
                            anchors.horizontalCenter: parent.horizontalCenter
                            symbol: settings.tabSymbols[tab.index]
                            size: 20
                            color: tab.selected ? Tokens.accent : Tokens.secondary
                        }
                        Text {
                            textFormat: Text.PlainText
                            anchors.horizontalCenter: parent.horizontalCenter
                            text: tab.modelData
                            font.pixelSize: 11
                            color: tab.selected ? Tokens.primary : Tokens.secondary
                        }
                    }
                }
            }
        }

        Rectangle {
            Layout.fillWidth: true
            implicitHeight: 0.5
            color: Qt.rgba(Tokens.tint.r, Tokens.tint.g, Tokens.tint.b, 0.12)
        }

        StackLayout {
            Layout.fillWidth: true
            Layout.fillHeight: true
            currentIndex: settings.tabIndex

            GeneralPane { settings: view.settings; host: view.host }
            LibraryPane { settings: view.settings }
            MetadataPane { settings: view.settings; host: view.host; metadata: view.metadata }
            IndexersPane { settings: view.settings; host: view.host; indexers: view.indexers }
            DownloadsPane { settings: view.settings }
            StreamingPane { settings: view.settings }
            PlaybackPane { settings: view.settings }
            SubtitlesPane { settings: view.settings }
        }
    }
}
