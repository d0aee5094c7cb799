import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import QtQuick.Window
import Pellora.Ui
import Pellora.App

// The toolbar row is a component the shell's toolbar creates through its Loader, which in Qt 6.4
// cannot create components bound to this file (pragma ComponentBehavior: Bound); so the file goes
// without it, and qmllint's unqualified check, which does not follow the context, is off in its
// inline components.

// The Movies or TV Shows page: the poster grid of one kind of title, narrowed by the toolbar's
// search field and filter, ordered by its sort, sized by its slider, with the quick preview on
// Space. Everything it shows and does is LibraryScreenModel's. The keyboard it is given goes to
// the grid, which Tab reaches too.
FocusScope {
    id: screen

    required property ViewHost host
    required property string libraryKind
    readonly property alias library: library
    readonly property string windowTitle: library.windowTitle
    readonly property string windowSubtitle: library.windowSubtitle
    readonly property Component toolbarItems: toolbarRow
    // Narrow windows show the menus by their symbols alone.
    readonly property bool compactToolbar: width < 860

    LibraryScreenModel {
        id: library
        model: screen.host.model
        kind: screen.libraryKind
    }

    FollowsLiveProgress { active: screen.visible }

    // The first frame that shows the grid or its empty state, past the placeholders.
    DrawnMark {
        label: "library.drawn"
        ready: library.content !== LibraryScreenModel.Loading
        onDrawn: screen.host.prepareAhead()
    }

    // qmllint disable unqualified
    Component {
        id: toolbarRow
        RowLayout {
            spacing: 8

            TextField {
                id: search
                objectName: "librarySearch"
                Layout.preferredWidth: screen.compactToolbar ? 150 : 200
                implicitHeight: 30
                placeholderText: library.searchPrompt
                text: library.query
                onTextEdited: library.query = text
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
                Keys.onEscapePressed: { library.query = ""; grid.forceActiveFocus() }
                Keys.onDownPressed: grid.forceActiveFocus()
            }

            MenuButton {
                text: screen.compactToolbar ? "" : qsTr("Filter")
                Accessible.name: qsTr("Filter")
                symbol: library.filterSymbol
                tip: qsTr("Filter by status")
                menuTitle: qsTr("Show")
                choices: library.filterChoices
                current: library.filter
                onChoose: (value) => library.filter = value
            }
            MenuButton {
                text: screen.compactToolbar ? "" : qsTr("Sort")
                Accessible.name: qsTr("Sort")
                symbol: "arrow.up.arrow.down"
                tip: qsTr("Sort")
                menuTitle: qsTr("Sort by")
                choices: library.sortChoices
                current: library.sort
                onChoose: (value) => library.sort = value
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
                    anchors.verticalCenter: parent.verticalCenter
                    width: 100
                    from: library.minimumPosterWidth
                    to: library.maximumPosterWidth
                    value: library.posterWidth
                    onMoved: library.posterWidth = value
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
    // qmllint enable unqualified

    Item {
        id: content
        anchors.fill: parent

        PosterGrid {
            id: grid
            objectName: "libraryGrid"
            anchors.fill: parent
            visible: library.content === LibraryScreenModel.Grid
            focus: visible
            activeFocusOnTab: true
            model: library.visible
            actions: library.visible
            posterWidth: library.posterWidth
            selection: library.selection
            hasCancel: library.isPreviewing
            onSelectionChanged: library.selection = selection
            onOpen: (itemId) => library.open(itemId)
            onPlay: (itemId) => library.play(itemId)
            onPreview: library.togglePreview()
            onCancel: library.closePreview()
        }

        EmptyStateView {
            anchors.fill: parent
            visible: library.content === LibraryScreenModel.NoMatches
                     || library.content === LibraryScreenModel.EmptyLibrary
                     || library.content === LibraryScreenModel.Unreadable
            title: library.emptyState.title
            message: library.emptyState.message
            systemImage: library.emptyState.symbol
            tips: library.emptyState.tips
            actionTitle: library.emptyState.actionTitle
            // An unreadable library offers nothing to do.
            action: library.content === LibraryScreenModel.Unreadable ? null : function() {
                if (library.content === LibraryScreenModel.NoMatches) library.clearFilters()
                else library.addToLibrary()
            }
        }

        Flickable {
            id: placeholders
            anchors.fill: parent
            visible: library.content === LibraryScreenModel.Loading
            contentHeight: placeholderGrid.height + 56
            boundsBehavior: Flickable.StopAtBounds
            clip: true
            Grid {
                id: placeholderGrid
                x: 28
                y: 28
                readonly property int columnCount: CatalogueLayout.gridColumns(placeholders.width, library.posterWidth)
                columns: columnCount
                columnSpacing: 18
                rowSpacing: 26
                Repeater {
                    model: 24
                    // qmllint disable unqualified
                    PosterSkeleton {
                        cardWidth: CatalogueLayout.gridCellWidth(placeholders.width, library.posterWidth)
                        style: ShelfStyle.Poster
                    }
                    // qmllint enable unqualified
                }
            }
            Shimmer {
                anchors.fill: placeholderGrid
                target: placeholderGrid
            }
        }

        QuickPreview {
            anchors.fill: parent
            library: library
        }
    }
}
