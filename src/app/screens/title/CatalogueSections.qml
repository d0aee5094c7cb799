pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Fusion
import Pellora.Ui
import Pellora.App

// The sections of a catalogue title below the hero: the overview, where to watch, cast and crew,
// the collection, the seasons and episodes, and "More Like This".
Column {
    id: sections

    required property TitlePageModel page

    spacing: 40
    bottomPadding: 40

    TextEdit {
        visible: sections.page.overview.length > 0
        width: Math.min(sections.width, 780)
        text: sections.page.overview
        color: Tokens.primary
        font: Tokens.textFont(Tokens.Body)
        wrapMode: TextEdit.Wrap
        readOnly: true
        selectByMouse: true
        selectionColor: Tokens.accent
    }

    Column {
        width: sections.width
        spacing: 10
        Text { text: qsTr("Where to Watch Legally"); color: Tokens.primary; font: Tokens.sectionTitle; Accessible.role: Accessible.Heading; textFormat: Text.PlainText }
        ListView {
            visible: sections.page.providers.count > 0
            width: sections.width
            height: 44
            orientation: ListView.Horizontal
            spacing: 14
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            model: sections.page.providers
            delegate: Rectangle {
                id: chip
                required property titleProvider modelData
                width: chipRow.implicitWidth + 20
                height: chipRow.implicitHeight + 14
                anchors.verticalCenter: parent ? parent.verticalCenter : undefined
                radius: height / 2
                color: Qt.rgba(Tokens.tint.r, Tokens.tint.g, Tokens.tint.b, 0.08)
                Row {
                    id: chipRow
                    x: 10
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 8
                    ArtworkView {
                        visible: chip.modelData.hasLogo
                        width: 30
                        height: 30
                        radius: 7
                        artwork: chip.modelData.hasLogo ? chip.modelData.logo : null
                    }
                    Text {
                        textFormat: Text.PlainText
                        anchors.verticalCenter: parent.verticalCenter
                        text: chip.modelData.name
                        color: Tokens.primary
                        font: Tokens.textFont(Tokens.Subheadline, Font.Medium)
                    }
                }
            }
        }
        Text {
            textFormat: Text.PlainText
            visible: sections.page.providers.count === 0
            width: sections.width
            wrapMode: Text.WordWrap
            text: sections.page.noProvidersText
            color: Tokens.secondary
            font: Tokens.textFont(Tokens.Callout)
        }
        Text {
            textFormat: Text.PlainText
            width: sections.width
            wrapMode: Text.WordWrap
            text: qsTr("Availability provided by TMDB. Check the service for current terms.")
            color: Qt.rgba(Tokens.tint.r, Tokens.tint.g, Tokens.tint.b, 0.3)
            font: Tokens.textFont(Tokens.Caption)
        }
    }

    Column {
        visible: sections.page.cast.count > 0
        width: sections.width
        spacing: 10
        Text { text: qsTr("Cast"); color: Tokens.primary; font: Tokens.sectionTitle; Accessible.role: Accessible.Heading; textFormat: Text.PlainText }
        ListView {
            width: sections.width
            height: 76 + 4 + 20 + 4 + 16
            orientation: ListView.Horizontal
            spacing: 12
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            model: sections.page.cast
            delegate: AbstractButton {
                id: card
                required property titleCast modelData
                width: 116
                height: ListView.view ? ListView.view.height : 120
                hoverEnabled: true
                Accessible.role: Accessible.Button
                Accessible.name: card.modelData.name + ", " + card.modelData.role
                onClicked: sections.page.openPerson(card.modelData.id)
                contentItem: Column {
                    spacing: 4
                    ArtworkView {
                        width: 76
                        height: 76
                        radius: 38
                        artwork: card.modelData.photo
                        opacity: card.hovered ? 0.85 : 1
                        // On the photo's edge: the list clips what lies outside its tiles.
                        FocusRing { anchors.fill: parent; anchors.margins: 0; shown: card.visualFocus }
                    }
                    Text {
                        textFormat: Text.PlainText
                        width: 116
                        text: card.modelData.name
                        color: Tokens.primary
                        font: Tokens.textFont(Tokens.Subheadline, Font.Medium)
                        elide: Text.ElideRight
                    }
                    Text {
                        textFormat: Text.PlainText
                        width: 116
                        text: card.modelData.role
                        color: Tokens.secondary
                        font: Tokens.textFont(Tokens.Caption)
                        elide: Text.ElideRight
                    }
                }
                background: null
            }
        }
    }

    Column {
        visible: sections.page.crewLine.length > 0
        width: sections.width
        spacing: 8
        Text { text: qsTr("Crew"); color: Tokens.primary; font: Tokens.sectionTitle; Accessible.role: Accessible.Heading; textFormat: Text.PlainText }
        Text {
            textFormat: Text.PlainText
            width: sections.width
            wrapMode: Text.WordWrap
            text: sections.page.crewLine
            color: Tokens.secondary
            font: Tokens.textFont(Tokens.Subheadline)
        }
    }

    Column {
        visible: sections.page.hasCollection
        width: sections.width
        spacing: 6
        Text { text: qsTr("Collection"); color: Tokens.primary; font: Tokens.sectionTitle; Accessible.role: Accessible.Heading; textFormat: Text.PlainText }
        Text { text: sections.page.collectionName; color: Tokens.primary; font: Tokens.textFont(Tokens.Headline); textFormat: Text.PlainText }
        Text {
            textFormat: Text.PlainText
            visible: sections.page.collectionOverview.length > 0
            width: sections.width
            text: sections.page.collectionOverview
            color: Tokens.secondary
            font: Tokens.textFont(Tokens.Callout)
            wrapMode: Text.WordWrap
            maximumLineCount: 2
            elide: Text.ElideRight
        }
    }

    Column {
        visible: sections.page.catalogueSeasons.count > 0
        width: sections.width
        spacing: 12
        Text { text: qsTr("Seasons & Episodes"); color: Tokens.primary; font: Tokens.sectionTitle; Accessible.role: Accessible.Heading; textFormat: Text.PlainText }
        Repeater {
            model: sections.page.catalogueSeasons
            delegate: Column {
                id: season
                required property catalogueSeason modelData
                width: sections.width
                spacing: 6
                Text { text: season.modelData.name; color: Tokens.primary; font: Tokens.textFont(Tokens.Headline); textFormat: Text.PlainText }
                Repeater {
                    model: season.modelData.episodes
                    delegate: Row {
                        id: episode
                        required property catalogueEpisode modelData
                        spacing: 12
                        topPadding: 4
                        bottomPadding: 4
                        ArtworkView {
                            width: 150
                            height: 84
                            radius: 8
                            artwork: episode.modelData.still
                        }
                        Column {
                            width: season.width - 162
                            spacing: 3
                            anchors.verticalCenter: parent.verticalCenter
                            Text {
                                textFormat: Text.PlainText
                                width: parent.width
                                text: episode.modelData.title
                                color: Tokens.primary
                                font: Tokens.textFont(Tokens.Headline)
                                elide: Text.ElideRight
                            }
                            Text {
                                textFormat: Text.PlainText
                                visible: episode.modelData.date.length > 0
                                text: episode.modelData.date
                                color: Tokens.secondary
                                font: Tokens.textFont(Tokens.Caption)
                            }
                            Text {
                                textFormat: Text.PlainText
                                visible: episode.modelData.overview.length > 0
                                width: parent.width
                                text: episode.modelData.overview
                                color: Tokens.secondary
                                font: Tokens.textFont(Tokens.Caption)
                                wrapMode: Text.WordWrap
                                maximumLineCount: 2
                                elide: Text.ElideRight
                            }
                        }
                    }
                }
            }
        }
    }

    Repeater {
        model: sections.page.relatedShelves
        // A shelf brings its own gutter: it spans the page, not the sections' inset column.
        delegate: ShelfRow {
            // The row's "shelf" role.
            required shelf
            x: -sections.x
            width: sections.width + 2 * sections.x
            onOpen: (itemId) => sections.page.openTitle(itemId)
        }
    }
}
