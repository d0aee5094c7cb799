/*
 * Turns text styles and sizes into QFonts and exposes them to QML along with the motion curves and
 * the current look. A style goes through textStyle() for its size and weight and then to the
 * font() overload that takes a pixel size, which the named typography fonts reach the same way.
 * The TokensQml methods turn QML's plain integers into styles and weights before calling these
 * functions. Its one changing state is m_scheme, copied from the shared AppearanceSettings; the
 * colour getters in the header read it, and paletteChanged tells QML to read them again.
 */
#include "ui/design/Tokens.hpp"

#include <algorithm>
#include <cmath>

#include "ui/design/Appearance.hpp"
#include "ui/design/Motion.hpp"

namespace pellora::ui::tokens {

namespace {
// Matched by name: where no such family is installed, Qt substitutes another.
constexpr const char* kFamily = "Inter";
}  // namespace

// The switch has no default, so a compiler that warns about unhandled enumerators points out a
// style added without a row here.
TextStyleSpec textStyle(TextStyle style) {
    // The platform's text styles at the sizes a Linux desktop reads comfortably with Inter.
    switch (style) {
        case TextStyle::largeTitle:
            return {28, QFont::Normal};
        case TextStyle::title:
            return {22, QFont::Normal};
        case TextStyle::title2:
            return {18, QFont::Normal};
        case TextStyle::title3:
            return {16, QFont::Normal};
        case TextStyle::headline:
            return {13, QFont::DemiBold};
        case TextStyle::subheadline:
            return {12, QFont::Normal};
        case TextStyle::body:
            return {13, QFont::Normal};
        case TextStyle::callout:
            return {12, QFont::Normal};
        case TextStyle::footnote:
            return {11, QFont::Normal};
        case TextStyle::caption:
            return {11, QFont::Normal};
        case TextStyle::caption2:
            return {10, QFont::Normal};
    }
    // Reached only by a value outside the enumerators, which gets the same spec as body.
    return {13, QFont::Normal};
}

QFont font(double pixelSize, QFont::Weight weight, bool monospacedDigits) {
    QFont f(QString::fromUtf8(kFamily));
    // QFont takes whole pixels, so 12.5 becomes 13. Sizes under 0.5 round to 0, which QFont
    // refuses, keeping its default size.
    f.setPixelSize(static_cast<int>(std::lround(pixelSize)));
    f.setWeight(weight);
    // Leaves the outlines off the pixel grid, so letter shapes and spacing stay true to the
    // design.
    f.setHintingPreference(QFont::PreferNoHinting);
    (void)monospacedDigits;  // see numericDigitsNote in Tokens.hpp
    return f;
}

// A given weight replaces only the style's weight, not its size: subheadline with Medium is 12
// pixels at Medium instead of Normal.
QFont font(TextStyle style, std::optional<QFont::Weight> weight, bool monospacedDigits) {
    const TextStyleSpec spec = textStyle(style);
    return font(spec.pixelSize, weight.value_or(spec.weight), monospacedDigits);
}

QFont monospacedFont(double pixelSize, QFont::Weight weight) {
    QFont f(QStringLiteral("DejaVu Sans Mono"));
    // If the named family is missing, the hint steers Qt to another fixed-pitch one, so columns
    // still line up.
    f.setStyleHint(QFont::Monospace);
    f.setPixelSize(static_cast<int>(std::lround(pixelSize)));
    f.setWeight(weight);
    return f;
}

namespace typography {
// These name a weight only where it differs from the style's own in textStyle(), so changing the
// table resizes them all but reweights only those that name none.
QFont heroTitle() { return font(TextStyle::largeTitle, QFont::Bold); }
QFont pageTitle() { return font(TextStyle::title, QFont::Bold); }
QFont sectionTitle() { return font(TextStyle::title3, QFont::DemiBold); }
QFont cardTitle() { return font(TextStyle::subheadline, QFont::Medium); }
QFont cardSubtitle() { return font(TextStyle::caption); }
QFont body() { return font(TextStyle::body); }
QFont metadata() { return font(TextStyle::subheadline); }
QFont badge() { return font(TextStyle::caption2, QFont::Bold); }
// nullopt keeps the style's weight while reaching the third argument.
QFont numeric() { return font(TextStyle::body, std::nullopt, true); }
}  // namespace typography

}  // namespace pellora::ui::tokens

