pragma ComponentBehavior: Bound
import QtQuick
import QtTest
import Pellora.Ui

// Pointer and key handling of the player's chrome that lives in QML: the scrubber's click and
// drag sequence, the slider's click, round hit areas, and the pre-roll and up-next buttons.
Item {
    id: root
    width: 800
    height: 600

    PlayerScrubber {
        id: scrubber
        x: 0
        y: 40
        width: 600
        position: 30
        duration: 100
        bufferedAhead: 10
    }
    SignalSpy { id: scrubbing; target: scrubber; signalName: "scrubbing" }
    SignalSpy { id: seeks; target: scrubber; signalName: "seek" }

    PlayerSlider {
        id: slider
        x: 0
        y: 100
        value: 0.5
        label: "Volume"
    }
    SignalSpy { id: changes; target: slider; signalName: "change" }

    PlayerIconButton {
        id: iconButton
        x: 0
        y: 150
        systemImage: "play.fill"
        label: "Play"
        help: "Play (Space)"
    }
    SignalSpy { id: iconClicks; target: iconButton; signalName: "clicked" }

    // What the player shows under the card once the video's first frame is drawn.
    Rectangle {
        id: pictureUnderCard
        x: preroll.x
        y: preroll.y
        width: preroll.width
        height: preroll.height
        visible: preroll.visible
        color: "#ff00ff"
    }

    PlayerPrerollView {
        id: preroll
        x: 0
        y: 200
        width: 800
        height: 400
        visible: false
        title: "Harbor Lights"
        subtitle: "S2 · E4"
        phase: Chrome.prerollWorking("Finding peers…")
    }
    SignalSpy { id: retries; target: preroll; signalName: "retry" }
    SignalSpy { id: closes; target: preroll; signalName: "close" }

    PlayerUpNextCard {
        id: upNext
        x: 0
        y: 200
        visible: false
        title: "Lanterns"
        subtitle: "S1 · E3"
        secondsRemaining: 9
        fractionRemaining: 0.3
    }
    SignalSpy { id: playNows; target: upNext; signalName: "playNow" }
    SignalSpy { id: cancels; target: upNext; signalName: "cancel" }

    Component { id: pillComponent; PlayerHUDPill {} }
    Component { id: statsComponent; PlayerStatsPanel {} }
    Component { id: circleComponent; PlayerGlassCircleButton { systemImage: "xmark"; label: "Close" } }
    Component { id: liveRingComponent; LiveProgressRing { width: 20; height: 20 } }

    TestCase {
        name: "PlayerChrome"
        when: windowShown

        function track() { return findChild(scrubber, "scrubberTrack") }

        // Layouts place their items at the next frame.
        function click(item) {
            waitForRendering(item)
            mouseClick(item, item.width / 2, item.height / 2)
        }

        function init() {
            scrubber.isEnabled = true
            scrubbing.clear()
            seeks.clear()
            changes.clear()
            iconClicks.clear()
            retries.clear()
            closes.clear()
            playNows.clear()
            cancels.clear()
            preroll.visible = false
            upNext.visible = false
        }

        function test_aClickScrubsThenSeeksOnce() {
            const t = track()
            waitForRendering(t)
            verify(t.width > 100)
            mousePress(t, t.width / 4, 14)
            compare(scrubbing.count, 1)
            compare(scrubbing.signalArguments[0][0], true)
            compare(seeks.count, 0)
            mouseMove(t, t.width / 2, 14)
            mouseMove(t, t.width * 3 / 4, 14)
            compare(seeks.count, 0)
            compare(scrubbing.count, 1)
            mouseRelease(t, t.width * 3 / 4, 14)
            compare(scrubbing.count, 2)
            compare(scrubbing.signalArguments[1][0], false)
            compare(seeks.count, 1)
            fuzzyCompare(seeks.signalArguments[0][0], 75, 0.5)
        }

        function test_disabledSendsNothing() {
            scrubber.isEnabled = false
            const t = track()
            waitForRendering(t)
            mouseClick(t, t.width / 2, 14)
            compare(scrubbing.count, 0)
            compare(seeks.count, 0)
        }

        function test_sliderClickAsksForTheValueThere() {
            mouseClick(slider, 21, 14)
            compare(changes.count, 1)
            fuzzyCompare(changes.signalArguments[0][0], 0.25, 0.02)
            compare(slider.value, 0.5)
        }

        function test_roundButtonCornersMiss() {
            mouseClick(iconButton, 2, 2)
            compare(iconClicks.count, 0)
            mouseClick(iconButton, iconButton.width / 2, iconButton.height / 2)
            compare(iconClicks.count, 1)
            compare(iconButton.width, 36)
        }

        function test_returnRetriesOnlyWhenFailed() {
            preroll.visible = true
            preroll.phase = Chrome.prerollWorking("Buffering…")
            keyClick(Qt.Key_Return)
            compare(retries.count, 0)
            verify(findChild(preroll, "retryButton") === null || !findChild(preroll, "retryButton").visible)
            preroll.phase = Chrome.prerollFailed("That one isn't working.")
            waitForRendering(preroll)
            keyClick(Qt.Key_Return)
            compare(retries.count, 1)
            const close = findChild(preroll, "closeButton")
            verify(close.visible)
            click(close)
            compare(closes.count, 1)
            compare(retries.count, 1)

            // A failure a retry cannot mend offers Close alone, and Return does nothing.
            preroll.canRetry = false
            waitForRendering(preroll)
            verify(!findChild(preroll, "retryButton").visible)
            verify(findChild(preroll, "closeButton").visible)
            keyClick(Qt.Key_Return)
            compare(retries.count, 1)
            preroll.canRetry = true
        }

        // The card's black, artwork and shade go at once when the picture comes; its texts stay over it.
        function test_backdropGivesThePictureTheCardsPlace() {
            preroll.visible = true
            preroll.phase = Chrome.prerollWorking("Buffering…")
            const beside = (image) => image.pixel(100, preroll.height / 2)
            const whiteIn = (image) => {
                let count = 0
                for (let y = 0; y < image.height; y += 2) {
                    for (let x = 200; x < 600; x += 2) {
                        const c = image.pixel(x, y)
                        if (c.r > 0.8 && c.g > 0.8 && c.b > 0.8) ++count
                    }
                }
                return count
            }
            let image = grabImage(preroll)
            verify(beside(image).r < 0.2 && beside(image).b < 0.2, "the card's backdrop covers what lies under it")
            verify(whiteIn(image) > 20)
            preroll.backdropShown = false
            waitForRendering(preroll)
            image = grabImage(preroll)
            const shown = beside(image)
            verify(shown.r > 0.95 && shown.g < 0.05 && shown.b > 0.95, "the picture shows at full strength: " + shown)
            verify(whiteIn(image) > 20, "the title and the status stay over the picture")
            preroll.backdropShown = true
            preroll.visible = false
        }

        function test_upNextButtons() {
            upNext.visible = true
            compare(upNext.width, 400)
            const play = findChild(upNext, "playNowButton")
            const cancel = findChild(upNext, "cancelButton")
            click(play)
            click(cancel)
            compare(playNows.count, 1)
            compare(cancels.count, 1)
            compare(upNext.Accessible.description, "Starts in 9 seconds")
            upNext.secondsRemaining = -1
            compare(upNext.Accessible.description, "")
        }

        function test_pillPanelAndRoundButton() {
            const bare = createTemporaryObject(pillComponent, root, { text: "Volume 40%" })
            const withSymbol = createTemporaryObject(pillComponent, root,
                                                     { text: "Volume 40%", systemImage: "speaker.wave.2.fill" })
            compare(bare.height, 40)
            // No symbol, no leading gap: the symbol and its 8 points of spacing come on top.
            compare(withSymbol.width - bare.width, 15 + 8)
            compare(bare.Accessible.name, "Volume 40%")

            const empty = createTemporaryObject(statsComponent, root)
            compare(empty.width, 32)
            compare(empty.height, 24)
            const stats = createTemporaryObject(statsComponent, root, {
                lines: [{ label: "Video", value: "1920×1080" }, { label: "Video", value: "again" }] })
            compare(stats.shownLines.length, 1)

            const circle = createTemporaryObject(circleComponent, root)
            compare(circle.width, 40)
            compare(circle.Accessible.name, "Close")
        }

        function test_liveRingFallsBackAndSpins() {
            const ring = createTemporaryObject(liveRingComponent, root, { downloadId: "unknown", fallback: 0.4 })
            compare(ring.fraction, 0.4)
            compare(ring.Accessible.description, "40%")
            ring.fallback = undefined
            verify(!ring.determinate)
            compare(ring.Accessible.description, "In progress")
            // It turns in whole steps, and stands at twelve again once the fraction is known.
            const arc = findChild(ring, "ringArc")
            tryVerify(() => arc.rotation > 0)
            compare(arc.rotation % 36, 0)
            ring.fallback = 0.5
            compare(arc.rotation, 0)
        }
    }
}
