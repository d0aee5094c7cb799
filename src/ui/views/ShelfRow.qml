pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Fusion
import QtQuick.Layouts
import Pellora.Ui

// One shelf: a heading with the title, an optional subtitle, scroll buttons (shown while the
// pointer is over the shelf, when it holds more cards than one page step) and an optional
// "See All", over a horizontal row of poster cards. `shelf` is a ShelfViewModel.
Item {
    id: root

    required property ShelfViewModel shelf
    // Answers the cards' context menus; null: no menu and no actions.
    property PosterListModel actions: null
    // Whether the owner offers "See All" (shown only when the shelf asks for it too).
    property bool hasSeeAll: false
    property bool reduceMotion: Accessibility.reduceMotion

    signal open(string itemId)
    signal seeAll()

    // The id of the card at the scroller's leading edge; "" until the first scroll.
    property string position: ""
    readonly property bool hovering: hover.hovered
    readonly property bool wide: shelf ? shelf.wide : false
    readonly property PosterListModel items: root.shelf.items
    readonly property int itemCount: items ? items.count : 0
    readonly property real cardWidth: wide ? Tokens.shelfWide : Tokens.shelfPoster
    readonly property real stride: cardWidth + Tokens.cardGap
    readonly property int pageStep: CatalogueLayout.shelfPageStep(list.width, wide)

    implicitWidth: 600
    implicitHeight: column.implicitHeight

    Accessible.role: Accessible.Grouping
    Accessible.name: shelf ? shelf.title : ""

    HoverHandler { id: hover }

    FontMetrics { id: titleMetrics; font: Tokens.cardTitle }
    FontMetrics { id: subtitleMetrics; font: Tokens.cardSubtitle }

    // Moves the leading card by `delta` items, to at most the last and at least the first.
    function scroll(delta: int): void {
        const current = root.items ? root.items.indexOf(root.position) : -1
        const target = CatalogueLayout.shelfScrollTarget(current, delta, root.itemCount)
        if (target < 0 || target >= root.itemCount) return
        root.position = root.items.idAt(target)
        const minimum = list.originX - list.leftMargin
        const maximum = Math.max(minimum, list.originX + list.contentWidth + list.rightMargin - list.width)
        const x = Math.max(minimum, Math.min(maximum, list.originX + target * root.stride - list.leftMargin))
        slide.stop()
        slide.to = x
        if (root.reduceMotion) list.contentX = x
        else slide.start()
    }

    Column {
        id: column
        width: root.width
        spacing: 10

        RowLayout {
            width: root.width
            spacing: 8
            Item { Layout.preferredWidth: Tokens.gutter - 8; Layout.preferredHeight: 1 }
            Text {
                textFormat: Text.PlainText
                text: root.shelf ? root.shelf.title : ""
                color: Tokens.primary
                font: Tokens.sectionTitle
                Layout.alignment: Qt.AlignBaseline
                Accessible.role: Accessible.Heading
                Accessible.name: text
            }
            Text {
                textFormat: Text.PlainText
                visible: root.shelf && root.shelf.hasSubtitle
                text: visible ? root.shelf.subtitle : ""
                color: Tokens.secondary
                font: Tokens.textFont(Tokens.Subheadline)
                Layout.alignment: Qt.AlignBaseline
            }
            Item { Layout.fillWidth: true; Layout.preferredHeight: 1 }
            Row {
                visible: root.pageStep < root.itemCount
                spacing: 2
                opacity: root.hovering ? 1 : 0
                Behavior on opacity { enabled: !root.reduceMotion; NumberAnimation { duration: Tokens.fadeDuration; easing: Tokens.fade } }
                ScrollButton { symbol: "chevron.left"; label: qsTr("Scroll left"); delta: -1 }
                ScrollButton { symbol: "chevron.right"; label: qsTr("Scroll right"); delta: 1 }
            }
            Item {
                id: seeAll
                objectName: "seeAll"
                visible: root.hasSeeAll && root.shelf && root.shelf.showsSeeAll
                implicitWidth: seeAllRow.implicitWidth
                implicitHeight: seeAllRow.implicitHeight
                Layout.alignment: Qt.AlignVCenter
                Accessible.role: Accessible.Button
                Accessible.name: qsTr("See All")
                Accessible.onPressAction: root.seeAll()
                activeFocusOnTab: true
                Keys.onReturnPressed: root.seeAll()
                Keys.onEnterPressed: root.seeAll()
                Keys.onSpacePressed: root.seeAll()
                FocusRing {
                    anchors.fill: parent
                    anchors.leftMargin: -6
                    anchors.rightMargin: -6
                    anchors.topMargin: -3
                    anchors.bottomMargin: -3
                    radius: height / 2
                    shown: seeAll.activeFocus
                }
                Row {
                    id: seeAllRow
                    spacing: 3
                    Text {
                        textFormat: Text.PlainText
                        text: qsTr("See All")
                        color: Tokens.accent
                        font: Tokens.textFont(Tokens.Subheadline, Font.Medium)
                        anchors.verticalCenter: parent.verticalCenter
                    }
                    Image {
                        source: Chrome.iconSource("chevron.right", Tokens.accent)
                        sourceSize.width: 10
                        sourceSize.height: 10
                        anchors.verticalCenter: parent.verticalCenter
                    }
                }
                TapHandler { onTapped: root.seeAll() }
            }
            Item { Layout.preferredWidth: Tokens.gutter - 8; Layout.preferredHeight: 1 }
        }

        // Tab reaches the row of cards: Left and Right move among them (the row follows), Return
        // opens the one ringed.
        ListView {
            id: list
            objectName: "shelfCards"
            width: root.width
            activeFocusOnTab: true
            keyNavigationEnabled: true
            highlightMoveDuration: root.reduceMotion ? 0 : Tokens.smoothDuration
            Keys.onReturnPressed: if (list.currentIndex >= 0) root.open(root.items.idAt(list.currentIndex))
            Keys.onEnterPressed: if (list.currentIndex >= 0) root.open(root.items.idAt(list.currentIndex))
            Accessible.role: Accessible.List
            Accessible.name: root.shelf ? root.shelf.title : ""
            height: CatalogueLayout.cardArtworkHeight(root.cardWidth, root.wide) + 8 + titleMetrics.height + 1
                    + subtitleMetrics.height + 12
            orientation: ListView.Horizontal
            spacing: 18
            leftMargin: 28
            rightMargin: 28
            model: root.items
            clip: false
            boundsBehavior: Flickable.StopAtBounds
            cacheBuffer: root.stride * 2
            ScrollBar.horizontal: null

            NumberAnimation on contentX {
                id: slide
                running: false
                duration: Tokens.smoothDuration
                easing: Tokens.smooth
            }

            // Scrolling by hand moves the leading card too.
            onMovementEnded: list.followScroll()
            function followScroll(): void {
                const x = list.contentX + list.leftMargin + 1
                let index = list.indexAt(x, 10)
                if (index < 0) index = list.indexAt(x + 18, 10)
                if (index >= 0) root.position = root.items.idAt(index)
            }

            // The ringed card holds the keyboard itself, so assistive tools read the poster.
            delegate: FocusScope {
                id: cell
                required property var model
                // The row's "itemId" role.
                required property string itemId
                width: root.cardWidth
                height: list.height

                PosterCard {
                    id: card
                    focus: true
                    y: 6
                    item: cell.model
                    width: root.cardWidth
                    wide: root.wide
                    selection: CardSelection.None
                    actions: root.actions
                    reduceMotion: root.reduceMotion
                    opacity: tap.pressed ? 0.8 : 1.0
                    TapHandler { id: tap; onTapped: root.open(cell.itemId) }
                }
                // The press-and-focus look of a poster button: the accent ring while focused.
                Rectangle {
                    y: 6 - 3
                    x: -3
                    width: card.width + 6
                    height: card.height + 6
                    radius: 13
                    color: "transparent"
                    border.width: 3
                    border.color: Tokens.accent
                    opacity: cell.activeFocus ? 1 : 0
                }
            }
        }
    }

    // A round scroll button of the heading: one page step back (delta −1) or on (1).
    component ScrollButton: Item {
        id: scrollButton
        required property string symbol
        required property string label
        required property int delta
        width: 26
        height: 26
        Accessible.role: Accessible.Button
        Accessible.name: scrollButton.label
        Accessible.onPressAction: root.scroll(scrollButton.delta * root.pageStep)
        Rectangle {
            anchors.fill: parent
            radius: 13
            color: Qt.rgba(Tokens.tint.r, Tokens.tint.g, Tokens.tint.b, scrollTap.pressed ? 0.16 : scrollHover.hovered ? 0.08 : 0)
        }
        Image {
            anchors.centerIn: parent
            source: Chrome.iconSource(scrollButton.symbol, Tokens.secondary)
            sourceSize.width: 12
            sourceSize.height: 12
        }
        HoverHandler { id: scrollHover }
        TapHandler {
            id: scrollTap
            // Only the circle answers clicks.
            onTapped: (point) => {
                const dx = point.position.x - 13, dy = point.position.y - 13
                if (dx * dx + dy * dy <= 169) root.scroll(scrollButton.delta * root.pageStep)
            }
        }
    }
}
