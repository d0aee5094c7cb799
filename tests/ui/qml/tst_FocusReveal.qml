import QtQuick
import QtQuick.Controls.Fusion
import QtTest

// The focused item is scrolled into sight in every view it lies in: down and back up a page, into
// a row of tiles that scrolls sideways inside that page, and not at all when it already shows.
Item {
    id: root
    width: 400
    height: 400

    Flickable {
        id: page
        width: 300
        height: 300
        contentHeight: column.height
        clip: true
        Column {
            id: column
            Repeater {
                model: 12
                delegate: Button {
                    required property int index
                    objectName: "button" + index
                    width: 200
                    height: 40
                    text: "Button " + index
                }
            }
            ListView {
                id: tiles
                width: 200
                height: 60
                orientation: ListView.Horizontal
                clip: true
                model: 10
                delegate: Button {
                    required property int index
                    objectName: "tile" + index
                    width: 80
                    height: 60
                    text: "Tile " + index
                }
            }
        }
    }

    TestCase {
        name: "FocusReveal"
        when: windowShown

        function named(name) {
            const stack = [column]
            while (stack.length > 0) {
                const item = stack.pop()
                if (item.objectName === name) return item
                for (let i = 0; i < item.children.length; ++i) stack.push(item.children[i])
                if (item.contentItem) stack.push(item.contentItem)
            }
            return null
        }
        function showsIn(view, item) {
            const at = item.mapToItem(view, 0, 0)
            return at.y >= 0 && at.y + item.height <= view.height && at.x >= 0 && at.x + item.width <= view.width
        }

        function test_focusScrollsIntoView() {
            page.contentY = 0
            named("button1").forceActiveFocus()
            compare(page.contentY, 0, "a shown button moves nothing")

            const low = named("button10")
            low.forceActiveFocus()
            verify(showsIn(page, low), "down the page")

            named("button0").forceActiveFocus()
            compare(page.contentY, 0, "and back up")

            const tile = named("tile2")
            tile.forceActiveFocus()
            verify(showsIn(tiles, tile), "sideways in the row")
            verify(showsIn(page, tile), "with the row shown in the page")
        }
    }
}
