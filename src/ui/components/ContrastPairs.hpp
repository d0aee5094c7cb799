#pragma once
// Every pairing of a text or symbol colour with the surface it is drawn on that the views make, in
// one table, so that each can be held to WCAG AA (4.5:1, 3:1 for large text and symbols) in both
// looks; and the contrast ratio itself. A surface is one of the look's opaque colours with the
// washes of tokens::wash laid over it in order, as the views stack them; a pill's ink sits on its
// own kind's fill over that surface. Pure; any thread.

#include <optional>
#include <span>
#include <vector>

#include <QColor>

#include "ui/components/ComponentRules.hpp"
#include "ui/design/Tokens.hpp"

namespace pellora::ui::contrast {

// WCAG's contrast ratio of a colour, translucent or not, laid over an opaque background.
double ratio(QColor ink, QColor background);
// `top` laid over the opaque `bottom`.
QColor over(QColor top, QColor bottom);

// The colours text and symbols are drawn in.
enum class Ink { primary, secondary, accent, green, orange, red, onMedia, onMediaDetail };

// The opaque colours surfaces start from.
enum class Ground { window, content, control, field, accentFill };

// The washes laid over a ground (tokens::wash).
enum class Wash { grouped, card, button, toolbarButton, highlight, selection, warning, destructive };

// Normal text needs 4.5:1; large text (18 points, or 14 bold) and symbols 3:1.
enum class Size { text, large, symbol };

struct Surface {
    Ground ground;
    std::vector<Wash> washes;  // back to front
};

struct Pair {
    const char* where;  // the views that draw it
    Ink ink;
    Surface surface;
    Size size = Size::text;
    // A status pill: the ink is the pill's (chrome::statusInk) on its own fill over the surface.
    std::optional<chrome::StatusKind> pill = std::nullopt;
};

QColor inkColour(const tokens::Palette& palette, Ink ink);
QColor surfaceColour(const tokens::Palette& palette, const Surface& surface);
// The pair's ratio in a look.
double pairRatio(const Pair& pair, tokens::ColorScheme scheme);
double required(Size size);

// The pairs the views draw.
std::span<const Pair> drawnPairs();

}  // namespace pellora::ui::contrast
