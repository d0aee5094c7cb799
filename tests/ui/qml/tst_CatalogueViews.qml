pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtTest
import Pellora.Ui
import Pellora.Previews

// Clicks and keys of the grid, the shelf's scroll buttons and the episode row's click.
Item {
    id: root
    width: 1000
    height: 700

    SampleCatalogue { id: samples }

    PosterGrid {
        id: grid
        // 4 columns of 160 points: (800 − 56 + 18) / (160 + 18) = 4.28.
        width: 800
        height: 700
        model: samples.posters
        posterWidth: 160
    }
    SignalSpy { id: opened; target: grid; signalName: "open" }
    SignalSpy { id: played; target: grid; signalName: "play" }
    SignalSpy { id: cancelled; target: grid; signalName: "cancel" }

    ShelfRow {
        id: shelf
        y: 0
        width: 1000
        visible: false
        shelf: samples.shelf
    }

    Component {
        id: rowComponent
        EpisodeRow {}
    }
    Component {
        id: heroComponent
        HeroHeader {
            width: 1100
            title: "A Title Without Artwork"
            eyebrow: "Continue Watching"
            metadata: ["2024", "2h 10m"]
            overview: "A long overview that takes its three lines under the title, as a title page's does."
            backdrop: ({url: "", hue: 0.6, symbol: "film", variant: 1})
        }
    }

    TestCase {
        name: "CatalogueViews"
        when: windowShown

        function init() {
            samples.showPosters("")
            grid.visible = true
            shelf.visible = false
            grid.selection = ""
            opened.clear()
            played.clear()
            cancelled.clear()
        }

        // A generated backdrop's symbol lies wholly in the header's seen part, above its texts,
        // however tall the header.
        function test_aHeroWithoutArtworkKeepsItsSymbolInSight_data() {
            return [{tag: "home", height: 380}, {tag: "title page", height: 480}]
        }
        function test_aHeroWithoutArtworkKeepsItsSymbolInSight(data) {
            const hero = createTemporaryObject(heroComponent, root, {height: data.height})
            waitForRendering(hero)
            const findArt = (item) => {
                if (item.symbolRect !== undefined) return item
                for (let i = 0; i < item.children.length; ++i) {
                    const found = findArt(item.children[i])
                    if (found) return found
                }
                return null
            }
            const art = findArt(hero)
            verify(art, "the backdrop")
            const drawn = art.symbolRect()
            verify(drawn.width > 0, "a symbol is drawn")
            const top = art.mapToItem(hero, drawn.x, drawn.y)
            verify(top.y >= 0, "the symbol's top is in sight: " + top.y)
            const texts = hero.children[hero.children.length - 1]
            verify(top.y + drawn.height <= texts.y, "the symbol ends above the texts: " + (top.y + drawn.height) + " > " + texts.y)
        }

        function test_aGridThatFitsShowsNoScrollBar() {
            const bar = grid.view.ScrollBar.vertical
            grid.height = 5000
            compare(bar.policy, ScrollBar.AlwaysOff)
            grid.height = 200
            compare(bar.policy, ScrollBar.AlwaysOn)
            grid.height = 700
        }

        function test_clickSelectsFocusesAndOpens() {
            compare(grid.columns, 4)
            // The second card of the first row.
            mouseClick(grid, 28 + grid.cellWidth + 18 + 40, 80)
            compare(grid.selection, "sample-1")
            verify(grid.view.activeFocus)
            compare(opened.count, 1)
            compare(opened.signalArguments[0][0], "sample-1")
        }

        function test_keysMoveTheSelection_data() {
            return [
                {tag: "down into a short row", from: "sample-6", key: Qt.Key_Down, to: "sample-10"},
                {tag: "down on the last row", from: "sample-9", key: Qt.Key_Down, to: "sample-9"},
                {tag: "right on the last", from: "sample-11", key: Qt.Key_Right, to: "sample-11"},
                {tag: "up on the first row", from: "sample-2", key: Qt.Key_Up, to: "sample-2"},
                {tag: "page down", from: "sample-0", key: Qt.Key_PageDown, to: "sample-11"},
                {tag: "home", from: "sample-7", key: Qt.Key_Home, to: "sample-0"},
                {tag: "no selection: left", from: "", key: Qt.Key_Left, to: "sample-0"},
            ]
        }
        function test_keysMoveTheSelection(data) {
            grid.selection = data.from
            grid.view.forceActiveFocus()
            keyClick(data.key)
            compare(grid.selection, data.to)
        }

        function test_requests() {
            grid.view.forceActiveFocus()
            keyClick(Qt.Key_Return)
            compare(played.count, 0)
            grid.selection = "sample-3"
            keyClick(Qt.Key_Return)
            compare(played.count, 1)
            keyClick(Qt.Key_Down, Qt.ControlModifier)
            compare(opened.count, 1)
            keyClick(Qt.Key_Down, Qt.ShiftModifier)
            compare(grid.selection, "sample-3")
            keyClick(Qt.Key_Escape)
            compare(cancelled.count, 0)
            grid.hasCancel = true
            keyClick(Qt.Key_Escape)
            compare(cancelled.count, 1)
            grid.hasCancel = false
        }

        function test_shelfPagesThroughItsCards() {
            grid.visible = false
            shelf.visible = true
            // 1000 points show six poster cards: a step of five.
            compare(shelf.pageStep, 5)
            shelf.position = ""
            shelf.scroll(shelf.pageStep)
            compare(shelf.position, "sample-5")
            shelf.scroll(shelf.pageStep)
            compare(shelf.position, "sample-10")
            shelf.scroll(shelf.pageStep)
            compare(shelf.position, "sample-11")
            shelf.position = "gone"
            shelf.scroll(-shelf.pageStep)
            compare(shelf.position, "sample-0")
        }

        // Typing a search hands the grid a shorter list at each key: the cards of the rows that go
        // draw nothing while they are taken down, and say nothing about it.
        function test_aNarrowingListLeavesNoWarning() {
            failOnWarning(/./)
            for (const text of ["a", "al", "alt", "", "e", "zzz", "", "low", "o", ""]) {
                samples.showPosters(text)
                grid.view.forceLayout()
                wait(0)
            }
            compare(grid.model.count, 12)
        }

        function test_episodeRowPlaysUnlessUnaired() {
            grid.visible = false
            const values = [{index: 0, plays: 1}, {index: 5, plays: 0}]
            for (const value of values) {
                const row = createTemporaryObject(rowComponent, root, {
                    width: 800,
                    episode: samples.episodes.valueAt(value.index, "episode")
                })
                let plays = 0
                row.play.connect(() => ++plays)
                mouseClick(row, 300, row.height / 2)
                compare(plays, value.plays, "row " + value.index)
            }
        }
    }
}
