#pragma once
// The glass surface behind floating chrome (player buttons, heads-up pill, cards, bubbles, the
// secondary button): which rendering a surface gets and its colours. With Reduce Transparency the
// surface is the opaque window colour with a 1-point primary hairline; otherwise it is a
// translucent material over an optional tint at 35 %, with a 0.5-point white edge. This platform
// has no system glass material, so the translucent rendering stands in for it. Pure; any thread.
//
// Over video or artwork the veil lets the picture through. Over the window's own text and pictures
// there is no blur to soften them, so the veil is the content colour, dense enough that the
// surface's secondary text keeps AA contrast whatever lies behind.

#include <optional>

#include <QColor>

namespace pellora::ui::glass {

enum class Rendering { opaque, material };

// What lies behind a surface.
enum class Behind { media, content };

struct Surface {
    Rendering rendering;
    QColor tintFill;     // backmost; transparent when untinted (and always when opaque)
    QColor fill;         // the surface itself
    double borderWidth;  // drawn wholly inside the outline, in front of the content
    QColor border;

    friend bool operator==(const Surface&, const Surface&) = default;
};

Surface surface(bool reduceTransparency, bool darkAppearance, std::optional<QColor> tint,
                Behind behind = Behind::media);

}  // namespace pellora::ui::glass
