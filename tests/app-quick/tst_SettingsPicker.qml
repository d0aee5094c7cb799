import QtQuick
import QtQuick.Controls
import QtTest
import Pellora.Ui
import Pellora.App

// The settings pickers are as wide as their longest choice and the arrow beside it, also when
// they were laid out hidden and are then shown (the Library pane's advanced section).
Item {
    id: root
    width: 100
    height: 100

    PelloraWindow {
        id: window
        width: 1320
        height: 840
        visible: true

        LibraryPane {
            id: pane
            anchors.fill: parent
            settings: SettingsViewModel { id: settings }
        }
    }

    TextMetrics { id: metrics }

    TestCase {
        name: "SettingsPicker"
        when: windowShown

        function pickers(item, into) {
            if (item instanceof ComboBox) into.push(item)
            for (let i = 0; i < item.children.length; ++i) pickers(item.children[i], into)
            return into
        }

        function widestChoice(picker) {
            metrics.font = picker.contentItem.font
            let widest = 0
            for (let i = 0; i < picker.count; ++i) {
                metrics.text = picker.textAt(i)
                widest = Math.max(widest, metrics.advanceWidth)
            }
            return widest
        }

        function cleanup() {
            settings.showAdvanced = false
        }

        function test_everyChoiceFitsOnceShown() {
            // The window has drawn the pane with its advanced section hidden.
            settings.showAdvanced = true
            waitForRendering(pane)
            const shown = pickers(pane, [])
            verify(shown.length >= 3)
            for (const picker of shown) {
                verify(picker.visible)
                const field = picker.contentItem
                const room = field.width - field.leftPadding - field.rightPadding
                verify(room >= widestChoice(picker),
                       picker.textAt(0) + ": " + room + " points for " + widestChoice(picker))
            }
        }
    }
}
