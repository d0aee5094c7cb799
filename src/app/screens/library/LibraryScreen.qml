pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls.Fusion
import QtQuick.Layouts
import QtQuick.Window
import Pellora.Ui
import Pellora.App

// The Movies or TV Shows page: the poster grid of one kind of title, narrowed by the toolbar's
// search field and filter, ordered by its sort, sized by its slider, with the quick preview on
// Space. Everything it shows and does is LibraryScreenModel's. The keyboard it is given goes to
// the grid, which Tab reaches too.
FocusScope {
    id: root

    required property LibraryScreenModel screen
    readonly property string windowTitle: root.screen.windowTitle
    readonly property string windowSubtitle: root.screen.windowSubtitle
    readonly property Component toolbarItems: toolbarRow
    // Narrow windows show the menus by their symbols alone.
    readonly property bool compactToolbar: width < 860

    FollowsLiveProgress { active: root.visible }

    // The first frame that shows the grid or its empty state, past the placeholders.
    DrawnMark {
        label: "library.drawn"
        ready: root.screen.content !== LibraryScreenModel.Loading
        onDrawn: root.screen.prepareAhead()
    }

    Component {
        id: toolbarRow
        RowLayout {
            spacing: 8

            TextField {
                id: search
                objectName: "librarySearch"
                Layout.preferredWidth: root.compactToolbar ? 150 : 200
                implicitHeight: 30
                placeholderText: root.screen.searchPrompt
                text: root.screen.query
                onTextEdited: root.screen.query = text
                color: Tokens.primary
                placeholderTextColor: Tokens.secondary
                font: Tokens.textFont(Tokens.Body)
                leftPadding: 28
                background: Rectangle {
                    radius: 8
                    color: Qt.rgba(Tokens.tint.r, Tokens.tint.g, Tokens.tint.b, 0.08)
                    border.width: search.activeFocus ? 2 : 0
                    border.color: Tokens.accent
                    Symbol {
                        x: 9
                        anchors.verticalCenter: parent.verticalCenter
                        symbol: "magnifyingglass"
                        size: 12
                        color: Tokens.secondary
                    }
                }
                Keys.onEscapePressed: { root.screen.query = ""; grid.forceActiveFocus() }
                Keys.onDownPressed: grid.forceActiveFocus()
            }

            MenuButton {
                id: filterButton
                readonly property string label: qsTr("Filter")
                text: root.compactToolbar ? "" : filterButton.label
                Accessible.name: filterButton.label
                symbol: root.screen.filterSymbol
                tip: qsTr("Filter by status")
                menuTitle: qsTr("Show")
                choices: root.screen.filterChoices
                current: root.screen.filter
                onChoose: (value) => root.screen.filter = value
            }
            MenuButton {
                id: sortButton
                readonly property string label: qsTr("Sort")
                text: root.compactToolbar ? "" : sortButton.label
                Accessible.name: sortButton.label
                symbol: "arrow.up.arrow.down"
                tip: qsTr("Sort")
                menuTitle: qsTr("Sort by")
                choices: root.screen.sortChoices
                current: root.screen.sort
                onChoose: (value) => root.screen.sort = value
            }

            Row {
                spacing: 6
                Layout.alignment: Qt.AlignVCenter
                Symbol {
                    anchors.verticalCenter: parent.verticalCenter
                    symbol: "square.grid.3x3.fill"
                    size: 11
                    color: Tokens.secondary
                }
                Slider {
                    id: posterSize
                    objectName: "posterSize"
                    anchors.verticalCenter: parent.verticalCenter
                    width: 100
                    from: root.screen.minimumPosterWidth
                    to: root.screen.maximumPosterWidth
                    // The arrows move by a step, Home and End go to the ends; a drag stays continuous.
                    stepSize: root.screen.posterWidthStep
                    snapMode: Slider.NoSnap
                    value: root.screen.posterWidth
                    onMoved: root.screen.posterWidth = value
                    Keys.onPressed: event => {
                        if (event.key !== Qt.Key_Home && event.key !== Qt.Key_End) return
                        root.screen.posterWidth = event.key === Qt.Key_Home ? posterSize.from : posterSize.to
                        event.accepted = true
                    }
                    Accessible.name: qsTr("Poster size")
                }
                Symbol {
                    anchors.verticalCenter: parent.verticalCenter
                    symbol: "square.grid.2x2.fill"
                    size: 11
                    color: Tokens.secondary
                }
            }
        }
    }

    Item {
        id: content
        anchors.fill: parent

        PosterGrid {
            id: grid
            objectName: "libraryGrid"
            anchors.fill: parent
            visible: root.screen.content === LibraryScreenModel.Content.Grid
            focus: visible
            activeFocusOnTab: true
            model: root.screen.visible
            actions: root.screen.visible
            posterWidth: root.screen.posterWidth
            selection: root.screen.selection
            hasCancel: root.screen.isPreviewing
            onSelectionChanged: root.screen.selection = selection
            onOpen: (itemId) => root.screen.open(itemId)
            onPlay: (itemId) => root.screen.play(itemId)
            onPreview: root.screen.togglePreview()
            onCancel: root.screen.closePreview()
        }

        EmptyStateView {
            anchors.fill: parent
            visible: root.screen.content === LibraryScreenModel.NoMatches
                     || root.screen.content === LibraryScreenModel.EmptyLibrary
                     || root.screen.content === LibraryScreenModel.Unreadable
            title: root.screen.emptyState.title
            message: root.screen.emptyState.message
            systemImage: root.screen.emptyState.symbol
            tips: root.screen.emptyState.tips
            actionTitle: root.screen.emptyState.actionTitle
            // An unreadable library offers nothing to do.
            hasAction: root.screen.content !== LibraryScreenModel.Unreadable
            onAction: {
                if (root.screen.content === LibraryScreenModel.NoMatches) root.screen.clearFilters()
                else root.screen.addToLibrary()
            }
        }

        Flickable {
            id: placeholders
            anchors.fill: parent
            visible: root.screen.content === LibraryScreenModel.Loading
            contentHeight: placeholderGrid.height + 56
            boundsBehavior: Flickable.StopAtBounds
            clip: true
            Grid {
                id: placeholderGrid
                x: 28
                y: 28
                readonly property int columnCount: CatalogueLayout.gridColumns(placeholders.width, root.screen.posterWidth)
                columns: columnCount
                columnSpacing: 18
                rowSpacing: 26
                Repeater {
                    model: 24
                    PosterSkeleton {
                        cardWidth: CatalogueLayout.gridCellWidth(placeholders.width, root.screen.posterWidth)
                        style: ShelfStyle.Poster
                    }
                }
            }
            Shimmer {
                anchors.fill: placeholderGrid
                target: placeholderGrid
            }
        }

        QuickPreview {
            anchors.fill: parent
            library: root.screen
        }
    }
}
