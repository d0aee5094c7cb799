import QtQuick
import QtQuick.Controls
import QtTest
import Pellora.App

// The main window at its smallest size, 900 × 600, with its menu bar, on the sample catalogue:
// a scrolled title page draws the toolbar's bar under Back, related shelves keep the page's one
// gutter, the add sheet's placeholder is legible, its posters rounded and its rows reached by the
// arrows, the sheets stay below the menu bar, the calendar's days are reached and chosen by
// keyboard, and the week's event titles wrap instead of being cut short.
Item {
    id: host
    width: 100
    height: 100

    ApplicationWindow {
        id: window
        width: 900
        height: 600
        visible: true
        menuBar: AppMenuBar {}

        RootView {
            id: root
            anchors.fill: parent
        }
    }

    // The guide laid out together with the window it opens in.
    Component {
        id: welcomeWindow
        Window {
            readonly property Item guide: content
            width: 800
            height: 560
            visible: true
            WelcomeSheet {
                id: content
                anchors.fill: parent
            }
        }
    }

    TestCase {
        id: test
        name: "Layout"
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
        function findAll(item, match, into) {
            if (!item) return into
            if (match(item)) into.push(item)
            for (let i = 0; i < item.children.length; ++i) findAll(item.children[i], match, into)
            return into
        }
        function shown(item) {
            for (let at = item; at; at = at.parent) {
                if (!at.visible || at.opacity === 0) return false
            }
            return true
        }
        function inWindow(item) {
            return item.mapToItem(window.contentItem, 0, 0)
        }
        // WCAG's contrast of a (possibly translucent) text colour on an opaque background.
        function luminance(c) {
            const channel = v => v <= 0.04045 ? v / 12.92 : Math.pow((v + 0.055) / 1.055, 2.4)
            return 0.2126 * channel(c.r) + 0.7152 * channel(c.g) + 0.0722 * channel(c.b)
        }
        function contrast(text, background) {
            const a = text.a
            const drawn = Qt.rgba(text.r * a + background.r * (1 - a), text.g * a + background.g * (1 - a),
                                  text.b * a + background.b * (1 - a), 1)
            const x = luminance(drawn) + 0.05
            const y = luminance(background) + 0.05
            return x > y ? x / y : y / x
        }
        function titlePage() {
            let page = null
            tryVerify(() => (page = root.currentScreen) && page.screen !== undefined && page.scrolledUnder !== undefined
                      && !root.stack.busy, 5000)
            return page
        }
        // The opened modal sheet whose content is the file `name` (its content is handed the sheet).
        // The open sheet that shows the view of that file: the popup's item, with the view's
        // destination host as its content.
        function openSheet(name) {
            let host = null
            tryVerify(() => (host = find(window.Overlay.overlay, (item) => item.destination !== undefined && item.screen
                                         && String(item.destination.url).endsWith(name) && item.parent.opacity === 1
                                         && item.parent.scale === 1)) !== null,
                      5000)
            return {y: host.parent.y, height: host.parent.height, content: host}
        }

        function initTestCase() {
            tryVerify(() => root.shell.started, 5000)
            tryVerify(() => test.model.hasLoaded, 5000)
        }

        function init() {
            // A warning of the QML engine is a fault of a view.
            failOnWarning(/.?/)
            test.model.isAddSheetShown = false
            test.model.dismissPerson()
            test.model.path = []
            test.model.selectTab("home")
            tryVerify(() => root.stack.depth === 1 && !root.stack.busy)
        }

        function test_aScrolledTitlePageDrawsTheToolbarsBarUnderBack() {
            test.model.selectTab("movies")
            let poster = null
            tryVerify(() => (poster = find(root, (item) => item.artworkHeight !== undefined && item.item && shown(item))) !== null,
                      5000)
            mouseClick(poster)
            const page = titlePage()
            tryCompare(page.screen, "state", TitlePageModel.Library, 5000)
            const bar = find(root, (item) => item.objectName === "toolbarBar")
            verify(bar)
            compare(bar.visible, false, "the hero runs under the toolbar at the top")
            const scroll = find(page, (item) => item.contentY !== undefined && item.contentHeight > item.height)
            verify(scroll)
            scroll.contentY = 240
            tryCompare(bar, "visible", true)
            scroll.contentY = 0
            tryCompare(bar, "visible", false)
        }

        function test_relatedShelvesKeepThePagesOneGutter() {
            test.model.selectTab("discover")
            test.model.openTitle("movie:9101")
            const page = titlePage()
            tryCompare(page.screen, "state", TitlePageModel.Catalogue, 5000)
            let heading = null
            let shelfTitle = null
            tryVerify(() => {
                heading = find(page, (item) => item.text === "Cast" && item.font !== undefined && shown(item))
                const shelf = find(page, (item) => item.shelf !== undefined && item.pageStep !== undefined && shown(item))
                shelfTitle = shelf ? find(shelf, (item) => item.text === shelf.shelf.title && item.font !== undefined) : null
                return heading !== null && shelfTitle !== null
            }, 5000)
            compare(inWindow(shelfTitle).x, inWindow(heading).x, "a related shelf's title lines up with the headings")
        }

        function test_theAddSheetsPlaceholderIsLegibleItsPostersRoundedAndItsRowsReachedByKeys() {
            test.model.isAddSheetShown = true
            const host = openSheet("AddTitleSheet.qml").content
            const face = host.screen
            const field = find(face, (item) => item.placeholderText === "Search movies and shows to add")
            verify(face && field)
            verify(contrast(field.placeholderTextColor, face.color) >= 4.5,
                   "the placeholder's contrast is " + contrast(field.placeholderTextColor, face.color).toFixed(2))
            face.sheet.query = "tidewater"
            let poster = null
            tryVerify(() => (poster = find(face, (item) => item.objectName === "resultPoster" && shown(item))) !== null, 5000)
            compare(poster.radius, 6)
            // The keyboard moves through the rows from the field.
            window.requestActivate()
            tryVerify(() => window.active, 5000)
            field.forceActiveFocus()
            const row = face.sheet.selectionRow()
            keyClick(Qt.Key_Down)
            verify(face.sheet.selectionRow() !== row, "Down moves the highlighted row")
        }

        function test_sheetsStayBelowTheMenuBar_data() {
            return [
                {tag: "add sheet", open: () => { test.model.isAddSheetShown = true }, file: "AddTitleSheet.qml"},
                {tag: "person sheet", open: () => test.model.presentPerson(287, "Mara Lindqvist", "Acting"),
                 file: "PersonFilmographySheet.qml"},
            ]
        }
        function test_sheetsStayBelowTheMenuBar(data) {
            data.open()
            const sheet = openSheet(data.file)
            const top = sheet.y
            verify(window.menuBar.height > 0)
            verify(top >= window.menuBar.height, "the sheet's top " + top + " lies under the menu bar of " + window.menuBar.height)
            verify(top + sheet.height <= window.height, "the sheet runs past the window's bottom")
        }

        // The greeting's wrapped title pushes the subtitle down, and the readiness panel and the
        // notice keep to the column's bottom, from the guide's first frame (as at a first launch,
        // where it is laid out with its window) and whenever the title's lines change.
        function test_theWelcomeGuidesGreetingFollowsItsText() {
            const shown = createTemporaryObject(welcomeWindow, host)
            verify(shown)
            tryVerify(() => shown.active || shown.visible)
            const guide = shown.guide
            const title = find(guide, (item) => item.text === "Welcome to Pellora")
            const subtitle = find(guide, (item) => item.text === "Find it. Press play. It's already downloading.")
            const notice = find(guide, (item) => item.text !== undefined && String(item.text).startsWith("Pellora ships with"))
            const panel = find(guide, (item) => item.Accessible.name !== undefined && String(item.Accessible.name).startsWith("Engine, "))
            verify(title && subtitle && notice && panel)
            const top = (item) => item.mapToItem(guide, 0, 0).y
            const laidOut = () => top(title) + Math.max(title.height, title.contentHeight) <= top(subtitle)
                              && Math.abs(top(notice) + notice.height - (guide.height - 28)) <= 1
                              && top(panel) + panel.height <= top(notice)
            const state = () => "title " + top(title) + " + " + title.contentHeight + " (" + title.lineCount + " lines), subtitle at "
                          + top(subtitle) + ", panel " + top(panel) + "–" + (top(panel) + panel.height) + ", notice ends at "
                          + (top(notice) + notice.height) + " of " + guide.height
            waitForRendering(guide)
            verify(title.lineCount >= 2, "the title wraps in its column")
            verify(laidOut(), state())
            for (const size of [title.font.pixelSize * 1.5, title.font.pixelSize]) {
                title.font.pixelSize = size
                tryVerify(laidOut, 2000, state())
            }
        }

        function test_calendarCellsAreReachedByTabAndChosenBySpace() {
            test.model.selectTab("calendar")
            let calendar = null
            tryVerify(() => root.currentScreen && (calendar = root.currentScreen.screen) !== undefined, 5000)
            calendar.mode = CalendarScreenModel.Month
            window.requestActivate()
            tryVerify(() => window.active, 5000)
            root.currentScreen.forceActiveFocus()
            const focusedCell = () => window.activeFocusItem && window.activeFocusItem.day !== undefined ? window.activeFocusItem : null
            let cell = null
            for (let i = 0; i < 40 && !cell; ++i) {
                keyClick(Qt.Key_Tab)
                cell = focusedCell()
            }
            verify(cell, "Tab never reached a day cell")
            keyClick(Qt.Key_Tab)
            const next = focusedCell()
            verify(next && next !== cell, "Tab moves on to the next day")
            verify(!next.day.isSelected)
            keyClick(Qt.Key_Space)
            tryVerify(() => next.day.isSelected, 2000, "Space chooses the focused day")
        }

        function test_theWeeksEventTitlesWrapInsteadOfBeingCut() {
            test.model.selectTab("calendar")
            let calendar = null
            tryVerify(() => root.currentScreen && (calendar = root.currentScreen.screen) !== undefined, 5000)
            calendar.mode = CalendarScreenModel.Week
            let titles = []
            tryVerify(() => (titles = findAll(root.currentScreen, (item) => item.objectName === "eventTitle" && shown(item), [])).length > 0, 5000)
            // Once the rows are laid out, no title is cut short.
            const cut = () => titles.filter((title) => title.truncated)
            tryVerify(() => cut().length === 0, 2000, "a title in a week's narrow column stays cut short")
        }

        // After the library's toolbar items (the library shown in a wide window that is then made
        // the least), Activity's title and subtitle take the toolbar's free width: no empty space is
        // left where the items were.
        function test_theToolbarsTitleTakesTheRoomTheLibrarysItemsLeft() {
            window.width = 1320
            test.model.selectTab("movies")
            tryVerify(() => root.currentScreen && root.currentScreen.toolbarItems !== undefined && !root.stack.busy, 5000)
            window.width = 900
            test.model.selectTab("activity")
            tryVerify(() => root.currentScreen && root.currentScreen.windowTitle === "Activity" && !root.stack.busy, 5000)
            let subtitle = null
            tryVerify(() => (subtitle = find(root, (item) => item.text === root.currentScreen.windowSubtitle
                                             && item.elide !== undefined && shown(item))) !== null, 5000)
            const column = subtitle.parent
            const row = column.parent
            let next = null
            for (let i = 0; i < row.children.length; ++i) {
                const item = row.children[i]
                // The first of the root buttons (Activity has no items of its own).
                if (item.visible && item.ink !== undefined && item.x > column.x && (next === null || item.x < next.x))
                    next = item
            }
            verify(next, "the root buttons")
            const gap = next.x - (column.x + column.width)
            verify(gap <= row.spacing, "empty space beside the title: " + gap + " points")
            verify(!subtitle.truncated)
        }
    }
}
