pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Fusion
import QtQuick.Layouts
import QtQuick.Window
import Pellora.Ui
import Pellora.App

// The discover page: the no-key, loading, error and empty pages, or the hero, the chips and the
// shelves (or a chip's picks). Every rule is the screen model's; this file binds and draws.
Item {
    id: root

    required property DiscoverScreenModel screen
    readonly property string windowTitle: qsTr("Discover")
    readonly property bool hidesToolbarTitle: true
    // Only the hero (and its skeleton) runs under the toolbar; the pages without one sit below it.
    readonly property bool heroChrome: !!root.screen
        && (root.screen.page === DiscoverScreenModel.Loaded || root.screen.page === DiscoverScreenModel.Loading)
    readonly property bool mediaUnderToolbar: !!root.screen && root.screen.page === DiscoverScreenModel.Loaded
        && root.screen.hasHero

    // Every showing loads, the return from a title page opened here included (the stack hides this
    // screen under the page and shows it again); hiding cancels the load.
    Binding {
        target: root.screen
        property: "shown"
        value: root.visible && root.Window.visibility !== Window.Hidden
    }
    Component.onDestruction: if (root.screen) root.screen.shown = false

    EmptyStateView {
        anchors.fill: parent
        visible: root.screen.page === DiscoverScreenModel.NoKey
        title: qsTr("Discover the catalogue")
        message: qsTr("Connect a free TMDB key to browse trending films, series and legal streaming availability.")
        systemImage: "sparkles"
        tips: [qsTr("Your library stays private and local.")]
        actionTitle: qsTr("Set Up TMDB")
        hasAction: true
        onAction: root.screen.setUpMetadata()
    }

    Flickable {
        anchors.fill: parent
        visible: root.screen.page === DiscoverScreenModel.Loading
        contentHeight: skeletons.height + 40
        Column {
            id: skeletons
            width: parent.width
            spacing: Tokens.spacingXl
            SkeletonView { width: parent.width; height: 430; cornerRadius: 0; shimmer: true }
            ShelfSkeleton { width: parent.width; style: ShelfStyle.Poster; count: 7 }
            ShelfSkeleton { width: parent.width; style: ShelfStyle.Poster; count: 7 }
        }
    }

    ColumnLayout {
        anchors.fill: parent
        visible: root.screen.page === DiscoverScreenModel.Error
        spacing: 16
        ErrorBanner {
            Layout.fillWidth: true
            Layout.leftMargin: Tokens.gutter
            Layout.rightMargin: Tokens.gutter
            Layout.topMargin: Tokens.gutter
            title: qsTr("Discover couldn't load")
            message: root.screen.errorMessage
            details: root.screen.errorText
            hasDetails: true
            fixTitle: qsTr("Retry")
            hasFix: true
            onFix: root.screen.reload()
        }
        EmptyStateView {
            Layout.fillWidth: true
            Layout.fillHeight: true
            title: qsTr("Your library is still here")
            message: qsTr("TMDB is only needed for the catalogue. Your local titles remain available.")
            systemImage: "wifi.exclamationmark"
        }
    }

    EmptyStateView {
        anchors.fill: parent
        visible: root.screen.page === DiscoverScreenModel.Empty
        title: qsTr("Discover is ready when you are")
        message: qsTr("Load catalogue data to see what's trending.")
        systemImage: "sparkles"
        actionTitle: qsTr("Retry")
        hasAction: true
        onAction: root.screen.reload()
    }

    Flickable {
        id: page
        anchors.fill: parent
        visible: root.screen.page === DiscoverScreenModel.Loaded
        contentHeight: content.height + Tokens.spacingXl
        boundsBehavior: Flickable.StopAtBounds
        clip: true
        ScrollBar.vertical: ScrollBar {}

        component ChipRow: Flickable {
            id: chipRow
            required property string caption
            required property ValueListModel chips
            signal chosen(var id)
            width: parent ? parent.width : 0
            height: 32
            contentWidth: chipLine.width + 2 * Tokens.gutter
            visible: chipRow.chips.count > 0
            flickableDirection: Flickable.HorizontalFlick
            boundsBehavior: Flickable.StopAtBounds
            Row {
                id: chipLine
                x: Tokens.gutter
                spacing: Tokens.spacingS
                Text {
                    textFormat: Text.PlainText
                    anchors.verticalCenter: parent.verticalCenter
                    text: chipRow.caption
                    color: Tokens.secondary
                    font.pixelSize: 13
                    font.weight: Font.DemiBold
                }
                Repeater {
                    model: chipRow.chips
                    delegate: BorderedButton {
                        id: chip
                        required property discoverChip modelData
                        controlSize: ControlSize.Small
                        text: chip.modelData.name
                        onClicked: chipRow.chosen(chip.modelData.id)
                    }
                }
            }
        }

        Column {
            id: content
            width: page.width
            spacing: Tokens.spacingXl

            HeroHeader {
                visible: root.screen.hasHero
                width: parent.width
                height: visible ? 470 : 0
                flickable: page
                title: root.screen.heroTitle
                eyebrow: qsTr("Trending this week")
                metadata: root.screen.heroMetadata
                overview: qsTr("Explore what's popular now, then add a title to your monitored library.")
                backdrop: root.screen.heroBackdrop
                PelloraButton {
                    text: qsTr("Explore")
                    systemImage: "info.circle"
                    buttonStyle: ButtonStyle.Play
                    onClicked: root.screen.openDetails(root.screen.heroItemId)
                }
                PelloraButton {
                    text: qsTr("Want It")
                    systemImage: "plus"
                    buttonStyle: ButtonStyle.Secondary
                    onClicked: root.screen.want(root.screen.heroItemId)
                }
            }

            ErrorBanner {
                visible: root.screen.errorText.length > 0
                x: Tokens.gutter
                width: parent.width - 2 * Tokens.gutter
                title: qsTr("Some shelves are unavailable")
                message: qsTr("Showing the catalogue sections that loaded.")
                details: root.screen.errorText
                hasDetails: true
                hasDismiss: true
                onDismiss: root.screen.dismissError()
            }

            Column {
                id: picks
                visible: root.screen.isFiltered
                width: parent.width
                spacing: Tokens.spacingM
                RowLayout {
                    x: Tokens.gutter
                    width: parent.width - 2 * Tokens.gutter
                    Symbol { symbol: "line.3.horizontal.decrease"; color: Tokens.primary; size: 18 }
                    Text { text: qsTr("Filtered picks"); color: Tokens.primary; font: Tokens.sectionTitle; textFormat: Text.PlainText }
                    Item { Layout.fillWidth: true }
                    ProgressRing {
                        visible: root.screen.isFiltering
                        fraction: undefined
                        lineWidth: 2
                        tint: Tokens.secondary
                        Layout.preferredWidth: 18
                        Layout.preferredHeight: 18
                    }
                    BorderedButton { text: qsTr("Clear"); onClicked: root.screen.clearFilter() }
                }
                PosterGrid {
                    visible: root.screen.filteredCount > 0
                    width: parent.width
                    height: visible ? Math.min(contentHeightHint, 2000) : 0
                    readonly property real contentHeightHint: Math.ceil(root.screen.filteredCount / Math.max(columns, 1)) * (cardHeight + 60) + 40
                    model: root.screen.filtered
                    actions: root.screen.filtered
                    posterWidth: Tokens.posterStandard
                    onOpen: itemId => root.screen.openDetails(itemId)
                    onPlay: itemId => root.screen.openDetails(itemId)
                }
                Text {
                    textFormat: Text.PlainText
                    visible: root.screen.filteredCount === 0 && !root.screen.isFiltering
                    x: Tokens.gutter
                    text: qsTr("No titles match this filter yet.")
                    color: Tokens.secondary
                    font: Tokens.body
                }
            }

            Column {
                width: parent.width
                spacing: Tokens.spacingM
                ChipRow {
                    caption: qsTr("Genres")
                    chips: root.screen.genres
                    onChosen: id => root.screen.selectGenre(id)
                }
                ChipRow {
                    caption: qsTr("Streaming on")
                    chips: root.screen.providers
                    onChosen: id => root.screen.selectProvider(id)
                }
            }

            Repeater {
                model: root.screen.isFiltered ? null : root.screen.shelves
                delegate: ShelfRow {
                    required property string itemId
                    width: content.width
                    shelf: root.screen.shelves.shelf(itemId)
                    actions: shelf ? shelf.items : null
                    onOpen: id => root.screen.openDetails(id)
                }
            }
        }
    }
}
