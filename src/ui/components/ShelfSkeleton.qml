pragma ComponentBehavior: Bound
import QtQuick
import Pellora.Ui

// A whole shelf while it loads: a heading bar over `count` card placeholders of the shelf's style,
// padded by the gutter, one shimmer across all of it, clipped at the trailing edge. Read as one
// element, "Loading".
Item {
    id: shelf

    // A ShelfStyle.
    property int style: ShelfStyle.Poster
    property int count: 6

    implicitWidth: content.implicitWidth
    implicitHeight: content.implicitHeight
    clip: true

    Accessible.role: Accessible.StaticText
    Accessible.name: qsTr("Loading")

    Item {
        id: content
        implicitWidth: column.implicitWidth + 2 * Tokens.gutter
        implicitHeight: column.implicitHeight
        width: implicitWidth
        height: implicitHeight

        Column {
            id: column
            x: Tokens.gutter
            spacing: Tokens.spacingM
            Accessible.ignored: true

            SkeletonView {
                width: 170
                height: 16
                cornerRadius: Tokens.radiusS
            }
            Row {
                spacing: Tokens.cardGap
                Repeater {
                    model: Chrome.skeletonCount(shelf.count)
                    PosterSkeleton {
                        cardWidth: Chrome.shelfSkeletonCardWidth(shelf.style)
                        style: shelf.style
                    }
                }
            }
        }
    }
    Shimmer {
        anchors.fill: content
        target: content
    }
}
