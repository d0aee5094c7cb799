import QtQuick
import QtQuick.Controls
import QtTest
import Pellora.App

// The main window, with its menus, used from the keyboard on the sample catalogue: the calendar's
// arrows after a menu closes with Escape, Down after a click on a sidebar row, the add sheet's
// quality picker that changes only while open or focused from the keyboard, the poster-size
// slider's step and ends, and the rows of Activity and the calendar, Home's shelves and "See All"
// and a title page's cast reached by Tab, each shown in its view and with its ring.
Item {
    id: host
    width: 100
    height: 100

    MainWindow {
        id: window
        visible: true
    }

    TestCase {
        id: test
        name: "Keyboard"
        when: windowShown

        readonly property AppModel model: AppContext.model
        readonly property RootView root: window.rootView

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
        function shown(item) {
            for (let at = item; at; at = at.parent) {
                if (!at.visible || at.opacity === 0) return false
            }
            return true
        }
        function clickOn(item) {
            const at = item.mapToItem(window.contentItem, item.width / 2, item.height / 2)
            mouseClick(window.contentItem, at.x, at.y)
        }
        function screen() {
            let shownScreen = null
            tryVerify(() => (shownScreen = test.root.currentScreen) !== null && !test.root.stack.busy, 5000)
            return shownScreen
        }
        // Presses Tab until the focused item satisfies `match`; returns it, or null.
        function tabTo(match, most = 60) {
            for (let i = 0; i < most; ++i) {
                keyClick(Qt.Key_Tab)
                const focused = window.activeFocusItem
                if (focused && match(focused)) return focused
            }
            return null
        }
        // The focused item lies inside every view it is in, and inside the window.
        function inSight(item) {
            for (let at = item.parent; at; at = at.parent) {
                if (at.contentY === undefined || at.contentItem === undefined) continue
                const p = item.mapToItem(at, 0, 0)
                if (p.y < -0.5 || p.y + item.height > at.height + 0.5 || p.x < -0.5 || p.x + item.width > at.width + 0.5)
                    return false
            }
            return true
        }
        // The focus ring drawn in `item` (a FocusRing or a ring of its own), shown.
        function ringShown(item) {
            return find(item, (child) => child !== item && child.border !== undefined && child.border.width >= 2
                        && child.color.a === 0 && shown(child)) !== null
        }

        function initTestCase() {
            tryVerify(() => test.root.shell.started, 5000)
            tryVerify(() => test.model.hasLoaded, 5000)
        }

        // Nothing lies over the window: no sheet, however it closes, takes the next test's clicks.
        function uncovered() {
            const layer = window.Overlay.overlay
            for (let i = 0; i < layer.children.length; ++i) {
                if (layer.children[i].visible) return false
            }
            return true
        }

        function init() {
            // A warning of the QML engine is a fault of a view.
            failOnWarning(/.?/)
            test.model.isAddSheetShown = false
            test.model.dismissPerson()
            test.model.path = []
            test.model.selectTab("home")
            tryVerify(() => test.root.stack.depth === 1 && !test.root.stack.busy)
            tryVerify(uncovered, 5000, "a sheet still covers the window")
            window.requestActivate()
            tryVerify(() => window.active, 5000)
            test.root.focusScreen()
        }

        function cleanup() {
            test.model.isAddSheetShown = false
            tryVerify(uncovered, 5000, "a sheet still covers the window")
        }

        function test_theMenuTitlesAreReadWithoutTheirAltMarker() {
            const bar = window.menuBar
            const names = []
            for (let i = 0; i < bar.count; ++i) names.push(bar.itemAt(i).Accessible.name)
            compare(names, ["File", "Edit", "View", "Window"])
        }

        function test_theCalendarsArrowsWorkOnceAMenuClosesWithEscape() {
            test.model.selectTab("calendar")
            const calendar = screen().screen
            tryVerify(() => calendar.periodTitle !== "", 5000)
            const bar = window.menuBar
            const title = bar.itemAt(0)
            mouseClick(title)
            const menu = bar.menuAt(0)
            tryVerify(() => menu.opened, 5000, "the File menu opens")
            keyClick(Qt.Key_Escape)
            tryVerify(() => !menu.visible, 5000)
            tryVerify(() => !title.highlighted, 2000, "the menu's title stays highlighted")
            const period = calendar.periodTitle
            keyClick(Qt.Key_Right)
            verify(calendar.periodTitle !== period, "Right after the menu closed")
            keyClick(Qt.Key_Left)
            compare(calendar.periodTitle, period)
        }

        function test_downMovesTheSidebarAfterAClickOnARow() {
            const row = find(test.root, (item) => item.Accessible.role === Accessible.ListItem && item.Accessible.name === "Movies")
            verify(row)
            clickOn(row)
            tryCompare(test.model, "selection", "movies")
            keyClick(Qt.Key_Down)
            compare(test.model.selection, "tv")
            keyClick(Qt.Key_Up)
            compare(test.model.selection, "movies")
            // A destination chosen by its shortcut takes the keyboard from the sidebar.
            keyClick(Qt.Key_5, Qt.ControlModifier)
            tryCompare(test.model, "selection", "calendar")
            const calendar = screen()
            tryVerify(() => calendar.activeFocus, 5000, "the calendar takes the keyboard")
        }

        function test_theQualityPickerChangesOnlyWhileOpenOrFocusedFromTheKeyboard() {
            test.model.isAddSheetShown = true
            let picker = null
            tryVerify(() => (picker = find(window.Overlay.overlay, (item) => item.Accessible.name === "Quality"
                                           && item.popup !== undefined && shown(item))) !== null, 5000)
            const sheet = test.root.addSheetContent.screen.sheet
            const preset = sheet.presetIndex
            clickOn(picker)
            tryVerify(() => picker.popup.opened, 5000)
            keyClick(Qt.Key_Escape)
            tryVerify(() => !picker.popup.visible, 5000)
            keyClick(Qt.Key_Down)
            compare(sheet.presetIndex, preset, "Down changed the preset unseen")
            verify(!picker.activeFocus)

            const focused = tabTo((item) => item === picker, 20)
            verify(focused, "Tab reaches the picker")
            verify(picker.visualFocus)
            verify(ringShown(picker.background), "the picker shows its focus ring")
            keyClick(Qt.Key_Down)
            verify(sheet.presetIndex !== preset, "Down moves the focused picker")
            sheet.presetIndex = preset
        }

        function test_thePosterSizeSliderHasAStepAndEnds() {
            test.model.selectTab("movies")
            const library = screen().screen
            let slider = null
            tryVerify(() => (slider = find(test.root, (item) => item.objectName === "posterSize" && shown(item))) !== null, 5000)
            const before = library.posterWidth
            library.posterWidth = 160
            slider.forceActiveFocus()
            keyClick(Qt.Key_Right)
            compare(library.posterWidth, 170)
            keyClick(Qt.Key_Left)
            keyClick(Qt.Key_Left)
            compare(library.posterWidth, 150)
            keyClick(Qt.Key_End)
            compare(library.posterWidth, library.maximumPosterWidth)
            keyClick(Qt.Key_Home)
            compare(library.posterWidth, library.minimumPosterWidth)
            library.posterWidth = before
        }

        function test_activitysRowsAreReachedByTabAndOpenedByReturn() {
            test.model.selectTab("activity")
            const activity = screen()
            tryVerify(() => activity.screen.content === ActivityScreenModel.List, 5000)
            const row = tabTo((item) => item.isLast !== undefined && item.itemId !== undefined)
            verify(row, "Tab never reached a row")
            verify(inSight(row), "the focused row is scrolled into view")
            verify(ringShown(row), "the row shows its focus ring")
            const titleID = row.titleID
            keyClick(Qt.Key_Return)
            tryCompare(test.model.path, "length", 1)
            compare(test.model.path[0], titleID)
            test.model.path = []
            tryVerify(() => test.root.stack.depth === 1 && !test.root.stack.busy)

            // A downloading row's "Watch" follows it.
            test.root.focusScreen()
            const watch = tabTo((item) => item.text === "Watch" && item.Accessible.description !== undefined)
            verify(watch, "Tab never reached a Watch button")
            verify(inSight(watch))
        }

        function test_calendarEventsAreReachedByTabAndOpenedByReturn() {
            test.model.selectTab("calendar")
            const calendar = screen().screen
            calendar.mode = CalendarScreenModel.Agenda
            tryVerify(() => calendar.content === CalendarScreenModel.Layout, 5000)
            const event = tabTo((item) => item.event !== undefined && item.compact !== undefined)
            verify(event, "Tab never reached an event")
            verify(inSight(event), "the focused event is scrolled into view")
            verify(ringShown(event), "the event shows its focus ring")
            const depth = test.model.path.length
            keyClick(Qt.Key_Return)
            tryVerify(() => test.model.path.length === depth + 1, 5000, "Return opens the event's title")
        }

        // The shelf's row of cards that holds `item`, or null.
        function shelfOf(item) {
            for (let at = item; at; at = at.parent) {
                if (at.objectName === "shelfCards") return at
            }
            return null
        }

        function test_theToolbarsButtonsShowTheirRing() {
            test.root.focusScreen()
            for (const name of ["Add to Library", "Jump to…"]) {
                const button = tabTo((item) => item.Accessible.name === name)
                verify(button, "Tab never reached " + name)
                verify(ringShown(button), name + " shows its focus ring")
            }
        }

        function test_homesShelvesAndSeeAllAreReachedByTab() {
            const card = tabTo((item) => shelfOf(item) !== null)
            verify(card, "Tab never reached a shelf")
            const cards = shelfOf(card)
            verify(inSight(cards), "the focused shelf is scrolled into view")
            keyClick(Qt.Key_Right)
            compare(cards.currentIndex, 1)
            verify(ringShown(cards.currentItem), "the chosen card shows its ring")
            const id = cards.model.idAt(1)
            keyClick(Qt.Key_Return)
            tryCompare(test.model.path, "length", 1)
            compare(test.model.path[0], id)
            test.model.path = []
            tryVerify(() => test.root.stack.depth === 1 && !test.root.stack.busy)

            test.root.focusScreen()
            const seeAll = tabTo((item) => item.objectName === "seeAll")
            verify(seeAll, "Tab never reached See All")
            verify(ringShown(seeAll))
            keyClick(Qt.Key_Return)
            tryCompare(test.model, "selection", "movies")
        }

        function test_aTitlePagesCastIsReachedByTabWithItsRing() {
            test.model.selectTab("discover")
            test.model.openTitle("movie:9101")
            let page = null
            tryVerify(() => (page = test.root.currentScreen) && page.screen !== undefined && page.screen.state === TitlePageModel.Catalogue
                      && !test.root.stack.busy, 5000)
            tryVerify(() => find(page, (item) => item.text === "Cast" && shown(item)) !== null, 5000)
            page.forceActiveFocus()
            const card = tabTo((item) => item.modelData !== undefined && item.modelData.role !== undefined)
            verify(card, "Tab never reached a cast card")
            verify(card.visualFocus)
            verify(ringShown(card.contentItem), "the cast card shows its focus ring")
            verify(inSight(card), "the focused card is scrolled into view")
        }

        function test_theAddSheetsAddButtonsAreScrolledIntoViewByTab() {
            test.model.isAddSheetShown = true
            let face = null
            tryVerify(() => test.root.addSheetContent && (face = test.root.addSheetContent.screen) !== null, 5000)
            face.sheet.query = "tidewater"
            tryVerify(() => face.sheet.contentState === AddTitleSheetModel.Results, 5000)
            const field = find(face, (item) => item.placeholderText === "Search movies and shows to add")
            field.forceActiveFocus()
            let seen = 0
            for (let i = 0; i < 30; ++i) {
                keyClick(Qt.Key_Tab)
                const focused = window.activeFocusItem
                if (!focused || focused.text !== "Add") continue
                ++seen
                verify(inSight(focused), "an Add button below the list stays hidden")
            }
            verify(seen >= 2, "Tab reached " + seen + " Add buttons")
        }
    }
}
