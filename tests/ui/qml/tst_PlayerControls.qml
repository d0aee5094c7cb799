import QtQuick
import QtTest
import Pellora.Ui

// The player controls' keyboard, tooltip and menu behaviour, and the forms that keep a small
// window uncovered: digits in cells of one width, the focus ring, Return and Space on a focused
// button, a tooltip that leaves while its button's menu is open and after Escape, single-choice
// rows that mark only the chosen one, and the up-next card's compact form.
Item {
    id: root
    width: 800
    height: 600

    PlayerIconButton {
        id: speed
        x: 40
        y: 300
        systemImage: "speedometer"
        label: "Playback speed"
        help: "Playback speed"
        menuOpen: menu.visible
        onClicked: menu.open()
        PelloraMenu {
            id: menu
            y: -height - 8
            PelloraMenuItem { objectName: "normal"; text: "Normal"; checkable: true; checked: true }
            PelloraMenuItem { objectName: "faster"; text: "1.25×"; checkable: true; checked: false }
            PelloraMenuItem { objectName: "plain"; text: "Show Earlier" }
        }
    }
    SignalSpy { id: speedClicks; target: speed; signalName: "clicked" }

    PlayerGlassCircleButton {
        id: close
        x: 120
        y: 300
        systemImage: "xmark"
        label: "Close player"
    }
    SignalSpy { id: closeClicks; target: close; signalName: "clicked" }

    PlayerUpNextCard {
        id: upNext
        x: 300
        y: 40
        title: "Dust and Ashes"
        subtitle: "S1 · E2"
        secondsRemaining: 18
        fractionRemaining: 0.4
    }
    SignalSpy { id: playNows; target: upNext; signalName: "playNow" }

    Component { id: numericComponent; NumericText { font: Tokens.systemFont(12, Font.Medium, true) } }

    TestCase {
        name: "PlayerControls"
        when: windowShown

        function tooltip(button) { return findChild(button, "tooltip") }

        function init() {
            menu.close()
            upNext.compact = false
            speedClicks.clear()
            closeClicks.clear()
            playNows.clear()
            mouseMove(root, 700, 580)
            speed.tipDismissed = false
        }

        function test_digitsKeepTheirPlaces() {
            const narrow = createTemporaryObject(numericComponent, root, { text: "11:11" })
            const wide = createTemporaryObject(numericComponent, root, { text: "00:00" })
            verify(narrow.implicitWidth > 0)
            compare(narrow.implicitWidth, wide.implicitWidth)
            const low = createTemporaryObject(numericComponent, root, { text: "Volume 1%" })
            const high = createTemporaryObject(numericComponent, root, { text: "Volume 8%" })
            compare(low.implicitWidth, high.implicitWidth)
            // The same length of number reuses its cells.
            const row = findChild(narrow, "cells")
            const first = row.children[0]
            narrow.text = "12:34"
            compare(row.children[0], first)
            compare(row.children[0].text, "1")
            compare(row.children[1].text, "2")
        }

        function test_singleChoiceRowsMarkOnlyTheChosenOne() {
            menu.open()
            const normal = findChild(menu.contentItem, "normal")
            const faster = findChild(menu.contentItem, "faster")
            const plain = findChild(menu.contentItem, "plain")
            verify(normal.indicator.visible)
            verify(!faster.indicator.visible)
            verify(!plain.indicator.visible)
            // The labels of a choice list line up whether chosen or not.
            compare(normal.leftPadding, faster.leftPadding)
            verify(plain.leftPadding < faster.leftPadding)
        }

        function test_theTooltipLeavesWhileTheMenuIsOpenAndAfterEscape() {
            const tip = tooltip(speed)
            verify(tip.background.surface !== undefined)  // the glass surface, not the style's own
            mouseMove(speed, speed.width / 2, speed.height / 2)
            verify(speed.hovered)
            verify(tip.shown)
            mouseClick(speed, speed.width / 2, speed.height / 2)
            compare(speedClicks.count, 1)
            verify(menu.visible)
            verify(!tip.shown)
            keyClick(Qt.Key_Escape)
            verify(!menu.visible)
            mouseMove(speed, speed.width / 2 + 1, speed.height / 2)
            verify(!tip.shown)
            verify(!tip.visible)
            // Once the pointer has left and come back, the tooltip may show again.
            mouseMove(root, 700, 580)
            mouseMove(speed, speed.width / 2, speed.height / 2)
            verify(tip.shown)
        }

        function test_tabFocusShowsARingAndSpaceOrReturnPress() {
            speed.forceActiveFocus(Qt.TabFocusReason)
            verify(speed.visualFocus)
            verify(findChild(speed, "focusRing").visible)
            keyClick(Qt.Key_Return)
            compare(speedClicks.count, 1)
            menu.close()
            speed.forceActiveFocus(Qt.TabFocusReason)
            keyClick(Qt.Key_Space)
            compare(speedClicks.count, 2)
            menu.close()

            close.forceActiveFocus(Qt.TabFocusReason)
            verify(findChild(close, "focusRing").visible)
            keyClick(Qt.Key_Enter)
            compare(closeClicks.count, 1)
            close.focus = false
            verify(!close.visualFocus)
        }

        function test_theCompactUpNextFormIsOneShortRow() {
            verify(upNext.fullHeight > 120)
            verify(upNext.compactHeight > 40)
            verify(upNext.compactHeight < 80)
            upNext.compact = true
            compare(upNext.height, upNext.compactHeight)
            verify(upNext.fullHeight > 120)  // still known while compact
            const play = findChild(upNext, "compactPlayNowButton")
            waitForRendering(play)
            mouseClick(play, play.width / 2, play.height / 2)
            compare(playNows.count, 1)
        }
    }
}
