pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls.Fusion
import Pellora.Ui

// One episode as a clickable line: the still with watch and hover overlays, the numbered title,
// the metadata line and the overview, and at the trailing edge the quality badge and one status
// indicator chosen by the availability. `episode` is a row of an EpisodeListModel (its "episode"
// role). Clicking plays
// (not for an unaired episode); the context menu offers Play and the watch toggle.
Item {
    id: row

    required property episodeRowValue episode
    property bool reduceMotion: Accessibility.reduceMotion

    signal play()
    signal toggleWatched()

    readonly property bool hovering: hover.hovered
    readonly property bool watched: episode.watched
    readonly property string availability: episode.availability

    implicitWidth: 640
    implicitHeight: Math.max(76.5, texts.implicitHeight) + 16

    Accessible.role: Accessible.Button
    Accessible.name: episode.accessibleName
    Accessible.description: episode.accessibleValue
    Accessible.onPressAction: row.play()

    HoverHandler { id: hover }

    Rectangle {
        anchors.fill: parent
        radius: 10
        color: Qt.rgba(Tokens.tint.r, Tokens.tint.g, Tokens.tint.b, row.hovering ? 0.07 : 0)
        Behavior on color { enabled: !row.reduceMotion; ColorAnimation { duration: Tokens.fadeDuration; easing: Tokens.fade } }
    }

    // The still, 136 × 76.5.
    Item {
        id: still
        x: 10
        anchors.verticalCenter: parent.verticalCenter
        width: 136
        height: 76.5

        ArtworkView {
            anchors.fill: parent
            radius: 8
            artwork: row.episode.still
            targetSize: Qt.size(136, 76.5)
        }
        Rectangle {
            anchors.fill: parent
            radius: 8
            visible: row.watched
            color: Qt.rgba(Tokens.shadow.r, Tokens.shadow.g, Tokens.shadow.b, 0.35)
        }
        Rectangle {
            anchors.centerIn: parent
            width: 36
            height: 36
            radius: 18
            color: Qt.rgba(Tokens.shadow.r, Tokens.shadow.g, Tokens.shadow.b, 0.5)
            opacity: row.hovering && row.episode.playable ? 1 : 0
            visible: opacity > 0
            Behavior on opacity { enabled: !row.reduceMotion; NumberAnimation { duration: Tokens.fadeDuration; easing: Tokens.fade } }
            Image {
                anchors.centerIn: parent
                anchors.horizontalCenterOffset: 1
                source: "image://icon/play.fill?color=white"
                sourceSize.width: 14
                sourceSize.height: 14
            }
        }
        // Watch progress along the bottom edge, kept inside the rounded corner.
        Item {
            anchors.fill: parent
            visible: row.episode.watchKind === "inProgress"
            clip: true
            Rectangle {
                anchors.bottom: parent.bottom
                width: still.width * (parent.visible ? row.episode.watchFraction : 0)
                height: 3
                color: Tokens.onMedia
            }
        }
        Rectangle {
            anchors.fill: parent
            radius: 8
            color: "transparent"
            border.width: 0.5
            border.color: Qt.rgba(Tokens.tint.r, Tokens.tint.g, Tokens.tint.b, 0.1)
        }
    }

    Column {
        id: texts
        anchors.left: still.right
        anchors.leftMargin: 16
        anchors.right: status.left
        anchors.rightMargin: 16
        anchors.verticalCenter: parent.verticalCenter
        spacing: 3
        Text {
            textFormat: Text.PlainText
            width: parent.width
            text: row.episode.titleLine
            color: row.watched ? Tokens.secondary : Tokens.primary
            font: Tokens.textFont(Tokens.Headline)
            elide: Text.ElideRight
            maximumLineCount: 1
        }
        Text {
            textFormat: Text.PlainText
            width: parent.width
            text: row.episode.metadataLine
            color: Tokens.secondary
            font: Tokens.textFont(Tokens.Caption)
            elide: Text.ElideRight
        }
        Text {
            textFormat: Text.PlainText
            width: parent.width
            visible: row.episode.overview !== ""
            text: row.episode.overview
            color: Tokens.secondary
            font: Tokens.textFont(Tokens.Callout)
            wrapMode: Text.WordWrap
            elide: Text.ElideRight
            maximumLineCount: 2
        }
    }

    // The status cluster: at least 70 wide, aligned to the trailing edge.
    Row {
        id: status
        anchors.right: parent.right
        anchors.rightMargin: 10
        anchors.verticalCenter: parent.verticalCenter
        width: Math.max(70, implicitWidth)
        layoutDirection: Qt.RightToLeft
        spacing: 10

        ComponentHost {
            anchors.verticalCenter: parent.verticalCenter
            sizedByItem: true
            sourceComponent: row.availability === "local" ? (row.watched ? watchedMark : null)
                           : row.availability === "queued" ? queuedPill
                           : row.availability === "downloading" ? downloading
                           : row.availability === "importing" ? importingPill
                           : row.availability === "missing" ? missingMark
                           : row.availability === "unaired" ? unairedMark
                           : null
        }
        QualityBadge {
            anchors.verticalCenter: parent.verticalCenter
            visible: row.episode.showsQualityBadge === true
            quality: row.episode.quality
        }
    }

    Component {
        id: queuedPill
        StatusPill { text: qsTr("Queued"); systemImage: "clock"; kind: StatusKind.Neutral }
    }
    Component {
        id: importingPill
        StatusPill { text: qsTr("Importing"); systemImage: "tray.and.arrow.down"; kind: StatusKind.Info }
    }

    Component {
        id: watchedMark
        Image {
            source: Chrome.iconSource("checkmark.circle.fill", Tokens.secondary)
            sourceSize.width: 16
            sourceSize.height: 16
        }
    }
    Component {
        id: downloading
        Row {
            spacing: 6
            LiveProgressRing {
                anchors.verticalCenter: parent.verticalCenter
                width: 22
                height: 22
                lineWidth: 2.5
                downloadId: row.episode.itemId
                fallback: row.episode.hasDownloadFraction ? row.episode.downloadFraction : undefined
            }
            Text {
                textFormat: Text.PlainText
                width: Math.max(34, implicitWidth)
                horizontalAlignment: Text.AlignRight
                anchors.verticalCenter: parent.verticalCenter
                visible: fraction.value !== undefined
                text: visible ? CatalogueLayout.percent(fraction.value) : ""
                color: Tokens.secondary
                font: Tokens.textFont(Tokens.Caption, 0, true)
                LiveFraction {
                    id: fraction
                    progressId: row.episode.itemId
                    fallback: row.episode.hasDownloadFraction ? row.episode.downloadFraction : undefined
                }
            }
        }
    }
    Component {
        id: missingMark
        Image {
            source: Chrome.iconSource("icloud.and.arrow.down", Tokens.secondary)
            sourceSize.width: 16
            sourceSize.height: 16
            HoverHandler { id: tipHover }
            PelloraToolTip {
                shown: tipHover.hovered
                delay: 600
                text: qsTr("Not downloaded. Play will find and stream a release.")
            }
        }
    }
    Component {
        id: unairedMark
        Image {
            source: Chrome.iconSource("calendar", Tokens.secondary)
            sourceSize.width: 16
            sourceSize.height: 16
        }
    }

    TapHandler {
        enabled: row.episode.playable
        onTapped: row.play()
    }
    TapHandler {
        acceptedButtons: Qt.RightButton
        onTapped: menu.popup()
    }

    PelloraMenu {
        id: menu
        PelloraMenuItem {
            text: qsTr("Play")
            symbol: "play.fill"
            enabled: row.episode.playable
            onTriggered: row.play()
        }
        PelloraMenuItem {
            text: row.episode.toggleWatchedTitle
            symbol: row.episode.toggleWatchedSymbol
            onTriggered: row.toggleWatched()
        }
    }
}