namespace pellora::ui {

// Takes the current look first, so the colours are right before any change arrives. Passing `this`
// as the context ends the connection when this object is destroyed.
TokensQml::TokensQml(QObject* parent) : QObject(parent) {
    AppearanceSettings& appearance = AppearanceSettings::shared();
    m_scheme = appearance.scheme();
    connect(&appearance, &AppearanceSettings::schemeChanged, this, [this, &appearance] {
        if (appearance.scheme() == m_scheme) return;
        // Stored before the signal, because bindings read the colours again while it is being
        // emitted.
        m_scheme = appearance.scheme();
        Q_EMIT paletteChanged();
    });
}

// The cast relies on Style and tokens::TextStyle listing the same styles in the same order; a new
// one must go into both, and the clamp's upper end must stay the last. Out-of-range input is
// pulled in: -1 gives LargeTitle, 99 gives Caption2.
QFont TokensQml::textFont(int style, int weight, bool monospacedDigits) const {
    const auto s = static_cast<tokens::TextStyle>(std::clamp(style, 0, static_cast<int>(Caption2)));
    std::optional<QFont::Weight> w;
    // Zero or less leaves the weight unset, and tokens::font() then uses the style's own.
    if (weight > 0) w = static_cast<QFont::Weight>(weight);
    return tokens::font(s, w, monospacedDigits);
}

QFont TokensQml::systemFont(double pixelSize, int weight, bool monospacedDigits) const {
    // With no style to supply a weight, zero or less means Normal.
    return tokens::font(pixelSize, static_cast<QFont::Weight>(weight > 0 ? weight : QFont::Normal), monospacedDigits);
}

QFont TokensQml::monospacedFont(double pixelSize, int weight) const {
    return tokens::monospacedFont(pixelSize, static_cast<QFont::Weight>(weight > 0 ? weight : QFont::Normal));
}

// Returns the table's pixel size, 13 for Body, with the same clamping as textFont().
double TokensQml::textStyleSize(int style) const {
    return tokens::textStyle(static_cast<tokens::TextStyle>(std::clamp(style, 0, static_cast<int>(Caption2))))
        .pixelSize;
}

// None of these fonts depends on the look, which is why their properties can be CONSTANT; one that
// varied would leave QML bindings stale.
QFont TokensQml::heroTitle() const { return tokens::typography::heroTitle(); }
QFont TokensQml::pageTitle() const { return tokens::typography::pageTitle(); }
QFont TokensQml::sectionTitle() const { return tokens::typography::sectionTitle(); }
QFont TokensQml::cardTitle() const { return tokens::typography::cardTitle(); }
QFont TokensQml::cardSubtitle() const { return tokens::typography::cardSubtitle(); }
QFont TokensQml::body() const { return tokens::typography::body(); }
QFont TokensQml::metadata() const { return tokens::typography::metadata(); }
QFont TokensQml::badge() const { return tokens::typography::badge(); }
QFont TokensQml::numeric() const { return tokens::typography::numeric(); }

// Each curve and its duration come from the same motion value, so an animation should take both
// from one pair.
QEasingCurve TokensQml::snappy() const { return motion::snappy().curve; }
int TokensQml::snappyDuration() const { return motion::snappy().durationMs; }
QEasingCurve TokensQml::smooth() const { return motion::smooth().curve; }
int TokensQml::smoothDuration() const { return motion::smooth().durationMs; }
QEasingCurve TokensQml::bouncy() const { return motion::bouncy().curve; }
int TokensQml::bouncyDuration() const { return motion::bouncy().durationMs; }
QEasingCurve TokensQml::fade() const { return motion::fade().curve; }
int TokensQml::fadeDuration() const { return motion::fade().durationMs; }

}  // namespace pellora::ui
