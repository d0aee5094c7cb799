pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls.Fusion
import Pellora.Ui

// One title as a poster (or a wide backdrop) with its title and subtitle lines: corner badge,
// watch bar, hover glyph, hairline, selection ring and hover lift. `item` is a row of a
// PosterListModel (or an object with the same fields). The card owns only its hover state.
Item {
    id: card

    // Null while the view takes the card's delegate down after its row went: every binding reads
    // the row through `?.`, so the card then draws nothing and says nothing.
    required property var item
    property bool wide: false
    // A CardSelection: None, Focused (the selection, its container has focus) or Inactive.
    property int selection: CardSelection.None
    // A PosterListModel that answers actionsFor/trigger, or null: no menu and no actions.
    property PosterListModel actions: null
    property bool reduceMotion: Accessibility.reduceMotion

    readonly property bool hovering: hover.hovered
    readonly property real artworkHeight: CatalogueLayout.cardArtworkHeight(width, wide)
    readonly property bool hasMenu: actions ? actions.hasActions : false

    width: 160
    implicitHeight: column.implicitHeight
    height: implicitHeight

    Accessible.role: Accessible.Button
    Accessible.name: item?.title ?? ""
    Accessible.description: item?.spokenState ?? ""

    HoverHandler { id: hover }

    Column {
        id: column
        width: card.width
        spacing: 8

        Item {
            id: block
            width: card.width
            height: card.artworkHeight
            scale: card.hovering && !card.reduceMotion ? 1.03 : 1.0
            z: 1

            Behavior on scale {
                enabled: !card.reduceMotion
                NumberAnimation { duration: Tokens.snappyDuration; easing: Tokens.snappy }
            }

            ShadowImage {
                anchors.fill: artwork
                anchors.topMargin: 6
                anchors.bottomMargin: -6
                blur: Tokens.shadowCardRadius / 2
                cornerRadius: Tokens.radiusArtwork
                color: Qt.rgba(Tokens.shadow.r, Tokens.shadow.g, Tokens.shadow.b, Tokens.shadowCardOpacity)
                opacity: card.hovering ? 1 : 0
                visible: opacity > 0
                Behavior on opacity { enabled: !card.reduceMotion; NumberAnimation { duration: Tokens.snappyDuration; easing: Tokens.snappy } }
            }

            ArtworkView {
                id: artwork
                anchors.fill: parent
                radius: 10
                artwork: (card.wide ? card.item?.backdrop : card.item?.poster) ?? null
                targetSize: Qt.size(card.width, card.artworkHeight)
            }

            // Corner badge.
            Item {
                anchors.top: parent.top
                anchors.right: parent.right
                anchors.margins: 7
                width: badgeLoader.width
                height: badgeLoader.height
                ComponentHost {
                    id: badgeLoader
                    sizedByItem: true
                    readonly property string badge: card.item?.badge ?? ""
                    sourceComponent: badge === "" ? null : badge === "downloadRing" ? ringBadge : glyphBadge
                }
            }

            // Watch-progress bar of a title in progress.
            Rectangle {
                id: track
                visible: card.item?.watchBarFill !== undefined && card.item?.watchBarFill !== null
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.bottom: parent.bottom
                anchors.margins: 8
                height: 4
                radius: 2
                color: Qt.rgba(Tokens.onMedia.r, Tokens.onMedia.g, Tokens.onMedia.b, 0.28)
                Rectangle {
                    width: track.width * (track.visible ? card.item?.watchBarFill ?? 0 : 0)
                    height: parent.height
                    radius: 2
                    color: Tokens.onMedia
                }
            }

            // Play glyph while the pointer is over the card.
            Rectangle {
                anchors.centerIn: parent
                width: 46
                height: 46
                radius: 23
                color: Qt.rgba(Tokens.shadow.r, Tokens.shadow.g, Tokens.shadow.b, 0.45)
                border.color: Qt.rgba(Tokens.onMedia.r, Tokens.onMedia.g, Tokens.onMedia.b, 0.35)
                border.width: 0.5
                opacity: card.hovering ? 1 : 0
                visible: opacity > 0
                Behavior on opacity { enabled: !card.reduceMotion; NumberAnimation { duration: Tokens.snappyDuration; easing: Tokens.snappy } }
                Image {
                    anchors.centerIn: parent
                    anchors.horizontalCenterOffset: 1
                    source: "image://icon/play.fill?color=white"
                    sourceSize.width: 17
                    sourceSize.height: 17
                }
            }

            // Hairline.
            Rectangle {
                anchors.fill: parent
                radius: 10
                color: "transparent"
                border.width: 0.5
                border.color: Qt.rgba(Tokens.tint.r, Tokens.tint.g, Tokens.tint.b, 0.1)
            }

            // Selection ring, just outside the artwork.
            Rectangle {
                anchors.fill: parent
                anchors.margins: -3
                radius: 13
                color: "transparent"
                border.width: 3
                border.color: card.selection === CardSelection.Focused ? Tokens.accent : Qt.rgba(Tokens.secondary.r, Tokens.secondary.g, Tokens.secondary.b, Tokens.secondary.a * 0.7)
                opacity: card.selection === CardSelection.None ? 0 : 1
            }
        }

        Column {
            width: card.width
            leftPadding: 2
            rightPadding: 2
            spacing: 1
            Text {
                textFormat: Text.PlainText
                width: card.width - 4
                text: card.item?.title ?? ""
                color: Tokens.primary
                font: Tokens.cardTitle
                elide: Text.ElideRight
                maximumLineCount: 1
                Accessible.ignored: true
            }
            Text {
                textFormat: Text.PlainText
                width: card.width - 4
                text: card.item?.subtitleLine ?? ""
                color: Tokens.secondary
                font: Tokens.cardSubtitle
                elide: Text.ElideRight
                maximumLineCount: 1
                Accessible.ignored: true
            }
        }
    }

    Component {
        id: glyphBadge
        Rectangle {
            width: 26
            height: 26
            radius: 13
            color: Qt.rgba(Tokens.shadow.r, Tokens.shadow.g, Tokens.shadow.b, 0.55)
            Image {
                anchors.centerIn: parent
                source: "image://icon/" + (badgeLoader.badge === "queued" ? "clock.fill"
                                           : badgeLoader.badge === "importing" ? "tray.and.arrow.down.fill"
                                           : "checkmark") + "?color=white"
                sourceSize.width: 12
                sourceSize.height: 12
            }
        }
    }

    Component {
        id: ringBadge
        Rectangle {
            width: 30
            height: 30
            radius: 15
            color: Qt.rgba(Tokens.shadow.r, Tokens.shadow.g, Tokens.shadow.b, 0.55)
            LiveProgressRing {
                anchors.fill: parent
                anchors.margins: 5
                lineWidth: 3
                downloadId: card.item?.itemId ?? ""
                fallback: card.item?.downloadFraction
            }
            Image {
                anchors.centerIn: parent
                source: "image://icon/arrow.down?color=white"
                sourceSize.width: 9
                sourceSize.height: 9
            }
        }
    }

    TapHandler {
        acceptedButtons: Qt.RightButton
        enabled: card.hasMenu
        onTapped: (point) => menu.show(card.actions.actionsFor(card.item?.itemId ?? ""))
    }

    Component {
        id: menuRow
        PelloraMenuItem {
            property string actionId
            onTriggered: card.actions.trigger(card.item?.itemId ?? "", actionId)
        }
    }

    // The rows are made from the card's actions as the menu opens, each with its values from the
    // start: an Instantiator here made a row of nothing (its default model of one) while cards were
    // made and taken down, before its binding reached it.
    PelloraMenu {
        id: menu
        function show(entries) {
            while (count > 0)
                removeItem(itemAt(0))
            for (const entry of entries) {
                addItem(menuRow.createObject(contentItem, {
                    text: entry.title,
                    symbol: entry.systemImage,
                    destructive: entry.isDestructive,
                    actionId: entry.id
                }))
            }
            popup()
        }
    }
}
