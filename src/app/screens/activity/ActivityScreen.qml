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
        action: function() { root.screen.browseLibrary() }
    }

    Flickable {
        id: page
        anchors.fill: parent
        visible: root.screen.content === ActivityScreenModel.List
        contentHeight: list.height + 48
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar { policy: ScrollBar.AlwaysOn }

        Column {
            id: list
            y: 24
            width: Math.min(980, page.width - 56)
            x: Math.max(28, (page.width - width) / 2)
            spacing: 16

            ErrorBanner {
                objectName: "activityFailure"
                visible: root.screen.showsFailure
                width: list.width
                title: root.screen.failureTitle
                message: root.screen.failureMessage
                details: root.screen.failureDetails
                fixTitle: root.screen.canRetry ? qsTr("Try Again") : undefined
                fixAction: root.screen.canRetry ? function() { root.screen.retryFailedItem() } : null
                dismissAction: function() { root.screen.dismissFailure() }
            }

            ActivitySection { width: list.width; name: qsTr("In Progress"); items: root.screen.inProgress; count: root.screen.inProgressCount }
            ActivitySection { width: list.width; name: qsTr("Earlier Today"); items: root.screen.today; count: root.screen.todayCount }
            ActivitySection { width: list.width; name: qsTr("Earlier"); items: root.screen.earlier; count: root.screen.earlierCount }
        }
    }

    component ActivitySection: Column {
        id: section
        required property string name
        required property ActivityListModel items
        required property int count
        visible: section.count > 0
        spacing: 0
        Text {
            textFormat: Text.PlainText
            topPadding: 8
            bottomPadding: 8
            text: section.name
            color: Tokens.primary
            font: Tokens.sectionTitle
            Accessible.role: Accessible.Heading
            Accessible.name: section.name
            // Tab stops at each heading, so the keyboard moves between the sections.
            activeFocusOnTab: true
            Rectangle {
                anchors.fill: parent
                anchors.margins: -2
                radius: Tokens.radiusS
                color: "transparent"
                border.width: 2
                border.color: Tokens.accent
                visible: parent.activeFocus
                Accessible.ignored: true
            }
        }
        Repeater {
            model: section.items
            delegate: ActivityRow {
                width: section.width
                screen: root.screen
                count: section.count
            }
        }
    }
}
