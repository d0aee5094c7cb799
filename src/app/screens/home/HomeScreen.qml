pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Window
import Pellora.Ui
import Pellora.App

// The Home page: one scrolling page with the Continue Watching hero under the transparent
// toolbar, then the shelves (placeholders until the first load, the empty state when every shelf
// is empty). Everything it shows and does is HomeScreenModel's.
Item {
    id: screen

    required property ViewHost host
    readonly property string windowTitle: qsTr("Home")
    readonly property bool hidesToolbarTitle: true
    readonly property bool heroChrome: true
    readonly property alias home: home

    HomeScreenModel {
        id: home
        model: screen.host.model
        active: screen.visible && screen.Window.window !== null && screen.Window.window.visible
    }

    FollowsLiveProgress { active: home.active }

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
                visible: !home.hasHero
                width: 1
                height: 52 + 40 - column.spacing  // the toolbar's height, then the page's clearance
            }

            HeroHeader {
                visible: home.hasHero
                width: column.width
                height: 380
                flickable: page
                title: home.heroTitle
                eyebrow: home.heroEyebrow
                metadata: home.heroMetadata
                quality: home.heroQuality
                backdrop: home.heroBackdrop

                PlayButton {
                    title: qsTr("Resume")
                    systemImage: "play.fill"
                    context: home.heroTitle
                    onClicked: home.resume()
                }
                PelloraButton {
                    buttonStyle: ButtonStyle.Secondary
                    text: qsTr("Details")
                    systemImage: "info.circle"
                    onClicked: home.details()
                }
            }

            Column {
                visible: home.content === HomeScreenModel.Loading
                width: column.width
                spacing: 28
                ShelfSkeleton { width: column.width; style: ShelfStyle.Wide; count: 5 }
                ShelfSkeleton { width: column.width; style: ShelfStyle.Poster; count: 8 }
            }

            EmptyStateView {
                visible: home.content === HomeScreenModel.Empty || home.content === HomeScreenModel.Unreadable
                width: column.width
                height: 420
                title: home.emptyState.title
                message: home.emptyState.message
                systemImage: home.emptyState.symbol
                tips: home.emptyState.tips
                actionTitle: home.emptyState.actionTitle
                action: home.content === HomeScreenModel.Unreadable ? null : function() { home.addToLibrary() }
            }

            Repeater {
                model: home.content === HomeScreenModel.Shelves ? home.shelves : null
                delegate: ShelfRow {
                    required property var model
                    width: column.width
                    shelf: model.shelf
                    actions: model.shelf.items
                    hasSeeAll: true
                    onOpen: (itemId) => home.open(itemId)
                    onSeeAll: home.seeAll()
                }
            }
        }
    }

    // The first frame that shows the shelves (or the empty state); what the next views need is
    // prepared after it.
    DrawnMark {
        label: "home.drawn"
        ready: home.content !== HomeScreenModel.Loading
        onDrawn: screen.host.prepareAhead()
    }
}
