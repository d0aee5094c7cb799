import QtQuick
import QtTest
import Pellora.App
import Pellora.Previews

// The notice's card: drawn while there is a notice, its button only when the notice has one, and
// no clicks taken without a notice.
Item {
    id: root
    width: 600
    height: 300

    SampleToasts { id: toasts }

    ToastView {
        id: view
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
    }

    TestCase {
        name: "ToastView"
        when: windowShown

        function findButton(item) {
            for (let i = 0; i < item.children.length; ++i) {
                const child = item.children[i]
                if (child.text !== undefined && child.controlSize !== undefined) return child
                const found = findButton(child)
                if (found) return found
            }
            return null
        }

        function init() {
            // A warning of the QML engine is a fault of a view.
            failOnWarning(/.?/)
        }

        function test_showsAndHides() {
            compare(view.visible, false)
            compare(view.enabled, false)
            view.toast = toasts.notice("Removed", "trash", "Gone", "Undo", true)
            tryCompare(view, "visible", true)
            verify(view.height > 28)
            const button = findButton(view)
            verify(button !== null)
            compare(button.visible, true)
            compare(button.text, "Undo")
            // A button title without an action shows no button.
            view.toast = toasts.notice("Hint", "info.circle", "", "Undo", false)
            compare(button.visible, false)
            view.toast = toasts.none()
            tryCompare(view, "visible", false)
        }
    }
}
