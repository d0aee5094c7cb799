import QtQuick
import Pellora.Ui

// A poster (ShelfStyle.Poster) or wide card (ShelfStyle.Wide) placeholder with two text lines under it; it carries
// no shimmer of its own (wrap it, or place it in a ShelfSkeleton).
Column {
    id: card

    property real cardWidth: Tokens.posterStandard
    property int style: ShelfStyle.Poster

    width: cardWidth
    spacing: Tokens.spacingS
    Accessible.ignored: true

    SkeletonView {
        width: card.cardWidth
        height: Chrome.posterSkeletonArtworkHeight(card.cardWidth, card.style)
        cornerRadius: Tokens.radiusArtwork
    }
    SkeletonView {
        width: 0.8 * card.cardWidth
        height: 11
        cornerRadius: Tokens.radiusS
    }
    SkeletonView {
        width: 0.5 * card.cardWidth
        height: 9
        cornerRadius: Tokens.radiusS
    }
}
