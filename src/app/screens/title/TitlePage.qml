pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Window
import Pellora.Ui
import Pellora.App

// One title's page on the navigation stack: the loading placeholder, "Title not found", the
// failure banner with "Retry", or the library or catalogue page (hero with its action row, then
// the sections). Every rule is TitleDetailModel's; this file binds and draws.
Item {
    id: screen

    required property string titleId
    required property ViewHost host
    readonly property string windowTitle: page.windowTitle
    readonly property bool hidesToolbarTitle: true
    readonly property bool heroChrome: page.state === TitleDetailModel.Library || page.state === TitleDetailModel.Catalogue
        || page.state === TitleDetailModel.Loading
    // Once scrolled, the toolbar draws its bar, so Back never sits over the page's buttons and headings.
    readonly property bool scrolledUnder: scroll.visible && scroll.contentY > 0
    readonly property alias page: page

    TitleDetailModel {
        id: page
        model: screen.host.model
        titleId: screen.titleId
        active: screen.visible && screen.Window.window !== null && screen.Window.window.visible
        onOpenExternal: (url) => screen.host.openExternal(url)
    }

    // The first frame that shows the page's outcome, past its placeholder.
    DrawnMark {
        label: "title.drawn"
        ready: page.state !== TitleDetailModel.Loading
        onDrawn: screen.host.prepareAhead()
    }

    ModalSheet {
        shown: page.showWhyRelease
        source: Qt.resolvedUrl("WhyReleaseSheet.qml")
        onDismissed: page.whyReleaseClosed()
        onContentChanged: {
            const sheet = content as Item
            if (sheet && "titleId" in sheet) {
                sheet["host"] = screen.host
                sheet["titleId"] = page.titleId
                sheet["titleText"] = page.state === TitleDetailModel.Library ? page.heroTitle : ""
            }
        }
    }

    // Loading: the hero's place, the title's place and a line of text.
    Column {
        visible: page.state === TitleDetailModel.Loading
        width: screen.width
        spacing: 24
        Accessible.role: Accessible.StaticText
        Accessible.name: qsTr("Loading")

        SkeletonView { width: parent.width; height: 440; cornerRadius: 0; shimmer: true }
        SkeletonView { x: 28; width: 320; height: 18; cornerRadius: 6; shimmer: true }
        SkeletonView { x: 28; width: parent.width - 56; height: 72; cornerRadius: 6; shimmer: true }
    }

    EmptyStateView {
        anchors.fill: parent
        visible: page.state === TitleDetailModel.NotFound
        title: qsTr("Title not found")
        message: qsTr("It may have been removed from your library.")
        systemImage: "questionmark.square.dashed"
        actionTitle: qsTr("Back to Library")
        action: function() { page.backToLibrary() }
    }

    Column {
        visible: page.state === TitleDetailModel.Failed
        anchors.horizontalCenter: parent.horizontalCenter
        y: 30
        width: Math.min(screen.width - 56, 640)
        spacing: 12

        ErrorBanner {
            width: parent.width
            title: page.failureTitle
            message: page.failureMessage
            details: page.failureDetails
            fixTitle: qsTr("Retry")
            fixAction: function() { page.retry() }
        }
        EmptyStateView {
            visible: page.isCatalogue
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
        visible: page.state === TitleDetailModel.Library || page.state === TitleDetailModel.Catalogue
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
                title: page.heroTitle
                eyebrow: page.heroEyebrow
                metadata: page.heroFacts
                quality: page.heroQuality
                overview: page.heroOverview
                backdrop: page.heroBackdrop

                Repeater {
                    model: page.actions
                    delegate: TitleActionButton {
                        onTriggered: (id) => page.trigger(id)
                    }
                }
            }

            LibrarySections {
                x: 28
                width: column.width - 56
                visible: page.state === TitleDetailModel.Library
                page: screen.page
            }
            CatalogueSections {
                x: 28
                width: column.width - 56
                visible: page.state === TitleDetailModel.Catalogue
                page: screen.page
            }
        }
    }
}
