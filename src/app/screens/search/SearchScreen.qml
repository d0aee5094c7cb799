pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Fusion
import QtQuick.Layouts
import Pellora.Ui
import Pellora.App

// The search screen: the field over the library and the catalogue, then the welcome panel with the
// recent searches, the failure banner, the library grid, the catalogue shelf and the people, or
// the no-match and no-key panels. Every rule is SearchScreenModel's; this file binds and draws.
FocusScope {
    id: root

    required property SearchScreenModel screen
    readonly property string windowTitle: qsTr("Search")
    readonly property string windowSubtitle: ""

    focus: true

    Connections {
        target: root.screen
        function onActiveChanged() { if (root.screen.active) field.forceActiveFocus() }
    }
    ActiveWhileShown { target: root.screen; item: root }

    Item {
        id: header
        width: parent.width
        height: 54

        RowLayout {
            anchors.fill: parent
            anchors.leftMargin: 28
            anchors.rightMargin: 28
            spacing: 10
            Symbol {
                symbol: "magnifyingglass"
                color: Tokens.secondary
                size: 18
            }
            TextField {
                id: field
                objectName: "searchField"
                Layout.fillWidth: true
                focus: true
                text: root.screen.query
                placeholderText: qsTr("Movies, shows, people, and your library")
                placeholderTextColor: Tokens.secondary
                color: Tokens.primary
                font: Tokens.textFont(Tokens.Title3)
                background: null
                Accessible.name: qsTr("Search Pellora and TMDB")
                onTextEdited: root.screen.query = text
                Keys.onReturnPressed: root.screen.submit()
                Keys.onEnterPressed: root.screen.submit()
                // The arrows belong to the field: they neither move the caret nor scroll the page.
                Keys.onUpPressed: event => event.accepted = true
                Keys.onDownPressed: event => event.accepted = true
            }
            ProgressRing {
                visible: root.screen.isSearching
                fraction: undefined
                lineWidth: 2
                tint: Tokens.secondary
                Layout.preferredWidth: 16
                Layout.preferredHeight: 16
            }
        }
    }

    Rectangle {
        id: divider
        anchors.top: header.bottom
        width: parent.width
        height: 1
        color: Qt.rgba(Tokens.tint.r, Tokens.tint.g, Tokens.tint.b, 0.12)
    }

    Item {
        id: content
        anchors.top: divider.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom

        Flickable {
            id: idle
            objectName: "searchIdle"
            anchors.fill: parent
            visible: root.screen.content === SearchScreenModel.Idle
            contentHeight: idleColumn.height + 40
            boundsBehavior: Flickable.StopAtBounds
            clip: true
            ScrollBar.vertical: ScrollBar {}

            Column {
                id: idleColumn
                width: idle.width
                spacing: 20
                EmptyStateView {
                    width: parent.width
                    height: implicitHeight
                    title: qsTr("Find your next favorite")
                    message: qsTr("Search your library instantly, then look across movies, series and people in TMDB.")
                    systemImage: "sparkle.magnifyingglass"
                }
                Column {
                    x: 28
                    width: parent.width - 56
                    spacing: 10
                    visible: root.screen.recentSearches.length > 0
                    Text {
                        textFormat: Text.PlainText
                        text: qsTr("Recent Searches")
                        color: Tokens.primary
                        font: Tokens.sectionTitle
                        Accessible.role: Accessible.Heading
                    }
                    FlowLayout {
                        objectName: "recentChips"
                        width: parent.width
                        spacing: 8
                        Repeater {
                            model: root.screen.recentSearches
                            delegate: BorderedButton {
                                required property string modelData
                                controlSize: ControlSize.Small
                                text: modelData
                                onClicked: root.screen.query = modelData
                            }
                        }
                    }
                }
            }
        }

        ColumnLayout {
            anchors.fill: parent
            anchors.topMargin: 24
            anchors.bottomMargin: 24
            visible: root.screen.content === SearchScreenModel.Error
            spacing: 16
            EmptyStateView {
                visible: !root.screen.hasKey
                Layout.fillWidth: true
                Layout.preferredHeight: implicitHeight
                title: qsTr("Search your library")
                message: qsTr("Add a TMDB key to search the wider catalogue.")
                systemImage: "key"
                actionTitle: qsTr("Open Settings")
                hasAction: true
                onAction: root.screen.openMetadataSettings()
            }
            ErrorBanner {
                objectName: "searchFailure"
                Layout.fillWidth: true
                Layout.leftMargin: 28
                Layout.rightMargin: 28
                title: qsTr("Search couldn't finish")
                message: qsTr("Check your connection and try again.")
                details: root.screen.errorText
                hasDetails: true
                fixTitle: qsTr("Retry")
                hasFix: true
                onFix: root.screen.retry()
            }
            Item { Layout.fillHeight: true }
        }

        Flickable {
            id: results
            objectName: "searchResults"
            anchors.fill: parent
            visible: root.screen.content === SearchScreenModel.Results
            contentHeight: resultsColumn.height + 48
            boundsBehavior: Flickable.StopAtBounds
            clip: true
            ScrollBar.vertical: ScrollBar { policy: ScrollBar.AsNeeded }

            Column {
                id: resultsColumn
                y: 24
                width: results.width
                spacing: 40

                Item {
                    visible: root.screen.localCount > 0
                    width: parent.width
                    height: visible ? grid.height : 0
                    PosterGrid {
                        id: grid
                        objectName: "searchLibrary"
                        width: parent.width
                        readonly property int rows: Math.ceil(root.screen.localCount / Math.max(columns, 1))
                        height: rows * (cardHeight + 26) + 24
                        model: root.screen.localResults
                        actions: root.screen.localResults
                        posterWidth: root.screen.posterWidth
                        onOpen: itemId => root.screen.openLibraryTitle(itemId)
                        onPlay: itemId => root.screen.playLibraryTitle(itemId)
                    }
                    Text {
                        textFormat: Text.PlainText
                        x: 28
                        text: qsTr("YOUR LIBRARY")
                        color: Tokens.secondary
                        font.pixelSize: 11
                        font.weight: Font.DemiBold
                    }
                }

                RowLayout {
                    visible: root.screen.localCount > 0 && !root.screen.hasKey
                    x: 28
                    width: parent.width - 56
                    spacing: 8
                    Symbol { symbol: "key.fill"; color: Tokens.secondary; size: 13 }
                    Text {
                        textFormat: Text.PlainText
                        text: qsTr("Connect TMDB to search the wider catalogue.")
                        color: Tokens.secondary
                        font: Tokens.textFont(Tokens.Callout)
                    }
                    BorderedButton {
                        text: qsTr("Settings")
                        onClicked: root.screen.openMetadataSettings()
                    }
                    Item { Layout.fillWidth: true }
                }

                ShelfRow {
                    objectName: "searchCatalogue"
                    visible: root.screen.catalogueCount > 0
                    width: parent.width
                    shelf: root.screen.catalogueShelf
                    onOpen: id => root.screen.openCatalogueTitle(id)
                }

                Column {
                    visible: root.screen.peopleCount > 0
                    width: parent.width
                    spacing: 10
                    Text {
                        textFormat: Text.PlainText
                        x: 28
                        text: qsTr("PEOPLE")
                        color: Tokens.secondary
                        font.pixelSize: 11
                        font.weight: Font.DemiBold
                    }
                    Column {
                        x: 28
                        width: parent.width - 56
                        spacing: 2
                        Repeater {
                            model: root.screen.people
                            delegate: Rectangle {
                                id: personRow
                                required property string itemId
                                required property string name
                                required property string department
                                width: parent ? parent.width : 0
                                height: 60
                                radius: 10
                                color: hover.hovered ? Qt.rgba(Tokens.tint.r, Tokens.tint.g, Tokens.tint.b, 0.06) : "transparent"
                                Accessible.role: Accessible.Button
                                Accessible.name: personRow.name
                                HoverHandler { id: hover }
                                TapHandler { onTapped: root.screen.openPerson(personRow.itemId) }
                                RowLayout {
                                    anchors.fill: parent
                                    anchors.margins: 10
                                    spacing: 12
                                    Symbol {
                                        Layout.preferredWidth: 40
                                        symbol: "person.crop.circle.fill"
                                        color: Qt.rgba(Tokens.primary.r, Tokens.primary.g, Tokens.primary.b, 0.3)
                                        size: 28
                                    }
                                    Column {
                                        Layout.fillWidth: true
                                        spacing: 2
                                        Text {
                                            text: personRow.name
                                            color: Tokens.primary
                                            font: Tokens.textFont(Tokens.Headline)
                                            textFormat: Text.PlainText
                                        }
                                        Text {
                                            textFormat: Text.PlainText
                                            visible: personRow.department !== ""
                                            text: personRow.department
                                            color: Tokens.secondary
                                            font: Tokens.textFont(Tokens.Caption)
                                        }
                                    }
                                    Symbol {
                                        symbol: "chevron.right"
                                        color: Qt.rgba(Tokens.primary.r, Tokens.primary.g, Tokens.primary.b, 0.3)
                                        size: 11
                                    }
                                }
                            }
                        }
                    }
                }
            }
        }

        EmptyStateView {
            anchors.fill: parent
            visible: root.screen.content === SearchScreenModel.NoMatches
            title: root.screen.noMatchesTitle
            message: qsTr("Try another spelling or search with fewer words.")
            systemImage: "magnifyingglass"
        }

        EmptyStateView {
            anchors.fill: parent
            visible: root.screen.content === SearchScreenModel.NoKey
            title: qsTr("Search the catalogue")
            message: qsTr("Add a TMDB key to find movies, series and people beyond your library.")
            systemImage: "key"
            actionTitle: qsTr("Open Settings")
            hasAction: true
            onAction: root.screen.openMetadataSettings()
        }
    }
}
