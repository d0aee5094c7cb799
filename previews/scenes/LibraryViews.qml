pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Window
import Pellora.Ui
import Pellora.Previews

// The shared catalogue views on sample data: the hero header with shelves of poster and wide
// cards, the poster grid with a selection, and a season's episode rows.
Window {
    id: window
    width: 1320
    height: 840
    minimumWidth: 900
    minimumHeight: 600
    visible: true
    title: "Library views"
    color: Tokens.contentBackground

    property var captureStates: ["shelves", "grid", "episodes"]
    property string captureState: "shelves"

    SampleCatalogue { id: samples }

    Component.onCompleted: ViewEnvironment.tracker = samples.tracker

    Flickable {
        id: page
        visible: window.captureState === "shelves"
        anchors.fill: parent
        contentHeight: pageColumn.height + 40
        boundsBehavior: Flickable.StopAtBounds

        Column {
            id: pageColumn
            width: page.width
            spacing: 28

            HeroHeader {
                width: parent.width
                height: 380
                flickable: page
                title: samples.hero.title
                eyebrow: samples.hero.eyebrow
                metadata: samples.hero.metadata
                quality: samples.hero.quality
                overview: samples.hero.overview
                backdrop: samples.hero.backdrop
            }
            ShelfRow {
                width: parent.width
                shelf: samples.shelf
                actions: samples.shelf.items
                hasSeeAll: true
            }
            ShelfRow {
                width: parent.width
                shelf: samples.wideShelf
                actions: samples.wideShelf.items
            }
        }
    }

    PosterGrid {
        id: grid
        visible: window.captureState === "grid"
        anchors.fill: parent
        model: samples.posters
        actions: samples.posters
        posterWidth: 160
        selection: "sample-2"
        focus: visible
    }

    ListView {
        visible: window.captureState === "episodes"
        anchors.fill: parent
        anchors.margins: 18
        spacing: 4
        model: samples.episodes
        delegate: EpisodeRow {
            width: ListView.view.width
        }
    }
}
