import QtQuick
import QtQuick.Controls
import QtTest
import Pellora.App

// The application's shortcuts reach their commands while a text field has focus; other keys
// still type into it.
Item {
    width: 400
    height: 200

    TextField {
        id: field
        width: 300
    }

    TestCase {
        name: "Shortcuts"
        when: windowShown

        function init() {
            // A warning of the QML engine is a fault of a view.
            failOnWarning(/.?/)
            AppContext.model.isPaletteShown = false
            AppContext.model.isAddSheetShown = false
            AppContext.model.selectTab("home")
            field.text = "abcdef"
            field.forceActiveFocus()
            field.cursorPosition = 2
            verify(field.activeFocus)
        }

        function test_paletteTogglesOverAFocusedTextField() {
            keyClick(Qt.Key_K, Qt.ControlModifier)
            compare(AppContext.model.isPaletteShown, true)
            compare(field.text, "abcdef")
            keyClick(Qt.Key_K, Qt.ControlModifier)
            compare(AppContext.model.isPaletteShown, false)
            compare(field.text, "abcdef")
        }

        function test_menuShortcutsActFromTheField() {
            keyClick(Qt.Key_N, Qt.ControlModifier)
            keyClick(Qt.Key_N, Qt.ControlModifier)
            compare(AppContext.model.isAddSheetShown, true)
            keyClick(Qt.Key_3, Qt.ControlModifier)
            compare(AppContext.model.selection, "movies")
            compare(field.text, "abcdef")
        }

        function test_otherKeysStillType() {
            keyClick(Qt.Key_K)
            compare(field.text, "abkcdef")
            keyClick(Qt.Key_A, Qt.ControlModifier)
            compare(field.selectedText, "abkcdef")
            compare(AppContext.model.isPaletteShown, false)
        }
    }
}
