#include "ui/design/Glass.hpp"

#include "ui/design/Tokens.hpp"

namespace pellora::ui::glass {

namespace {
QColor withAlpha(QColor color, double alpha) {
    color.setAlphaF(static_cast<float>(color.alphaF() * alpha));
    return color;
}
}  // namespace

// The veil over the window's content: secondary text on it meets AA over black and over white.
constexpr double kContentVeil = 0.92;
// Its edge: the material's white edge vanishes against the light look's white pages, so over the
// content the hairline is the look's tint, which stands off from the page in both looks.
constexpr double kContentEdgeDark = 0.18;
constexpr double kContentEdgeLight = 0.16;

Surface surface(bool reduceTransparency, bool darkAppearance, std::optional<QColor> tint, Behind behind) {
    const tokens::Palette& palette =
        tokens::palette(darkAppearance ? tokens::ColorScheme::dark : tokens::ColorScheme::light);
    if (reduceTransparency) {
        return {.rendering = Rendering::opaque,
                .tintFill = QColor(Qt::transparent),
                .fill = QColor::fromRgba(palette.windowBackground),
                .borderWidth = 1,
                .border = withAlpha(QColor::fromRgba(palette.primary), 0.18)};
    }
    // The regular material: a dark (or light) veil that lets what lies behind show through.
    return {.rendering = Rendering::material,
            .tintFill = tint ? withAlpha(*tint, 0.35) : QColor(Qt::transparent),
            .fill = behind == Behind::content ? withAlpha(QColor::fromRgba(palette.contentBackground), kContentVeil)
                                              : QColor::fromRgba(palette.glassFill),
            .borderWidth = behind == Behind::content ? 1 : 0.5,
            .border = behind == Behind::content ? withAlpha(QColor::fromRgba(palette.tint),
                                                            darkAppearance ? kContentEdgeDark : kContentEdgeLight)
                                                : QColor::fromRgba(palette.glassEdge)};
}

}  // namespace pellora::ui::glass
