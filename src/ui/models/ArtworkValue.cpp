/*
 * Flattens an artwork into the plain value QML reads and wraps it in a QVariant.
 */
#include "ui/models/ArtworkValue.hpp"

#include <algorithm>
#include <limits>

namespace pellora::ui {

ArtworkValue ArtworkValue::of(const Artwork& artwork) {
    const PlaceholderArt& art = artwork.placeholder();
    // Clamping keeps a large variant from wrapping when narrowed: 3000000000 becomes 2147483647,
    // not a negative number.
    return {.url = artwork.url().value_or(QUrl()),
            .hue = art.hue,
            .symbol = art.symbol,
            .variant = static_cast<int>(std::clamp<std::int64_t>(art.variant, std::numeric_limits<int>::min(),
                                                                 std::numeric_limits<int>::max()))};
}

QVariant artworkValue(const Artwork& artwork) { return QVariant::fromValue(ArtworkValue::of(artwork)); }

}  // namespace pellora::ui
