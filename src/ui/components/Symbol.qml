import QtQuick
import Pellora.Ui

// A symbol of the icon table, tinted, at a point size (its square side). Decorative unless the
// caller labels what it belongs to.
Image {
    id: image

    property string symbol: ""
    property color color: Tokens.primary
    property real size: 16

    width: size
    height: size
    sourceSize.width: Math.ceil(size)
    sourceSize.height: Math.ceil(size)
    source: Chrome.iconSource(image.symbol, image.color)
    fillMode: Image.PreserveAspectFit
    smooth: true
    Accessible.ignored: true
}
