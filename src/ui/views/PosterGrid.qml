pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Fusion
import Pellora.Ui

// A vertically scrolling grid of poster cards over a PosterListModel. The columns follow the
// grid's width and the owner's poster width; the cards widen to fill the row. The grid keeps one
// selected id, moves it with the arrow, Home, End and page keys (the rules are CatalogueLayout's)
// and reports open (a click, Ctrl+Down), play (Return), preview (Space) and cancel (Escape).
FocusScope {
    id: root

    property PosterListModel model: null
    property real posterWidth: 160
    // The id of the selected item; "" is no selection.
    property string selection: ""
    // Answers the cards' context menus; null: no menu and no actions.
    property PosterListModel actions: null
    // Whether Escape means something to the owner (it is ignored otherwise).
    property bool hasCancel: false
    property bool reduceMotion: Accessibility.reduceMotion

    signal open(string itemId)
    signal play(string itemId)
    signal preview(string itemId)
    signal cancel()

    readonly property int columns: CatalogueLayout.gridColumns(width, posterWidth)
    readonly property real cellWidth: CatalogueLayout.gridCellWidth(width, posterWidth)
    readonly property real cardHeight: CatalogueLayout.cardArtworkHeight(cellWidth, false) + 8
                                       + titleMetrics.height + 1 + subtitleMetrics.height
    readonly property alias view: grid

    Accessible.role: Accessible.List
    Accessible.name: qsTr("Posters")

    FontMetrics { id: titleMetrics; font: Tokens.cardTitle }
    FontMetrics { id: subtitleMetrics; font: Tokens.cardSubtitle }

    function currentIndex(): int {
        if (!root.model || root.selection === "") return -1
        return root.model.indexOf(root.selection)
    }

    // Whenever the selection changes to an item, the least scrolling that shows it.
    onSelectionChanged: root.showSelection()
    function showSelection(): void {
        const index = root.currentIndex()
        if (index >= 0) grid.positionViewAtIndex(index, GridView.Contain)
    }

    GridView {
        id: grid
        x: 28
        width: root.columns * (root.cellWidth + 18)
        height: root.height
        topMargin: 24
        bottomMargin: 24 - 26
        cellWidth: root.cellWidth + 18
        cellHeight: root.cardHeight + 26
        model: root.model
        focus: true
        keyNavigationEnabled: false
        boundsBehavior: Flickable.StopAtBounds
        cacheBuffer: Math.max(0, root.cardHeight)
        clip: false

        ScrollBar.vertical: ScrollBar {
            parent: root
            x: root.width - width
            height: root.height
            // Off when every poster fits: the style would otherwise draw a bar of the full length.
            policy: CatalogueLayout.scrolls(grid.contentHeight, grid.topMargin, grid.bottomMargin, grid.height)
                    ? ScrollBar.AlwaysOn : ScrollBar.AlwaysOff
        }

        delegate: Item {
            id: cell
            required property var model
            // The row's "itemId" role.
            required property string itemId
            required property int index
            width: grid.cellWidth
            height: grid.cellHeight

            PosterCard {
                item: cell.model
                width: root.cellWidth
                actions: root.actions
                reduceMotion: root.reduceMotion
                selection: root.selection !== "" && root.selection === cell.itemId
                           ? (grid.activeFocus ? CardSelection.Focused : CardSelection.Inactive) : CardSelection.None

                TapHandler {
                    onTapped: {
                        root.selection = cell.itemId
                        grid.forceActiveFocus()
                        root.open(cell.itemId)
                    }
                }
            }
        }

        Keys.onPressed: (event) => {
            if (!root.model) return
            const result = CatalogueLayout.gridKey(event.key, event.modifiers, root.currentIndex(),
                                                   root.model.count, root.columns, root.hasCancel)
            event.accepted = result.handled
            if (result.select >= 0) root.selection = root.model.idAt(result.select)
            const id = root.selection
            if (result.request === GridRequest.Open) root.open(id)
            else if (result.request === GridRequest.Play) root.play(id)
            else if (result.request === GridRequest.Preview) root.preview(id)
            else if (result.request === GridRequest.Cancel) root.cancel()
        }
    }
}
