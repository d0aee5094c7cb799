/*
 * Works out how readable the interface's colours are, as contrast ratios between an ink and the
 * surface it is drawn on. A surface is built from an opaque ground with translucent washes laid
 * over it in order; the ink is then blended onto the result and the two luminances are compared.
 * Status pills take a separate path, with their own ink and a tinted fill between ink and surface.
 * A fixed table lists the combinations to measure, and each entry's ratio can be set against the
 * minimum for its size. The only state is that table, built once and constant afterwards.
 */
#include "ui/components/ContrastPairs.hpp"

#include <cmath>

namespace pellora::ui::contrast {

namespace {

double channel(double c) { return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); }
// The weights add up to 1, so black gives 0 and white gives 1. Alpha is not read: a translucent
// colour must be blended onto its background first.
double luminance(QColor c) {
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}
// Multiplies the colour's own alpha instead of replacing it: a colour at alpha 0.5 with an opacity
// of 0.1 ends at 0.05.
QColor withAlpha(QRgb colour, double opacity) {
    // fromRgba keeps the alpha byte; the plain QColor(QRgb) constructor would drop it and make
    // every colour opaque.
    QColor c = QColor::fromRgba(colour);
    c.setAlphaF(static_cast<float>(c.alphaF() * opacity));
    return c;
}

}  // namespace

// Blends the encoded components, not linear light. The bottom's alpha is ignored and the result is
// opaque, so the lowest layer must itself be opaque. White at alpha 0.1 over black gives 0.1 in
// each component.
QColor over(QColor top, QColor bottom) {
    const double a = top.alphaF();
    const auto mix = [a](double t, double b) { return static_cast<float>(t * a + b * (1 - a)); };
    return QColor::fromRgbF(mix(top.redF(), bottom.redF()), mix(top.greenF(), bottom.greenF()),
                            mix(top.blueF(), bottom.blueF()));
}

// Blends the ink first, so a translucent ink is measured as it appears: white at alpha 0.5 on
// black comes to about 0.264 / 0.05 = 5.3, while opaque white gives 1.05 / 0.05 = 21. The
// background must already be opaque.
double ratio(QColor ink, QColor background) {
    const double a = luminance(over(ink, background)) + 0.05;
    const double b = luminance(background) + 0.05;
    // The lighter side goes on top, so the result is at least 1 for dark on light and light on
    // dark alike.
    return a > b ? a / b : b / a;
}

QColor inkColour(const tokens::Palette& palette, Ink ink) {
    switch (ink) {
        case Ink::primary:
            return QColor::fromRgba(palette.primary);
        case Ink::secondary:
            return QColor::fromRgba(palette.secondary);
        case Ink::accent:
            return QColor::fromRgba(palette.accent);
        case Ink::green:
            return QColor::fromRgba(palette.green);
        case Ink::orange:
            return QColor::fromRgba(palette.orange);
        case Ink::red:
            return QColor::fromRgba(palette.red);
        // The two media inks are constants outside the palette, so they stay the same in both
        // looks.
        case Ink::onMedia:
            return QColor::fromRgba(tokens::color::onMedia);
        case Ink::onMediaDetail:
            return QColor::fromRgba(tokens::color::onMediaDetail);
    }
    // Reached only by a value outside the enumeration, as each case above returns.
    return QColor::fromRgba(palette.primary);
}

QColor surfaceColour(const tokens::Palette& palette, const Surface& surface) {
    QColor colour;
    switch (surface.ground) {
        case Ground::window:
            colour = QColor::fromRgba(palette.windowBackground);
            break;
        case Ground::content:
            colour = QColor::fromRgba(palette.contentBackground);
            break;
        case Ground::control:
            colour = QColor::fromRgba(palette.controlFill);
            break;
        case Ground::field:
            colour = QColor::fromRgba(palette.fieldFill);
            break;
        case Ground::accentFill:
            colour = QColor::fromRgba(palette.accentFill);
            break;
    }
    // Washes run from the bottom up, each blended onto the result so far, so their order matters
    // and a repeated wash counts twice: two layers at opacity 0.1 cover 0.19 of what lies below.
    for (const Wash wash : surface.washes) {
        switch (wash) {
            case Wash::grouped:
                colour = over(withAlpha(palette.tint, tokens::wash::grouped), colour);
                break;
            case Wash::card:
                colour = over(withAlpha(palette.tint, tokens::wash::card), colour);
                break;
            case Wash::button:
                colour = over(withAlpha(palette.tint, tokens::wash::button), colour);
                break;
            case Wash::toolbarButton:
                colour = over(withAlpha(palette.tint, tokens::wash::toolbarButton), colour);
                break;
            // Tinted with the primary ink, not the palette's tint, so changing the text colour
            // also moves this surface.
            case Wash::highlight:
                colour = over(withAlpha(palette.primary, tokens::wash::highlight), colour);
                break;
            case Wash::selection:
                colour = over(withAlpha(palette.tint, tokens::wash::selection), colour);
                break;
            case Wash::warning:
                colour = over(withAlpha(palette.orange, tokens::wash::warning), colour);
                break;
            case Wash::destructive:
                colour = over(withAlpha(palette.red, tokens::wash::destructive), colour);
                break;
        }
    }
    return colour;
}

// The WCAG AA minimums: 4.5 for text, 3 for graphical symbols.
double required(Size size) { return size == Size::text ? 4.5 : 3.0; }

