pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Fusion
import Pellora.Ui
import Pellora.App

// The Home page: one scrolling page with the Continue Watching hero under the transparent
// toolbar, then the shelves (placeholders until the first load, the empty state when every shelf
// is empty). Everything it shows and does is HomeScreenModel's.
Item {
    id: root

    required property HomeScreenModel screen
    readonly property string windowTitle: qsTr("Home")
    readonly property bool hidesToolbarTitle: true
    readonly property bool heroChrome: true
    readonly property bool mediaUnderToolbar: root.screen.hasHero
    // The window toolbar's height: the page runs under it.
    readonly property int toolbarHeight: 52

    ActiveWhileShown { target: root.screen; item: root }

    FollowsLiveProgress { active: root.screen.active }

    Flickable {
        id: page
        anchors.fill: parent
        contentHeight: column.height + 40
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar { policy: ScrollBar.AsNeeded }

        Column {
            id: column
            width: page.width
            spacing: 28

            // Keeps the first shelf clear of the toolbar when there is no hero.
            Item {
                visible: !root.screen.hasHero
                width: 1
                height: root.toolbarHeight + 40 - column.spacing  // the page's clearance below the toolbar
            }

            HeroHeader {
                visible: root.screen.hasHero
                width: column.width
                height: 380
                flickable: page
                title: root.screen.heroTitle
                eyebrow: root.screen.heroEyebrow
                metadata: root.screen.heroMetadata
                quality: root.screen.heroQuality
                backdrop: root.screen.heroBackdrop

                PlayButton {
                    title: qsTr("Resume")
                    systemImage: "play.fill"
                    context: root.screen.heroTitle
                    onClicked: root.screen.resume()
                }
                PelloraButton {
                    buttonStyle: ButtonStyle.Secondary
                    text: qsTr("Details")
                    systemImage: "info.circle"
                    onClicked: root.screen.details()
                }
            }

            Column {
                visible: root.screen.content === HomeScreenModel.Loading
                width: column.width
                spacing: 28
                ShelfSkeleton { width: column.width; style: ShelfStyle.Wide; count: 5 }
                ShelfSkeleton { width: column.width; style: ShelfStyle.Poster; count: 8 }
            }

            EmptyStateView {
                visible: root.screen.content === HomeScreenModel.Empty
                width: column.width
                height: 420
                title: root.screen.emptyState.title
                message: root.screen.emptyState.message
                systemImage: root.screen.emptyState.symbol
                tips: root.screen.emptyState.tips
                actionTitle: root.screen.emptyState.actionTitle
                hasAction: true
                onAction: root.screen.addToLibrary()
            }

            Repeater {
                model: root.screen.content === HomeScreenModel.Shelves ? root.screen.shelves : null
                delegate: ShelfRow {
                    id: shelfRow
                    // The row's "shelf" role.
                    required shelf
                    width: column.width
                    actions: shelfRow.shelf.items
                    hasSeeAll: true
                    onOpen: (itemId) => root.screen.open(itemId)
                    onSeeAll: root.screen.seeAll()
                }
            }
        }
    }

    // An unreadable library fills the page below the toolbar, as Movies and TV Shows show it, and
    // offers nothing to do.
    EmptyStateView {
        anchors.fill: parent
        anchors.topMargin: root.toolbarHeight
        visible: root.screen.content === HomeScreenModel.Unreadable
        title: root.screen.emptyState.title
        message: root.screen.emptyState.message
        systemImage: root.screen.emptyState.symbol
        tips: root.screen.emptyState.tips
        actionTitle: root.screen.emptyState.actionTitle
    }

    // The first frame that shows the shelves (or the empty state); what the next views need is
    // prepared after it.
    DrawnMark {
        label: "home.drawn"
        ready: root.screen.content !== HomeScreenModel.Loading
        onDrawn: root.screen.prepareAhead()
    }
}
