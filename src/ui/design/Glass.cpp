#include "ui/design/Glass.hpp"

#include "ui/design/Tokens.hpp"

namespace pellora::ui::glass {

namespace {
QColor withAlpha(QColor color, double alpha) {
    color.setAlphaF(static_cast<float>(color.alphaF() * alpha));
    return color;
}
}  // namespace

Surface surface(bool reduceTransparency, bool darkAppearance, std::optional<QColor> tint) {
    if (reduceTransparency) {
        return {.rendering = Rendering::opaque,
                .tintFill = QColor(Qt::transparent),
                .fill = QColor::fromRgba(tokens::color::windowBackground),
                .borderWidth = 1,
                .border = withAlpha(QColor::fromRgba(tokens::color::primary), 0.18)};
    }
    // The regular material: a dark (or light) veil that lets what lies behind show through.
    const QColor material = darkAppearance ? QColor(34, 34, 40, 178) : QColor(246, 246, 250, 184);
    return {.rendering = Rendering::material,
            .tintFill = tint ? withAlpha(*tint, 0.35) : QColor(Qt::transparent),
            .fill = material,
            .borderWidth = 0.5,
            .border = withAlpha(QColor(Qt::white), darkAppearance ? 0.14 : 0.35)};
}

}  // namespace pellora::ui::glass