double pairRatio(const Pair& pair, tokens::ColorScheme scheme) {
    const tokens::Palette& palette = tokens::palette(scheme);
    const QColor surface = surfaceColour(palette, pair.surface);
    // Tests whether a kind is set, not its value, so a neutral pill, whose enumerator is 0, still
    // takes this branch. The pair's own ink is then ignored.
    if (pair.pill) {
        QColor fill = chrome::statusColor(*pair.pill, scheme);
        // The fill must be blended onto the surface before measuring, because the ratio treats its
        // background as opaque.
        fill.setAlphaF(static_cast<float>(fill.alphaF() * chrome::statusFillOpacity(*pair.pill)));
        return ratio(chrome::statusInk(*pair.pill, scheme), over(fill, surface));
    }
    return ratio(inkColour(palette, pair.ink), surface);
}

// The span points into a function-local static, so it stays valid while the program runs normally,
// and the first call builds the table even if several threads arrive together.
std::span<const Pair> drawnPairs() {
    using enum Ink;
    using enum Ground;
    using enum Wash;
    using chrome::StatusKind;
    static const std::vector<Pair> pairs = [] {
        std::vector<Pair> all = {
            // The window's own surface: the sidebar, sheets, menus, the settings window, the guide.
            {"titles and labels on the window", primary, {window, {}}},
            {"details, captions and the guide's disclaimer on the window", secondary, {window, {}}},
            {"links and symbols on the window", accent, {window, {}}},
            {"a failure on a sheet", red, {window, {}}},
            {"a ready mark on a sheet", green, {window, {}}, Size::symbol},
            // The screens' content.
            {"titles on a page", primary, {content, {}}},
            {"details on a page", secondary, {content, {}}},
            {"See All, links and the empty state's symbol on a page", accent, {content, {}}},
            {"a finished download on a page", green, {content, {}}},
            {"a stalled download on a page", orange, {content, {}}},
            {"a failed download on a page", red, {content, {}}},
            // Controls.
            {"a standard control's label", primary, {control, {}}},
            {"a field's text", primary, {field, {}}},
            {"a field's placeholder", secondary, {field, {}}},
            {"a prominent button's label, a play button's, the palette's chosen row", onMedia, {accentFill, {}}},
            {"the palette's chosen row's subtitle and tag", onMediaDetail, {accentFill, {}}},
            {"a bordered button's label on a page", primary, {content, {button}}},
            {"a bordered button's label on a sheet", primary, {window, {button}}},
            {"a bordered button's label in a grouped form", primary, {window, {grouped, button}}},
            {"a toolbar button's label", primary, {content, {toolbarButton}}},
            {"a destructive button's label in a grouped form (\"Remove\")", red, {window, {grouped, destructive}}},
            {"a destructive button's label on a sheet", red, {window, {destructive}}},
            // Menus and lists.
            {"a menu's section title (\"Sort by\", \"Show\")", secondary, {window, {}}},
            {"a menu's highlighted row", primary, {window, {highlight}}},
            {"a menu's highlighted shortcut", secondary, {window, {highlight}}},
            {"a menu's highlighted destructive row", red, {window, {highlight}}},
            {"a selected sidebar row or settings tab", primary, {window, {selection}}},
            {"the Activity count on a selected sidebar row", secondary, {window, {selection}}},
            {"a selected row's symbol", accent, {window, {selection}}, Size::symbol},
            // Grouped forms: the settings panes' sections and the guide's readiness panel.
            {"a grouped form's labels", primary, {window, {grouped}}},
            {"a grouped form's notes and \"Ready\"", secondary, {window, {grouped}}},
            {"\"Get a free key\" and other links in a grouped form", accent, {window, {grouped}}},
            {"a passed test in a grouped form", green, {window, {grouped}}},
            {"a test's warning in a grouped form", orange, {window, {grouped}}},
            {"a failed save in a grouped form", red, {window, {grouped}}},
            // Cards on a page (the title page's download card) and on a sheet (a release's card).
            {"a card's title on a page", primary, {content, {card}}},
            {"a card's details on a page", secondary, {content, {card}}},
            {"a card's title on a sheet", primary, {window, {card}}},
            {"a card's details on a sheet", secondary, {window, {card}}},
            {"a card within a card on a sheet", secondary, {window, {card, card}}},
            {"a card's warning on a sheet", orange, {window, {card}}},
            // The error banner, on a page or a sheet.
            {"an error banner's title", primary, {content, {warning}}},
            {"an error banner's details", secondary, {content, {warning}}},
            {"an error banner's symbol", orange, {content, {warning}}, Size::symbol},
            {"an error banner's details on a sheet", secondary, {window, {warning}}},
        };
        // Status pills: every kind on each surface a pill is laid on (a page, a card on a page, the
        // add sheet, a release's card in its sheet).
        const Surface under[] = {{content, {}}, {content, {card}}, {window, {}}, {window, {card}}};
        // Five kinds on four surfaces add 20 entries. The kinds are listed by hand, so a new one
        // is measured only once it is added here.
        for (const StatusKind kind :
             {StatusKind::neutral, StatusKind::info, StatusKind::success, StatusKind::warning, StatusKind::danger}) {
            // The primary ink only fills its field, as the pill's kind decides the colours. All 20
            // entries share one label, so telling them apart takes the kind and surface too.
            for (const Surface& surface : under) all.push_back({"a status pill", primary, surface, Size::text, kind});
        }
        return all;
    }();
    return pairs;
}

}  // namespace pellora::ui::contrast
