pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Fusion
import QtQuick.Layouts
import Qt5Compat.GraphicalEffects
import Pellora.Ui
import Pellora.App

// The component gallery's content: the design system's shared components and the poster card in
// seven sections on fixed samples, so their looks and states can be reviewed side by side. It
// reads nothing from the library or the services, and every button in it does nothing.
ScrollView {
    id: gallery

    // The sample cards' width, bound to the slider.
    property real cardWidth: 150
    // The id of the card drawn as focused; nothing changes it.
    property string selection: "a"
    // The error banner's disclosure, for pictures of it open.
    property alias bannerShowsDetails: banner.showDetails

    contentWidth: availableWidth
    clip: true
    ScrollBar.vertical.policy: ScrollBar.AsNeeded

    GallerySamples { id: samples }

    function nothing() {}

    Column {
        id: page
        x: Tokens.gutter
        y: Tokens.gutter
        width: gallery.availableWidth - 2 * Tokens.gutter
        spacing: Tokens.spacingXl
        bottomPadding: 2 * Tokens.gutter

        component SectionTitle: Text {
            textFormat: Text.PlainText
            color: Tokens.primary
            font: Tokens.sectionTitle
            Accessible.role: Accessible.Heading
            Accessible.name: text
        }

        Column {
            width: page.width
            spacing: Tokens.spacingM
            SectionTitle { text: qsTr("Play button & actions") }
            Item {
                width: Math.min(page.width, actions.implicitWidth + 48)
                height: actions.implicitHeight + 48
                Rectangle {
                    id: actionsShape
                    anchors.fill: parent
                    radius: Tokens.radiusL
                    visible: false
                }
                LinearGradient {
                    anchors.fill: parent
                    source: actionsShape
                    start: Qt.point(0, 0)
                    end: Qt.point(width, height)
                    gradient: Gradient {
                        GradientStop { position: 0; color: Qt.rgba(Tokens.indigo.r, Tokens.indigo.g, Tokens.indigo.b, 0.5) }
                        GradientStop { position: 1; color: Qt.rgba(Tokens.teal.r, Tokens.teal.g, Tokens.teal.b, 0.4) }
                    }
                }
                Row {
                    id: actions
                    x: 24
                    y: 24
                    spacing: 12
                    PlayButton { title: qsTr("Play"); systemImage: "play.fill"; onClicked: gallery.nothing() }
                    PlayButton { title: qsTr("Resume S2 · E4"); systemImage: "play.fill"; onClicked: gallery.nothing() }
                    PelloraButton {
                        buttonStyle: ButtonStyle.Secondary
                        text: qsTr("Monitor")
                        systemImage: "eye"
                        onClicked: gallery.nothing()
                    }
                    PelloraButton {
                        objectName: "disabledButton"
                        buttonStyle: ButtonStyle.Secondary
                        text: qsTr("Disabled")
                        systemImage: "nosign"
                        enabled: false
                    }
                }
            }
        }

        Column {
            width: page.width
            spacing: Tokens.spacingM
            SectionTitle { text: qsTr("Badges & pills") }
            Row {
                spacing: 10
                QualityBadge { anchors.verticalCenter: parent.verticalCenter; quality: Chrome.quality(720, false, false) }
                QualityBadge { anchors.verticalCenter: parent.verticalCenter; quality: Chrome.quality(1080, false, false) }
                QualityBadge { anchors.verticalCenter: parent.verticalCenter; quality: Chrome.quality(2160, true, false) }
                QualityBadge { anchors.verticalCenter: parent.verticalCenter; quality: Chrome.quality(2160, true, true) }
                StatusPill { anchors.verticalCenter: parent.verticalCenter; text: qsTr("Queued"); systemImage: "clock"; kind: StatusKind.Neutral }
                StatusPill { anchors.verticalCenter: parent.verticalCenter; text: qsTr("Importing"); systemImage: "tray.and.arrow.down"; kind: StatusKind.Info }
                StatusPill { anchors.verticalCenter: parent.verticalCenter; text: qsTr("Ready"); systemImage: "checkmark"; kind: StatusKind.Success }
                StatusPill { anchors.verticalCenter: parent.verticalCenter; text: qsTr("Needs attention"); systemImage: "exclamationmark.triangle"; kind: StatusKind.Warning }
                StatusPill { anchors.verticalCenter: parent.verticalCenter; text: qsTr("Failed"); systemImage: "xmark"; kind: StatusKind.Danger }
            }
        }

        Column {
            width: page.width
            spacing: Tokens.spacingM
            SectionTitle { text: qsTr("Progress rings") }
            Row {
                spacing: 20
                ProgressRing { anchors.verticalCenter: parent.verticalCenter; width: 28; height: 28; fraction: 0.15; lineWidth: 3 }
                ProgressRing { anchors.verticalCenter: parent.verticalCenter; width: 40; height: 40; fraction: 0.5; lineWidth: 3 }
                ProgressRing { anchors.verticalCenter: parent.verticalCenter; width: 56; height: 56; fraction: 0.9; lineWidth: 5 }
                ProgressRing {
                    objectName: "spinningRing"
                    anchors.verticalCenter: parent.verticalCenter
                    width: 40
                    height: 40
                    fraction: undefined
                    lineWidth: 3
                }
            }
        }

        Column {
            width: page.width
            spacing: Tokens.spacingM
            SectionTitle { text: qsTr("Poster cards (size slider, arrows, Return, Space)") }
            Slider {
                objectName: "cardWidthSlider"
                width: 220
                from: Tokens.posterMinimum
                to: Tokens.posterMaximum
                value: gallery.cardWidth
                onMoved: gallery.cardWidth = value
                Accessible.name: qsTr("Poster size")
            }
            // Not scrolled: cards that do not fit run past the window's edge.
            Row {
                spacing: Tokens.cardGap
                Repeater {
                    model: samples.posters
                    PosterCard {
                        id: sampleCard
                        required property var model
                        required property string itemId
                        item: model
                        width: gallery.cardWidth
                        selection: sampleCard.itemId === gallery.selection ? CardSelection.Focused : CardSelection.None
                    }
                }
            }
        }

        Column {
            width: page.width
            spacing: Tokens.spacingM
            SectionTitle { text: qsTr("Skeleton") }
            ShelfSkeleton {
                x: -Tokens.gutter
                width: page.width + 2 * Tokens.gutter
                style: ShelfStyle.Poster
                count: 6
            }
        }

        Column {
            width: page.width
            spacing: Tokens.spacingM
            SectionTitle { text: qsTr("Error banner") }
            ErrorBanner {
                id: banner
                width: page.width
                title: qsTr("Can't reach your indexer")
                message: qsTr("Your indexer didn't answer, so search results may be missing.")
                details: "HTTP 503 from https://indexer.example.com/api\nRetry in 30 s (attempt 3 of 5)"
                hasDetails: true
                fixTitle: qsTr("Test Connection")
                hasFix: true
                hasDismiss: true
            }
        }

        Column {
            width: page.width
            spacing: Tokens.spacingM
            SectionTitle { text: qsTr("Empty state") }
            Rectangle {
                width: page.width
                height: 300
                radius: Tokens.radiusL
                color: Qt.rgba(Tokens.primary.r, Tokens.primary.g, Tokens.primary.b, 0.04)
                EmptyStateView {
                    anchors.fill: parent
                    title: qsTr("Your library is empty")
                    message: qsTr("Add a folder or press Play on something to get started.")
                    systemImage: "film.stack"
                    tips: [qsTr("Drop a folder here to import it.")]
                    actionTitle: qsTr("Add Folder…")
                    hasAction: true
                }
            }
        }
    }
}
