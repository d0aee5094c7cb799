import QtQuick
import Pellora.Ui

// The one view that draws an artwork ({url, hue, symbol, variant}, as the list models give it) to
// fill its bounds: the drawn placeholder, or a remote image with the placeholder until it loads.
// Decorative; callers shape its corners (radius) and label what it belongs to.
ArtworkItem {
    id: view

    property var artwork: null

    url: artwork && artwork.url ? artwork.url : ""
    hue: artwork ? artwork.hue : 0
    symbol: artwork ? artwork.symbol : ""
    variant: artwork ? artwork.variant : 0
    resident: ViewEnvironment.lifecycle ? ViewEnvironment.lifecycle.imagesResident : true
    Accessible.ignored: true
}
