import QtQuick
import QtQuick.Layouts
import Pellora.Ui

// The large header at the top of a scrolling page: the backdrop across the page's width, darkened
// by gradients, with the eyebrow, title, metadata line, overview and the caller's action views
// (its children) over the bottom-leading corner. As the page scrolls up the backdrop moves at
// 0.6 of the page's speed, unless motion is reduced. A generated backdrop's symbol is centred in the
// header's seen part above the texts.
Item {
    id: hero

    property string title: ""
    // Absent (undefined) hides the eyebrow line; an empty text keeps its place.
    property var eyebrow: undefined
    property var metadata: []
    // A quality value ({text, spoken, uhd, ...}) or undefined.
    property var quality: undefined
    property string overview: ""
    property var backdrop: null
    // The enclosing scroll view, whose scrolling moves the backdrop.
    property Flickable flickable: null
    property bool reduceMotion: Accessibility.reduceMotion
    property bool darkAppearance: Tokens.dark
    // What the page behind the header is filled with, so the bottom gradient meets it without a seam.
    property color windowBackground: Tokens.contentBackground
    default property alias actions: actionRow.data

    implicitHeight: 460

    // The header's top edge in its scroll view's coordinates; reading contentY makes it follow.
    readonly property real topInView: flickable ? (flickable.contentY, hero.mapToItem(flickable, 0, 0).y) : 0
    readonly property real parallax: CatalogueLayout.heroParallax(topInView, reduceMotion)

    Accessible.role: Accessible.Grouping
    Accessible.name: title

    Item {
        id: backdropLayer
        anchors.fill: parent
        clip: true

        ArtworkView {
            id: backdropArt
            width: hero.width
            height: hero.height + 200
            y: -200 + hero.parallax
            artwork: hero.backdrop
            targetSize: Qt.size(hero.width, hero.height)
            // A generated backdrop's symbol sits in the seen part above the texts, not in the middle
            // of the taller box, whose top lies out of sight.
            symbolArea: Qt.rect(0, -backdropArt.y, backdropArt.width, Math.max(0, column.y))
        }
        Rectangle {
            anchors.fill: parent
            gradient: Gradient {
                GradientStop { position: 0; color: Qt.rgba(Tokens.shadow.r, Tokens.shadow.g, Tokens.shadow.b, 0.3) }
                GradientStop { position: 0.35; color: "transparent" }
            }
        }
        Rectangle {
            anchors.fill: parent
            gradient: Gradient {
                orientation: Gradient.Horizontal
                GradientStop { position: 0; color: Qt.rgba(Tokens.shadow.r, Tokens.shadow.g, Tokens.shadow.b, 0.6) }
                GradientStop { position: 0.65; color: "transparent" }
            }
        }
        Rectangle {
            anchors.fill: parent
            gradient: Gradient {
                GradientStop { position: 0.35; color: "transparent" }
                GradientStop { position: hero.darkAppearance ? 0.85 : 1.0
                               color: Qt.rgba(Tokens.shadow.r, Tokens.shadow.g, Tokens.shadow.b, hero.darkAppearance ? 0.55 : 0.6) }
                GradientStop { position: 1.0
                               color: hero.darkAppearance ? hero.windowBackground : Qt.rgba(Tokens.shadow.r, Tokens.shadow.g, Tokens.shadow.b, 0.6) }
            }
        }
    }

    ColumnLayout {
        id: column
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.leftMargin: Tokens.gutter
        anchors.rightMargin: Tokens.gutter
        anchors.bottomMargin: 40
        spacing: 8

        ColumnLayout {
            Layout.maximumWidth: 620
            Layout.fillWidth: true
            spacing: 8
            Text {
                textFormat: Text.PlainText
                visible: hero.eyebrow !== undefined && hero.eyebrow !== null
                text: visible ? hero.eyebrow : ""
                color: Qt.rgba(Tokens.onMedia.r, Tokens.onMedia.g, Tokens.onMedia.b, 0.75)
                font: Tokens.textFont(Tokens.Subheadline, Font.DemiBold)
                Layout.fillWidth: true
            }
            Text {
                id: titleText
                textFormat: Text.PlainText
                text: hero.title
                color: Tokens.onMedia
                font: Tokens.systemFont(40, Font.Bold)
                wrapMode: Text.WordWrap
                maximumLineCount: 2
                elide: Text.ElideRight
                Layout.fillWidth: true
                Accessible.role: Accessible.Heading
                Accessible.name: text
                TextShadow {
                    color: Qt.rgba(Tokens.shadow.r, Tokens.shadow.g, Tokens.shadow.b, 0.35)
                }
            }
            RowLayout {
                visible: hero.metadata.length > 0 || (hero.quality !== undefined && hero.quality !== null)
                spacing: 8
                Text {
                    textFormat: Text.PlainText
                    text: CatalogueLayout.joinMetadata(hero.metadata)
                    color: Qt.rgba(Tokens.onMedia.r, Tokens.onMedia.g, Tokens.onMedia.b, 0.8)
                    font: Tokens.metadata
                    Layout.alignment: Qt.AlignVCenter
                }
                QualityBadge {
                    id: qualitySlot
                    dark: true
                    quality: hero.quality
                    Layout.alignment: Qt.AlignVCenter
                }
            }
            Text {
                textFormat: Text.PlainText
                visible: hero.overview !== ""
                text: hero.overview
                color: Qt.rgba(Tokens.onMedia.r, Tokens.onMedia.g, Tokens.onMedia.b, 0.88)
                font: Tokens.textFont(Tokens.Callout)
                wrapMode: Text.WordWrap
                maximumLineCount: 3
                elide: Text.ElideRight
                Layout.maximumWidth: 560
                Layout.fillWidth: true
            }
        }
        RowLayout {
            id: actionRow
            spacing: 10
            Layout.topMargin: 8
        }
    }
}
