pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Fusion
import Pellora.Ui
import Pellora.App

// The activity screen: placeholders until the first load, the empty state, or the failure notice
// and the "In Progress", "Earlier Today" and "Earlier" sections of rows. Every rule is the screen
// model's and the row models'; this file binds and draws.
Item {
    id: root

    required property ActivityScreenModel screen
    readonly property string windowTitle: qsTr("Activity")
    readonly property string windowSubtitle: root.screen.subtitle

    ActiveWhileShown { target: root.screen; item: root }

    FollowsLiveProgress { active: root.screen.active }

    // Loading: five skeleton rows under one shimmer.
    Item {
        anchors.fill: parent
        visible: root.screen.content === ActivityScreenModel.Loading
        Column {
            id: skeletons
            x: 28
            y: 28
            width: parent.width - 56
            spacing: 16
            Repeater {
                model: 5
                delegate: SkeletonView { width: skeletons.width; height: 72; cornerRadius: 10 }
            }
        }
        Shimmer { target: skeletons }
    }

    EmptyStateView {
        anchors.fill: parent
        visible: root.screen.content === ActivityScreenModel.Empty
        title: qsTr("Nothing happening yet")
        message: qsTr("Downloads, imports and subtitle searches show up here, with an honest estimate of when you can start watching.")
        systemImage: "arrow.down.circle"
        tips: [qsTr("Press Play on any title and it starts here.")]
        actionTitle: qsTr("Browse Library")
        hasAction: true
        onAction: root.screen.browseLibrary()
    }

    // The list, built lazily: the failure notice above the sections, each section's heading before
    // its first row. Rows are keyed by their items, so a reload keeps the scroll position and focus.
    ListView {
        id: page
        objectName: "activityList"
        anchors.fill: parent
        visible: root.screen.content === ActivityScreenModel.List
        readonly property real column: Math.min(980, page.width - 56)
        readonly property real inset: Math.max(28, (page.width - page.column) / 2)
        // The notice lies in the top margin, above the first row, and scrolls with the rows (Qt
        // 6.4 cannot make a list's header from this file's bound components).
        topMargin: 24 + (banner.visible ? banner.height + 16 : 0)
        // A notice that comes or goes while the list shows its top keeps the top shown.
        onTopMarginChanged: if (!page.moving && page.contentY <= page.originY) page.contentY = page.originY - page.topMargin
        bottomMargin: 24
        boundsBehavior: Flickable.StopAtBounds
        keyNavigationEnabled: false
        reuseItems: false
        ScrollBar.vertical: ScrollBar { policy: ScrollBar.AlwaysOn }
        model: root.screen.rows

        ErrorBanner {
            id: banner
            objectName: "activityFailure"
            parent: page.contentItem
            x: page.inset
            y: -height - 16
            visible: root.screen.showsFailure
            width: page.column
            title: root.screen.failureTitle
            message: root.screen.failureMessage
            details: root.screen.failureDetails
            hasDetails: true
            fixTitle: qsTr("Try Again")
            hasFix: root.screen.canRetry
            onFix: root.screen.retryFailedItem()
            hasDismiss: true
            onDismiss: root.screen.dismissFailure()
        }

        delegate: Column {
            id: slot
            required property string itemId
            required property string titleID
            required property string title
            required property var poster
            required property var quality
            required property string section
            required property bool isFirst
            required property bool isLast
            width: page.width
            // The section's heading above its first row.
            Item {
                visible: slot.isFirst
                width: slot.width
                height: heading.implicitHeight + 16
                Text {
                    id: heading
                    x: page.inset
                    y: 8
                    textFormat: Text.PlainText
                    text: slot.section
                    color: Tokens.primary
                    font: Tokens.sectionTitle
                    Accessible.role: Accessible.Heading
                    Accessible.name: slot.section
                    // Tab stops at each heading, so the keyboard moves between the sections.
                    activeFocusOnTab: slot.isFirst
                    Rectangle {
                        anchors.fill: parent
                        anchors.margins: -2
                        radius: Tokens.radiusS
                        color: "transparent"
                        border.width: 2
                        border.color: Tokens.accent
                        visible: heading.activeFocus
                        Accessible.ignored: true
                    }
                }
            }
            ActivityRow {
                x: page.inset
                width: page.column
                itemId: slot.itemId
                titleID: slot.titleID
                title: slot.title
                poster: slot.poster
                quality: slot.quality
                isLast: slot.isLast
                screen: root.screen
            }
            // The stack's spacing after a section's last row.
            Item { width: 1; height: slot.isLast ? 16 : 0 }
        }
    }
}
