import QtQuick
import QtQuick.Controls
import QtTest
import Pellora.Ui
import Pellora.App
import Pellora.Previews

// The floating chrome in the light look, where white artwork colours vanish against white pages: the
// toolbar's buttons keep the look's ink unless artwork lies under them, the toast's capsule stands
// off a page of its own colour, and the quick preview's texts stay legible over whatever posters
// lie behind its card.
Item {
    id: window
    width: 1320
    height: 840

    Preference { id: look; key: "appearance" }
    SampleToasts { id: toasts }

    RootView {
        id: root
        anchors.fill: parent
    }

    // A page of the content colour under the toast, as every screen's is.
    Rectangle {
        id: page
        anchors.fill: parent
        visible: false
        color: Tokens.contentBackground
        ToastView {
            id: toast
            anchors.horizontalCenter: parent.horizontalCenter
            anchors.bottom: parent.bottom
        }
    }

    // The guide laid out in a window of its own, on the window's colour as its sheet draws it.
    Component {
        id: welcomeWindow
        Window {
            readonly property Item guide: content
            width: 800
            height: 560
            visible: true
            color: Tokens.windowBackground
            WelcomeSheet {
                id: content
                anchors.fill: parent
            }
        }
    }

    // A screen's description of itself, as the toolbar reads it.
    Component {
        id: screenStub
        Item {
            property string windowTitle: "Page"
            property bool heroChrome: false
            property bool mediaUnderToolbar: false
            property bool scrolledUnder: false
        }
    }
    Component {
        id: toolbarMaker
        DetailToolbar { width: 1000 }
    }

    TestCase {
        id: test
        name: "LightLook"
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
        // Inside a button, which draws its own surface.
        function inButton(item, outer) {
            for (let at = item.parent; at && at !== outer; at = at.parent) {
                if (at.checkable !== undefined) return true
            }
            return false
        }
        function luminance(c) {
            const channel = v => v <= 0.04045 ? v / 12.92 : Math.pow((v + 0.055) / 1.055, 2.4)
            return 0.2126 * channel(c.r) + 0.7152 * channel(c.g) + 0.0722 * channel(c.b)
        }
        function over(top, bottom) {
            const a = top.a
            return Qt.rgba(top.r * a + bottom.r * (1 - a), top.g * a + bottom.g * (1 - a), top.b * a + bottom.b * (1 - a), 1)
        }
        // WCAG's contrast of a (possibly translucent) colour on an opaque background.
        function contrast(text, background) {
            const x = luminance(over(text, background)) + 0.05
            const y = luminance(background) + 0.05
            return x > y ? x / y : y / x
        }

        // The colour under an item: its ancestors' fills laid over `ground`, outermost first.
        function surfaceUnder(item, ground) {
            const fills = []
            for (let at = item.parent; at; at = at.parent) {
                if (at.color !== undefined && at.radius !== undefined && at.visible && at.color.a > 0) fills.unshift(at.color)
            }
            let surface = ground
            for (const fill of fills) surface = over(fill, surface)
            return surface
        }
        function enabledChain(item) {
            for (let at = item; at; at = at.parent) {
                if (at.enabled === false) return false
            }
            return true
        }
        // Every shown, enabled text under `view` but the buttons' labels, against what its ancestors fill it with: 4.5:1, or
        // 3:1 for large text (24 pixels, or 18.7 bold).
        function illegibleTexts(view, ground) {
            const found = []
            for (const text of findAll(view, (item) => item.text !== undefined && item.font !== undefined
                                       && item.color !== undefined && item.textFormat !== undefined, [])) {
                let shown = text.text !== ""
                for (let at = text; at && shown; at = at.parent) shown = at.visible && at.opacity > 0
                // A button's label lies on the button's own fill, not on its ancestors'.
                if (!shown || !enabledChain(text) || inButton(text, view)) continue
                const large = text.font.pixelSize >= 24 || (text.font.pixelSize >= 18.7 && text.font.bold)
                const ratio = contrast(text.color, surfaceUnder(text, ground))
                if (ratio < (large ? 3 : 4.5)) found.push("\"" + text.text + "\" " + ratio.toFixed(2))
            }
            return found
        }
        function useLook(name) {
            look.value = name
            tryCompare(Tokens, "dark", name === "dark")
        }

        function initTestCase() {
            look.value = "light"
            tryCompare(Tokens, "dark", false)
            tryVerify(() => root.shell.started, 5000)
            tryVerify(() => test.model.hasLoaded, 5000)
        }
        function cleanupTestCase() {
            look.reset()
            tryCompare(Tokens, "dark", true)
        }
        function init() {
            // A warning of the QML engine is a fault of a view.
            failOnWarning(/.?/)
            test.model.path = []
            test.model.selectTab("home")
            tryVerify(() => root.stack.depth === 1 && !root.stack.busy)
        }

        // What lies under the bare toolbar: the page's colour (Home without a hero), the loading
        // placeholder, or a hero's artwork (where the buttons take the artwork's white).
        function test_theRootButtonsAreLegibleOverWhatLiesUnderThem_data() {
            const placeholder = over(Qt.rgba(Tokens.primary.r, Tokens.primary.g, Tokens.primary.b, 0.08), Tokens.contentBackground)
            return [
                {tag: "no hero", screen: {heroChrome: true}, under: Tokens.contentBackground},
                {tag: "loading", screen: {heroChrome: true}, under: placeholder},
                {tag: "scrolled", screen: {heroChrome: true, mediaUnderToolbar: true, scrolledUnder: true},
                 under: Tokens.contentBackground},
                {tag: "artwork", screen: {heroChrome: true, mediaUnderToolbar: true}, under: Tokens.shadow},
            ]
        }
        function test_theRootButtonsAreLegibleOverWhatLiesUnderThem(data) {
            const screen = createTemporaryObject(screenStub, window, data.screen)
            const toolbar = createTemporaryObject(toolbarMaker, window, {screen: screen})
            const inks = findAll(toolbar, (item) => item.ink !== undefined && item.visible, [])
            compare(inks.length, 2, "Add to Library and Jump to…")
            for (const button of inks)
                verify(contrast(button.ink, data.under) >= 4.5, button.text + " on what lies under it: " + contrast(button.ink, data.under))
        }

        function test_theToastsCapsuleStandsOffAPageOfItsOwnColour() {
            page.visible = true
            toast.toast = toasts.notice("Download cancelled", "xmark.circle", "", "", false)
            const card = find(toast, (item) => item.overContent !== undefined)
            tryCompare(card, "opacity", 1)
            tryCompare(card, "offset", 0)
            waitForRendering(page)
            const picture = grabImage(page)
            const at = card.mapToItem(page, card.width / 2, 0)
            // Down a line through the capsule's edge: some pixel stands off the page.
            let strongest = 1
            for (let y = Math.round(at.y) - 6; y <= Math.round(at.y) + 6; ++y)
                strongest = Math.max(strongest, contrast(picture.pixel(Math.round(at.x), y), Tokens.contentBackground))
            toast.toast = toasts.none()
            tryCompare(toast, "visible", false)
            page.visible = false
            verify(strongest >= 1.3, "the capsule's edge against the page: " + strongest)
        }

        function test_theWelcomeGuidesTextsAreLegible_data() {
            return [{tag: "light"}, {tag: "dark"}]
        }
        function test_theWelcomeGuidesTextsAreLegible(data) {
            useLook(data.tag)
            const guideWindow = createTemporaryObject(welcomeWindow, window)
            waitForRendering(guideWindow.guide)
            const faults = illegibleTexts(guideWindow.guide, Tokens.windowBackground)
            useLook("light")
            compare(faults, [], "texts below AA")
        }

        function test_theLibraryMenusTitlesAreLegible_data() {
            return [{tag: "light"}, {tag: "dark"}]
        }
        function test_theLibraryMenusTitlesAreLegible(data) {
            useLook(data.tag)
            test.model.selectTab("movies")
            let sort = null
            tryVerify(() => (sort = find(root, (item) => item.menuTitle === "Sort by" && item.visible)) !== null, 5000)
            // The toolbar lays out the page's items a frame after they are made: click once the
            // button stands where it is drawn, inside the window.
            tryVerify(() => sort.mapToItem(null, 0, 0).x + sort.width <= sort.Window.width, 5000)
            mouseClick(sort)
            let title = null
            tryVerify(() => (title = find(window.Overlay.overlay, (item) => item.text === "Sort by" && item.font !== undefined
                                          && item.color !== undefined && item.textFormat !== undefined)) !== null)
            const ratio = contrast(title.color, Tokens.windowBackground)
            keyClick(Qt.Key_Escape)
            useLook("light")
            verify(ratio >= 4.5, "\"Sort by\" on the menu: " + ratio)
        }

        function test_theQuickPreviewsTextsAreLegibleOverAnyPoster() {
            test.model.selectTab("movies")
            let grid = null
            tryVerify(() => (grid = find(root, (item) => item.objectName === "libraryGrid" && item.visible)) !== null, 5000)
            tryVerify(() => grid.activeFocus, 5000)
            const library = root.currentScreen.screen
            keyClick(Qt.Key_Right)
            keyClick(Qt.Key_Space)
            tryCompare(library, "hasPreview", true)
            const card = find(root, (item) => item.objectName === "previewCard").parent.parent
            verify(card.surface !== undefined, "the card's glass")
            const texts = findAll(card, (item) => item.text !== undefined && item.color !== undefined && item.font !== undefined
                                  && item.visible && item.text !== "" && item.mapToItem(card, 0, 0).y > 315
                                  && !inButton(item, card), [])
            verify(texts.length >= 3, "title, facts and the hint")
            for (const under of [Qt.rgba(0, 0, 0, 1), Qt.rgba(1, 1, 1, 1)]) {
                const surface = over(card.surface.fill, under)
                for (const text of texts)
                    verify(contrast(text.color, surface) >= 4.5, "\"" + text.text + "\": " + contrast(text.color, surface))
            }
            keyClick(Qt.Key_Space)
            tryCompare(library, "hasPreview", false)
        }
    }
}
