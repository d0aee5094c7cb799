pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Fusion
import Pellora.Ui
import Pellora.App

// The sections of a library title below the hero: the download line, the seasons of a series or
// the file facts of a film, and the cast names.
Column {
    id: sections

    required property TitlePageModel page

    spacing: 24
    bottomPadding: 40

    // The download line: queued, or the live progress card.
    Row {
        visible: sections.page.downloadKind === TitlePageModel.Queued
        spacing: 8
        StatusPill { text: qsTr("Queued"); systemImage: "clock"; kind: StatusKind.Neutral }
        Text {
            textFormat: Text.PlainText
            anchors.verticalCenter: parent.verticalCenter
            text: qsTr("Waiting for a free download slot.")
            color: Tokens.secondary
            font: Tokens.textFont(Tokens.Body)
        }
    }
    Rectangle {
        visible: sections.page.downloadKind === TitlePageModel.Downloading
        width: sections.width
        height: card.implicitHeight + 32
        radius: 16
        color: Tokens.cardFill
        Accessible.role: Accessible.StaticText
        Accessible.name: sections.page.downloadHeadline + ", " + sections.page.downloadDetail

        Row {
            id: card
            x: 16
            anchors.verticalCenter: parent.verticalCenter
            spacing: 16
            ProgressRing {
                width: 30
                height: 30
                anchors.verticalCenter: parent.verticalCenter
                fraction: sections.page.downloadFraction
                lineWidth: 3.5
                tint: Tokens.accent
            }
            Column {
                spacing: 1
                anchors.verticalCenter: parent.verticalCenter
                Text {
                    textFormat: Text.PlainText
                    text: sections.page.downloadHeadline
                    color: Tokens.primary
                    font: Tokens.textFont(Tokens.Headline)
                }
                Text {
                    textFormat: Text.PlainText
                    text: sections.page.downloadDetail
                    color: Tokens.secondary
                    font: Tokens.textFont(Tokens.Subheadline)
                }
            }
        }
    }

    // Seasons of a series.
    Column {
        visible: sections.page.isSeries
        width: sections.width
        spacing: 16

        Text { text: qsTr("Seasons"); color: Tokens.primary; font: Tokens.sectionTitle; Accessible.role: Accessible.Heading; textFormat: Text.PlainText }

        Repeater {
            model: sections.page.seasons
            delegate: Column {
                id: block

                required property string itemId
                required property int number
                required property string title
                required property string countText
                required property bool expanded
                required property EpisodeListModel episodes
                required property string playLabel
                required property string playFromStartLabel

                width: sections.width
                topPadding: 4
                bottomPadding: 4

                Item {
                    width: block.width
                    height: Math.max(toggle.implicitHeight, playSeason.implicitHeight) + 12

                    AbstractButton {
                        id: toggle
                        anchors.verticalCenter: parent.verticalCenter
                        implicitWidth: toggleRow.implicitWidth
                        implicitHeight: toggleRow.implicitHeight
                        Accessible.role: Accessible.Button
                        Accessible.name: block.title
                        readonly property string expandedText: qsTr("Expanded")
                        readonly property string collapsedText: qsTr("Collapsed")
                        readonly property string hint: qsTr("Shows or hides episodes")
                        Accessible.description: (block.expanded ? toggle.expandedText : toggle.collapsedText) + ", " + toggle.hint
                        onClicked: sections.page.toggleSeason(block.number)

                        contentItem: Row {
                            id: toggleRow
                            spacing: 8
                            Item {
                                width: 14
                                height: seasonTitle.height
                                Symbol {
                                    anchors.centerIn: parent
                                    symbol: "chevron.right"
                                    size: 12
                                    color: Tokens.secondary
                                    rotation: block.expanded ? 90 : 0
                                    Behavior on rotation { enabled: !Accessibility.reduceMotion; NumberAnimation { duration: Tokens.snappyDuration; easing: Tokens.snappy } }
                                }
                            }
                            Text {
                                id: seasonTitle
                                textFormat: Text.PlainText
                                text: block.title
                                color: Tokens.primary
                                font: Tokens.textFont(Tokens.Title3, Font.DemiBold)
                            }
                            Text {
                                textFormat: Text.PlainText
                                anchors.baseline: seasonTitle.baseline
                                text: block.countText
                                color: Tokens.secondary
                                font: Tokens.textFont(Tokens.Subheadline)
                            }
                        }
                        background: null
                    }

                    Row {
                        anchors.right: parent.right
                        anchors.verticalCenter: parent.verticalCenter
                        spacing: 16
                        BorderedButton {
                            id: playSeason
                            text: qsTr("Play Season")
                            systemImage: "play.fill"
                            Accessible.name: block.playLabel
                            onClicked: sections.page.playSeason(block.number, false)
                        }
                        BorderedButton {
                            text: qsTr("Play from Episode 1")
                            systemImage: "backward.end.fill"
                            Accessible.name: block.playFromStartLabel
                            onClicked: sections.page.playSeason(block.number, true)
                        }
                    }
                }

                Column {
                    visible: block.expanded
                    width: block.width
                    topPadding: 4
                    Repeater {
                        id: episodeRows
                        model: block.expanded ? block.episodes : null
                        delegate: Column {
                            id: episodeItem
                            required property episodeRowValue episode
                            required property int index
                            width: block.width
                            EpisodeRow {
                                width: parent.width
                                episode: episodeItem.episode
                                onPlay: sections.page.playEpisode(episodeItem.episode.itemId)
                                onToggleWatched: sections.page.toggleWatched(episodeItem.episode.itemId)
                            }
                            Rectangle {
                                visible: episodeItem.index < episodeRows.count - 1
                                x: 160
                                width: parent.width - 160
                                height: 1
                                color: Qt.rgba(Tokens.tint.r, Tokens.tint.g, Tokens.tint.b, 0.08)
                            }
                        }
                    }
                }
            }
        }
    }

    // The file facts of a film.
    Column {
        visible: !sections.page.isSeries && sections.page.fileInfo.length > 0
        spacing: 8
        Text { text: qsTr("File"); color: Tokens.primary; font: Tokens.sectionTitle; Accessible.role: Accessible.Heading; textFormat: Text.PlainText }
        Row {
            spacing: 8
            Repeater {
                model: sections.page.fileInfo
                delegate: StatusPill {
                    required property string modelData
                    text: modelData
                    kind: StatusKind.Neutral
                }
            }
        }
    }

    // The cast names.
    Column {
        visible: sections.page.castNames.length > 0
        spacing: 10
        Text { text: qsTr("Cast"); color: Tokens.primary; font: Tokens.sectionTitle; Accessible.role: Accessible.Heading; textFormat: Text.PlainText }
        Flow {
            width: sections.width
            spacing: 16
            Accessible.role: Accessible.StaticText
            Accessible.name: sections.page.castLabel
            Repeater {
                model: sections.page.castNames
                delegate: Row {
                    id: castRow
                    required property string modelData
                    spacing: 8
                    Symbol { anchors.verticalCenter: parent.verticalCenter; symbol: "person.crop.circle.fill"; size: 22; color: Qt.rgba(Tokens.tint.r, Tokens.tint.g, Tokens.tint.b, 0.3) }
                    Text { anchors.verticalCenter: parent.verticalCenter; text: castRow.modelData; color: Tokens.primary; font: Tokens.textFont(Tokens.Subheadline); textFormat: Text.PlainText }
                }
            }
        }
    }
}
