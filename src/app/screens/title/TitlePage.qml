pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Fusion
import Pellora.Ui
import Pellora.App

// One title's page on the navigation stack: the loading placeholder, "Title not found", the
// failure banner with "Retry", or the library or catalogue page (hero with its action row, then
// the sections). Every rule is TitlePageModel's; this file binds and draws.
Item {
    id: root

    required property TitlePageModel screen
    required property string titleId
    readonly property string windowTitle: root.screen.windowTitle
    readonly property bool hidesToolbarTitle: true
    readonly property bool heroChrome: root.screen.state === TitlePageModel.Library
        || root.screen.state === TitlePageModel.Catalogue || root.screen.state === TitlePageModel.Loading
    // The loading placeholder is light in the light look: Back keeps the look's ink over it.
    readonly property bool mediaUnderToolbar: root.screen.state === TitlePageModel.Library
        || root.screen.state === TitlePageModel.Catalogue
    // Once scrolled, the toolbar draws its bar, so Back never sits over the page's buttons and headings.
    readonly property bool scrolledUnder: scroll.visible && scroll.contentY > 0

    Binding {
        target: root.screen
        property: "titleId"
        value: root.titleId
    }
    ActiveWhileShown { target: root.screen; item: root }

    // Whether a frame has shown the page's outcome.
    readonly property bool drawn: drawnMark.done

    // The first frame that shows the page's outcome, past its placeholder.
    DrawnMark {
        id: drawnMark
        label: "title.drawn"
        ready: root.screen.state !== TitlePageModel.Loading
        onDrawn: root.screen.prepareAhead()
    }

    ModalSheet {
        id: whySheet
        shown: root.screen.showWhyRelease
        onDismissed: root.screen.whyReleaseClosed()
        // Made for each showing with the page's sheet model, which exists once the sheet is asked for.
        contentItem: Loader {
            active: whySheet.visible || whySheet.shown
            focus: true
            onActiveChanged: {
                if (active) {
                    setSource(Qt.resolvedUrl("WhyReleaseSheet.qml"), {
                        sheet: whySheet,
                        screen: root.screen.whyRelease,
                        titleText: root.screen.state === TitlePageModel.Library ? root.screen.heroTitle : ""
                    })
                } else {
                    setSource("")
                }
            }
        }
    }

    // Loading: the hero's place, the title's place and a line of text.
    Column {
        visible: root.screen.state === TitlePageModel.Loading
        width: root.width
        spacing: 24
        Accessible.role: Accessible.StaticText
        Accessible.name: qsTr("Loading")

        SkeletonView { width: parent.width; height: 440; cornerRadius: 0; shimmer: true }
        SkeletonView { x: 28; width: 320; height: 18; cornerRadius: 6; shimmer: true }
        SkeletonView { x: 28; width: parent.width - 56; height: 72; cornerRadius: 6; shimmer: true }
    }

    EmptyStateView {
        anchors.fill: parent
        visible: root.screen.state === TitlePageModel.NotFound
        title: qsTr("Title not found")
        message: qsTr("It may have been removed from your library.")
        systemImage: "questionmark.square.dashed"
        actionTitle: qsTr("Back to Library")
        hasAction: true
        onAction: root.screen.backToLibrary()
    }

    Column {
        visible: root.screen.state === TitlePageModel.Failed
        anchors.horizontalCenter: parent.horizontalCenter
        y: 30
        width: Math.min(root.width - 56, 640)
        spacing: 12

        ErrorBanner {
            width: parent.width
            title: root.screen.failureTitle
            message: root.screen.failureMessage
            details: root.screen.failureDetails
            hasDetails: true
            fixTitle: qsTr("Retry")
            hasFix: true
            onFix: root.screen.retry()
        }
        EmptyStateView {
            visible: root.screen.isCatalogue
            width: parent.width
            height: 300
            title: qsTr("Keep browsing")
            message: qsTr("The rest of Discover is still available.")
            systemImage: "wifi.exclamationmark"
        }
    }

    Flickable {
        id: scroll
        anchors.fill: parent
        visible: root.screen.state === TitlePageModel.Library || root.screen.state === TitlePageModel.Catalogue
        contentWidth: width
        contentHeight: column.height + 40
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar { policy: ScrollBar.AsNeeded }

        Column {
            id: column
            width: scroll.width
            spacing: 24

            HeroHeader {
                width: column.width
                height: 480
                flickable: scroll
                title: root.screen.heroTitle
                eyebrow: root.screen.heroEyebrow
                metadata: root.screen.heroFacts
                quality: root.screen.heroQuality
                overview: root.screen.heroOverview
                backdrop: root.screen.heroBackdrop

                Repeater {
                    model: root.screen.actions
                    delegate: TitleActionButton {
                        onTriggered: (id) => root.screen.trigger(id)
                    }
                }
            }

            LibrarySections {
                x: 28
                width: column.width - 56
                visible: root.screen.state === TitlePageModel.Library
                page: root.screen
            }
            CatalogueSections {
                x: 28
                width: column.width - 56
                visible: root.screen.state === TitlePageModel.Catalogue
                page: root.screen
            }
        }
    }
}
