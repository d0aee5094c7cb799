import QtQuick
import QtQuick.Controls
import QtTest
import Pellora.App

// The main window's content on the sample catalogue, used with the mouse and the keyboard: an
// overlay takes the clicks it covers, the shown destination takes the keyboard (the calendar's
// arrows after any click, Tab to the library grid), the sidebar moves with Up and Down, and the
// calendar loads again when it comes back from a title page.
Item {
    id: window
    width: 1320
    height: 840

    RootView {
        id: root
        anchors.fill: parent
    }

    TestCase {
        id: test
        name: "RootView"
        when: windowShown

        readonly property AppModel model: AppContext.model

        function find(item, match) {
            if (!item) return null
            if (match(item)) return item
            const children = item.children
            for (let i = 0; i < children.length; ++i) {
                const found = find(children[i], match)
                if (found) return found
            }
            return null
        }
        function findAll(item, match, found = []) {
            if (!item) return found
            if (match(item)) found.push(item)
            const children = item.children
            for (let i = 0; i < children.length; ++i) findAll(children[i], match, found)
            return found
        }
        function shown(item) {
            for (let at = item; at; at = at.parent) {
                if (!at.visible || at.opacity === 0) return false
            }
            return true
        }
        function sidebar() {
            return find(root, (item) => item.activeCount !== undefined && item.selection !== undefined)
        }
        function sidebarRow(title) {
            return find(sidebar(), (item) => item.text === title && item.font !== undefined)
        }
        function clickOn(item) {
            const at = item.mapToItem(window, item.width / 2, item.height / 2)
            mouseClick(window, at.x, at.y)
        }
        function screen() {
            return root.currentScreen
        }
        function calendar() {
            tryVerify(() => screen() && screen().screen !== undefined && screen().windowTitle === "Calendar")
            return screen().screen
        }
        function libraryGrid() {
            let grid = null
            tryVerify(() => (grid = find(root, (item) => item.objectName === "libraryGrid" && shown(item))) !== null, 5000)
            return grid
        }

        function initTestCase() {
            tryVerify(() => root.shell.started)
            // Nothing lies over the window (the harness has seen the welcome guide).
            tryVerify(() => {
                const layer = window.Overlay.overlay
                for (let i = 0; i < layer.children.length; ++i) {
                    if (layer.children[i].visible) return false
                }
                return true
            }, 5000, "no sheet covers the window")
            tryVerify(() => test.model.hasLoaded, 5000)
        }

        function init() {
            // A warning of the QML engine is a fault of a view.
            failOnWarning(/.?/)
            test.model.isPaletteShown = false
            test.model.path = []
            test.model.selectTab("home")
            tryVerify(() => root.stack.depth === 1 && !root.stack.busy)
            window.forceActiveFocus()
        }

        function test_aClickOnThePalettesBackgroundSelectsNothingBeneath() {
            test.model.isPaletteShown = true
            tryVerify(() => root.paletteView.opacity === 1)
            clickOn(sidebarRow("Calendar"))
            tryCompare(test.model, "isPaletteShown", false)
            compare(test.model.selection, "home")
        }

        function test_theCalendarsArrowsMoveThePeriodWhateverWasClicked() {
            clickOn(sidebarRow("Calendar"))
            tryCompare(test.model, "selection", "calendar")
            const calendarModel = calendar()
            let title = calendarModel.periodTitle
            keyClick(Qt.Key_Right)
            verify(calendarModel.periodTitle !== title, "Right after a sidebar click")

            clickOn(find(screen(), (item) => item.text === "Week" && item.checked !== undefined))
            compare(calendarModel.mode, CalendarScreenModel.Week)
            title = calendarModel.periodTitle
            keyClick(Qt.Key_Right)
            compare(calendarModel.mode, CalendarScreenModel.Week)
            verify(calendarModel.periodTitle !== title, "Right after a click on the Week segment")

            clickOn(find(screen(), (item) => item.text === "Today" && item.prominent !== undefined))
            title = calendarModel.periodTitle
            keyClick(Qt.Key_Left)
            verify(calendarModel.periodTitle !== title, "Left after a click on Today")
        }

        function test_theCalendarLoadsAgainOnTheReturnFromATitlePage() {
            test.model.selectTab("calendar")
            const calendarModel = calendar()
            tryCompare(calendarModel, "shown", true)
            test.model.openTitle("not-a-library-title")
            tryVerify(() => root.stack.depth === 2 && !root.stack.busy)
            tryCompare(calendarModel, "shown", false)
            test.model.path = []
            tryVerify(() => root.stack.depth === 1 && !root.stack.busy)
            tryCompare(calendarModel, "shown", true)
            keyClick(Qt.Key_Right)  // and it has the keyboard again
            verify(calendarModel.periodTitle !== "")
        }

        function test_theLibraryGridTakesTheKeyboardAndTabReachesIt() {
            keyClick(Qt.Key_3, Qt.ControlModifier)
            tryCompare(test.model, "selection", "movies")
            const grid = libraryGrid()
            tryVerify(() => grid.activeFocus, 5000, "the shown library takes the keyboard")
            const field = find(root, (item) => item.objectName === "librarySearch")
            verify(field)
            field.forceActiveFocus()
            let reached = false
            for (let i = 0; i < 12 && !reached; ++i) {
                keyClick(Qt.Key_Tab)
                reached = grid.activeFocus
            }
            verify(reached, "Tab reaches the grid")
        }

        function test_aPostersMenuListsItsActions() {
            test.model.selectTab("movies")
            const grid = libraryGrid()
            let card = null
            tryVerify(() => (card = find(grid, (item) => item.artworkHeight !== undefined && item.item && shown(item))) !== null,
                      5000)
            verify(card.hasMenu)
            mouseClick(card, card.width / 2, 40, Qt.RightButton)
            let title = null
            tryVerify(() => (title = find(window.Overlay.overlay,
                                          (item) => item.objectName === "menuTitle" && item.text !== "" && shown(item))) !== null,
                      5000, "the poster's menu shows its rows")
            keyClick(Qt.Key_Escape)
            // Opened again, it holds one row for each action, none left from before and none empty.
            const actions = card.actions.actionsFor(card.item.itemId)
            verify(actions.length > 0)
            tryVerify(() => !shown(title), 5000)
            mouseClick(card, card.width / 2, 40, Qt.RightButton)
            tryVerify(() => findAll(window.Overlay.overlay, (item) => item.objectName === "menuTitle" && shown(item)).length
                      === actions.length, 5000, "one row for each action")
            verify(findAll(window.Overlay.overlay, (item) => item.objectName === "menuTitle" && shown(item)
                           && item.text === "").length === 0, "no row without its action")
            keyClick(Qt.Key_Escape)
        }

        function test_upAndDownMoveThroughTheSidebar() {
            test.model.selectTab("movies")
            const bar = sidebar()
            bar.forceActiveFocus()
            keyClick(Qt.Key_Down)
            compare(test.model.selection, "tv")
            keyClick(Qt.Key_Down)
            compare(test.model.selection, "calendar")
            verify(bar.activeFocus, "the keyboard stays in the sidebar")
            keyClick(Qt.Key_Up)
            compare(test.model.selection, "tv")
        }

        function test_theQuickPreviewTakesTheClicksItCovers() {
            test.model.selectTab("movies")
            const grid = libraryGrid()
            tryVerify(() => grid.activeFocus, 5000)
            const library = screen().screen
            keyClick(Qt.Key_Right)
            verify(library.selection !== "")
            keyClick(Qt.Key_Space)
            tryCompare(library, "hasPreview", true)
            const card = find(root, (item) => item.objectName === "previewCard")
            verify(card)
            const inside = card.mapToItem(window, 20, card.height - 12)
            mouseClick(window, inside.x, inside.y)
            compare(library.hasPreview, true, "a click on the card keeps the preview")

            // The first poster lies under the dimming layer at the grid's top left.
            const over = grid.mapToItem(window, 60, 80)
            mouseClick(window, over.x, over.y)
            tryCompare(library, "hasPreview", false)
            compare(test.model.path.length, 0, "the poster beneath did not open")
        }
    }
}
