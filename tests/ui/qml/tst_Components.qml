pragma ComponentBehavior: Bound
import QtQuick
import QtTest
import Pellora.Ui

// Clicks of the shared components that live in QML: the error banner's disclosure, fix and dismiss
// buttons, the empty state's buttons, a disabled button, the shimmer under Reduce Motion, the
// flow layout's lines over a Repeater's items, and a model kept active while its view is shown.
Item {
    id: root
    width: 900
    height: 700

    property int fixes: 0
    property int dismissals: 0
    property int primaries: 0
    property int secondaries: 0
    function fix() { fixes += 1 }
    function dismiss() { dismissals += 1 }
    function primary() { primaries += 1 }
    function secondary() { secondaries += 1 }

    Component {
        id: bannerComponent
        ErrorBanner { width: 600; title: "Can't reach your indexer"; message: "Your indexer didn't answer." }
    }
    Component {
        id: emptyComponent
        EmptyStateView { width: 600; height: 400; title: "Nothing here"; message: "Add something."; systemImage: "film.stack" }
    }
    Component {
        id: buttonComponent
        PelloraButton { text: "Disabled"; buttonStyle: ButtonStyle.Secondary }
    }
    Component {
        id: playComponent
        PlayButton { title: "Play"; systemImage: "play.fill" }
    }
    Component {
        id: shimmerComponent
        Item {
            width: 200
            height: 40
            property alias shimmer: sweep
            Rectangle { id: block; anchors.fill: parent; radius: 6 }
            Shimmer { id: sweep; anchors.fill: parent; target: block; reduceMotion: true }
        }
    }
    Component {
        id: shelfComponent
        ShelfSkeleton { width: 800 }
    }
    Component {
        id: posterSkeletonComponent
        PosterSkeleton {}
    }
    Component {
        id: flowComponent
        FlowLayout {
            width: 100
            spacing: 8
            Repeater {
                model: [40, 40, 130]
                delegate: Rectangle {
                    required property int modelData
                    implicitWidth: modelData
                    implicitHeight: 20
                }
            }
        }
    }

    Component {
        id: borderedComponent
        BorderedButton { text: "Remove" }
    }

    Component {
        id: switchComponent
        PelloraSwitch { reduceMotion: true }
    }

    Component {
        id: menuComponent
        PelloraMenu {
            property alias wide: wideRow
            property alias removal: removalRow
            PelloraMenuItem { text: "Open" }
            PelloraMenuItem {
                id: wideRow
                text: "Show the Command Palette for Everything"
                symbol: "magnifyingglass"
                shortcutText: "Ctrl+Shift+Alt+P"
            }
            PelloraMenuSeparator {}
            PelloraMenuItem { id: removalRow; text: "Remove"; symbol: "trash"; destructive: true }
        }
    }

    TestCase {
        name: "Components"
        when: windowShown

        function init() {
            root.fixes = 0
            root.dismissals = 0
            root.primaries = 0
            root.secondaries = 0
        }

        // Layouts place their items at the next frame.
        function click(item) {
            waitForRendering(item)
            mouseClick(item, item.width / 2, item.height / 2)
        }

        // A menu is as wide as its widest row, so the shortcut column is never cut off at a fixed width.
        function test_menuSizesToItsRowsAndShowsShortcuts() {
            const menu = createTemporaryObject(menuComponent, root)
            menu.open()
            tryCompare(menu, "opened", true)
            const row = menu.wide
            const title = findChild(row, "menuTitle")
            const shortcut = findChild(row, "menuShortcut")
            verify(row.implicitWidth > 260, row.implicitWidth)
            verify(menu.width >= row.implicitWidth + menu.leftPadding + menu.rightPadding, menu.width)
            compare(row.width, menu.availableWidth)
            compare(title.truncated, false)
            compare(shortcut.text, "Ctrl+Shift+Alt+P")
            const shortcutRight = shortcut.mapToItem(menu.contentItem, shortcut.width, 0).x
            verify(shortcutRight <= menu.availableWidth, shortcutRight)
            verify(findChild(row, "menuSymbol").visible)
            compare(findChild(menu.removal, "menuTitle").color, Tokens.red)
            menu.close()
        }

        function test_bannerWithoutDetailsHasNoDisclosure() {
            const banner = createTemporaryObject(bannerComponent, root)
            verify(!findChild(banner, "detailsToggle").visible)
            verify(!findChild(banner, "fixButton").visible)
            verify(!findChild(banner, "dismissButton").visible)
        }

        function test_bannerDisclosureFixAndDismiss() {
            const banner = createTemporaryObject(bannerComponent, root, {
                details: "HTTP 503 from https://indexer.example.com/api?apikey=s3cret", hasDetails: true,
                fixTitle: "Test Connection", hasFix: true, hasDismiss: true })
            banner.fix.connect(root.fix)
            banner.dismiss.connect(root.dismiss)
            const toggle = findChild(banner, "detailsToggle")
            const text = findChild(banner, "detailsText")
            verify(toggle.visible)
            verify(!text.visible)
            click(toggle)
            verify(text.visible)
            verify(findChild(banner, "copyButton").visible)
            verify(text.text.indexOf("s3cret") < 0)
            verify(text.text.indexOf("indexer.example.com/api") >= 0)
            click(toggle)
            verify(!text.visible)
            click(toggle)
            verify(text.visible)

            click(findChild(banner, "fixButton"))
            compare(root.fixes, 1)
            click(findChild(banner, "dismissButton"))
            compare(root.dismissals, 1)
            verify(banner.visible)
        }

        function test_shownFailureTextsAreRedacted() {
            const failure = "Couldn't reach https://bob:hunter2@indexer.example.com/api?t=search&apikey=s3cret"
            const banner = createTemporaryObject(bannerComponent, root, { message: failure, details: failure, hasDetails: true })
            const empty = createTemporaryObject(emptyComponent, root, { message: failure })
            for (const shown of [banner.shownMessage, banner.shownDetails, empty.shownMessage]) {
                verify(shown.indexOf("s3cret") < 0, shown)
                verify(shown.indexOf("hunter2") < 0, shown)
                verify(shown.indexOf("indexer.example.com/api?t=search") >= 0, shown)
            }
            compare(createTemporaryObject(emptyComponent, root).shownMessage, "Add something.")
        }

        function test_bannerFixNeedsTitleAndAction() {
            const noAction = createTemporaryObject(bannerComponent, root, { fixTitle: "Fix" })
            verify(!findChild(noAction, "fixButton").visible)
            const noTitle = createTemporaryObject(bannerComponent, root, { hasFix: true })
            verify(!findChild(noTitle, "fixButton").visible)
        }

        function test_emptyStateButtons() {
            const bare = createTemporaryObject(emptyComponent, root, { actionTitle: "Add Folder…" })
            verify(!findChild(bare, "primaryAction").visible)
            const secondaryOnly = createTemporaryObject(emptyComponent, root, {
                secondaryActionTitle: "Learn More", hasSecondaryAction: true })
            verify(!findChild(secondaryOnly, "primaryAction").visible)
            verify(!findChild(secondaryOnly, "secondaryAction").visible)
            const both = createTemporaryObject(emptyComponent, root, {
                actionTitle: "Add Folder…", hasAction: true,
                secondaryActionTitle: "Learn More", hasSecondaryAction: true })
            both.action.connect(root.primary)
            both.secondaryAction.connect(root.secondary)
            click(findChild(both, "primaryAction"))
            click(findChild(both, "secondaryAction"))
            compare(root.primaries, 1)
            compare(root.secondaries, 1)
        }

        // A destructive bordered button reads as one: its label in red, at AA on its wash over a grouped
        // form, at rest and under the pointer, where a plain one keeps the primary ink.
        function test_aDestructiveBorderedButtonIsRedAndLegible() {
            const luminance = (c) => {
                const channel = v => v <= 0.04045 ? v / 12.92 : Math.pow((v + 0.055) / 1.055, 2.4)
                return 0.2126 * channel(c.r) + 0.7152 * channel(c.g) + 0.0722 * channel(c.b)
            }
            const over = (top, bottom) => Qt.rgba(top.r * top.a + bottom.r * (1 - top.a), top.g * top.a + bottom.g * (1 - top.a),
                                                  top.b * top.a + bottom.b * (1 - top.a), 1)
            const contrast = (ink, under) => {
                const x = luminance(over(ink, under)) + 0.05
                const y = luminance(under) + 0.05
                return x > y ? x / y : y / x
            }
            const plain = createTemporaryObject(borderedComponent, root)
            compare(plain.labelColor, Tokens.primary)
            const button = createTemporaryObject(borderedComponent, root, { destructive: true, y: 60 })
            compare(button.labelColor, Tokens.red)
            const form = over(Tokens.groupedFill, Tokens.windowBackground)
            for (const hovered of [false, true]) {
                if (hovered) mouseMove(button, button.width / 2, button.height / 2)
                waitForRendering(button)
                const fill = button.background.children[0].color
                const ratio = contrast(button.labelColor, over(fill, form))
                verify(ratio >= 4.5, (hovered ? "hovered: " : "at rest: ") + ratio)
            }
        }

        function test_disabledButtonCannotBePressed() {
            const button = createTemporaryObject(buttonComponent, root, { enabled: false })
            const spy = createTemporaryObject(spyComponent, root, { target: button, signalName: "clicked" })
            click(button)
            compare(spy.count, 0)
            compare(button.opacity, 0.5)
            verify(button.height >= 44)
        }

        // The knob sits on the side of the state over a track in the look's colours; a click or
        // Space flips it once, a disabled switch takes neither.
        function test_switchFlipsByClickAndSpaceOnly() {
            const toggle = createTemporaryObject(switchComponent, root, { x: 20, y: 20 })
            const spy = createTemporaryObject(spyComponent, root, { target: toggle, signalName: "toggled" })
            const track = findChild(toggle, "switchTrack")
            const knob = findChild(toggle, "switchKnob")
            verify(track.width > track.height)
            compare(track.radius, track.height / 2)
            compare(knob.x, knob.inset)
            compare(track.color, Tokens.controlTrack)
            click(toggle)
            verify(toggle.checked)
            compare(spy.count, 1)
            compare(knob.x + knob.width + knob.inset, track.width)
            compare(track.color, Tokens.accent)
            verify(!findChild(toggle, "focusRing").visible)  // a click gives no ring
            root.forceActiveFocus()
            toggle.forceActiveFocus(Qt.TabFocusReason)
            verify(findChild(toggle, "focusRing").visible)
            keyClick(Qt.Key_Space)
            verify(!toggle.checked)
            compare(spy.count, 2)
            compare(knob.x, knob.inset)
            toggle.enabled = false
            click(toggle)
            keyClick(Qt.Key_Space)
            verify(!toggle.checked)
            compare(spy.count, 2)
            compare(toggle.opacity, 0.5)
        }

        function test_playButtonHint() {
            const bare = createTemporaryObject(playComponent, root)
            compare(bare.Accessible.description, "")
            const hinted = createTemporaryObject(playComponent, root, { context: "Harbor Lights" })
            compare(hinted.Accessible.description, "Harbor Lights")
            compare(hinted.Accessible.name, "Play")
        }

        function test_shimmerStaysOffUnderReduceMotion() {
            const holder = createTemporaryObject(shimmerComponent, root)
            const sweep = holder.shimmer
            verify(!sweep.visible)
            compare(sweep.phase, -0.6)
            // Turning Reduce Motion off brings the band back outside the view, without a sweep.
            sweep.reduceMotion = false
            verify(sweep.visible)
            verify(!sweep.sweeping)
            compare(sweep.phase, -0.6)
        }

        function test_skeletons() {
            const shelf = createTemporaryObject(shelfComponent, root, { count: -2 })
            compare(shelf.Accessible.name, "Loading")
            const wide = createTemporaryObject(posterSkeletonComponent, root, { cardWidth: 290, style: ShelfStyle.Wide })
            compare(wide.children[0].height, 163.125)
            const poster = createTemporaryObject(posterSkeletonComponent, root, { cardWidth: 150, style: ShelfStyle.Poster })
            compare(poster.children[0].height, 225)
        }

        // A model is active while its view is visible in a shown window, and not once the view goes.
        function test_activeWhileShownFollowsTheViewAndItsEnd() {
            const view = createTemporaryObject(activeComponent, root)
            compare(watched.active, true)
            view.visible = false
            compare(watched.active, false)
            view.visible = true
            compare(watched.active, true)
            view.destroy()
            tryCompare(watched, "active", false)
        }

        // The Repeater (stacked after its items) is no item of the flow: after a chip wider than
        // the line, it must not open a line of its own.
        function test_flowLayoutWrapsARepeatersItems() {
            const flow = createTemporaryObject(flowComponent, root)
            tryCompare(flow, "implicitHeight", 48)
            const chips = Array.from(flow.children).filter(child => child.implicitWidth > 0)
            compare(chips.length, 3)
            compare(chips[0].x, 0)
            compare(chips[1].x, 48)
            compare(chips[2].x, 0)
            compare(chips[2].y, 28)
        }
    }

    Component {
        id: spyComponent
        SignalSpy {}
    }
    QtObject {
        id: watched
        property bool active: false
    }
    Component {
        id: activeComponent
        Item {
            id: shownView
            width: 10
            height: 10
            ActiveWhileShown { target: watched; item: shownView }
        }
    }
}
