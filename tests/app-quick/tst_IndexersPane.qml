import QtQuick
import QtQuick.Controls
import QtTest
import Pellora.Ui
import Pellora.App
import Pellora.Previews

// The Indexers pane's sheets open and close again with no warning: a sheet taken down keeps the
// model it was made with until it goes.
Item {
    id: root
    width: 100
    height: 100

    PelloraWindow {
        id: window
        width: 1320
        height: 840
        visible: true

        IndexersPane {
            id: pane
            anchors.fill: parent
            host: null
            settings: SettingsViewModel {}
            indexers: IndexersPaneModel { id: indexers; services: sample }
        }
    }

    SampleSettings { id: sample }

    TestCase {
        name: "IndexersPane"
        when: windowShown

        // The sheet's form: the item that takes the sheet's model.
        function findForm(item) {
            if (item.saveTitle !== undefined && item.sheet !== undefined) return item
            for (let i = 0; i < item.children.length; ++i) {
                const found = findForm(item.children[i])
                if (found) return found
            }
            return null
        }

        function init() {
            // A warning of the QML engine is a fault of a view.
            failOnWarning(/.?/)
        }

        function test_sheetsCloseQuietly_data() {
            return [
                {tag: "Torznab", open: () => indexers.showAdd(), sheet: () => indexers.addSheet},
                {tag: "Prowlarr", open: () => indexers.showAddProwlarr(), sheet: () => indexers.addProwlarrSheet},
                {tag: "solver", open: () => indexers.configure(sample.rowId("Home tracker")), sheet: () => indexers.solverSheet},
                {tag: "remote", open: () => indexers.configure(sample.rowId("Jackett")), sheet: () => indexers.remoteSheet}
            ]
        }

        function test_sheetsCloseQuietly(data) {
            tryVerify(() => indexers.rows.count > 0)
            data.open()
            const sheet = data.sheet()
            verify(sheet !== null)
            let form = null
            tryVerify(() => (form = findForm(window.Overlay.overlay)) !== null)
            compare(form.sheet, sheet)
            waitForRendering(pane)
            sheet.cancel()
            compare(data.sheet(), null)
            // The item goes at the next turn of the event loop; its bindings stay quiet until then.
            wait(0)
            waitForRendering(pane)
        }
    }
}
