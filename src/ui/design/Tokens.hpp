#pragma once
// The shared design values every view reads: spacing steps, corner radii, aspect ratios, poster
// widths, the card shadow, the colours of the light and dark looks and the typography table (each
// text style as Inter at a desktop size). Compile-time constants; any thread. `TokensQml` hands them
// to QML as the singleton `Tokens` (its colours those of the look `Appearance` holds, following it),
// together with the motion curves of Motion.hpp.

#include <optional>

#include <qqmlintegration.h>
#include <QColor>
#include <QEasingCurve>
#include <QFont>
#include <QObject>

namespace pellora::ui::tokens {

namespace spacing {
inline constexpr double xxs = 2;
inline constexpr double xs = 4;
inline constexpr double s = 8;
inline constexpr double m = 16;
inline constexpr double l = 24;
inline constexpr double xl = 40;
// Named measures beside the scale, not steps of it.
inline constexpr double gutter = 28;
inline constexpr double cardGap = 18;
}  // namespace spacing

namespace radius {
inline constexpr double s = 6;
inline constexpr double m = 10;
inline constexpr double l = 16;
inline constexpr double xl = 26;
inline constexpr double artwork = 10;
}  // namespace radius

namespace aspectRatio {
inline constexpr double poster = 2.0 / 3.0;
inline constexpr double backdrop = 16.0 / 9.0;
inline constexpr double still = 16.0 / 9.0;
inline constexpr double square = 1;
}  // namespace aspectRatio

namespace posterSize {
inline constexpr double minimum = 110;
inline constexpr double maximum = 260;
inline constexpr double standard = 160;
inline constexpr double shelfPoster = 150;
inline constexpr double shelfWide = 290;
}  // namespace posterSize

namespace shadow {
inline constexpr double cardRadius = 14;
inline constexpr double cardOpacity = 0.28;
}  // namespace shadow

// The platform text styles the views name, each drawn in Inter at the size below.
enum class TextStyle {
    largeTitle,
    title,
    title2,
    title3,
    headline,
    subheadline,
    body,
    callout,
    footnote,
    caption,
    caption2
};

struct TextStyleSpec {
    double pixelSize;
    QFont::Weight weight;  // the style's own weight, used when the caller names none
};
TextStyleSpec textStyle(TextStyle style);

// Inter at a size and weight; with `monospacedDigits`, digits take equal widths where the font
// allows it (see numericFamily()).
QFont font(double pixelSize, QFont::Weight weight = QFont::Normal, bool monospacedDigits = false);
QFont font(TextStyle style, std::optional<QFont::Weight> weight = std::nullopt, bool monospacedDigits = false);
// The monospaced design (DejaVu Sans Mono), for columns of figures and technical details.
QFont monospacedFont(double pixelSize, QFont::Weight weight = QFont::Normal);

// The named fonts of the design system.
namespace typography {
QFont heroTitle();
QFont pageTitle();
QFont sectionTitle();
QFont cardTitle();
QFont cardSubtitle();
QFont body();
QFont metadata();
QFont badge();
QFont numeric();
}  // namespace typography

// The two looks (the platform's named colours in their light and dark appearance). Every text and
// symbol colour meets WCAG AA on each surface the views draw it on, in both (the pairs are listed in
// ui/components/ContrastPairs.hpp).
enum class ColorScheme { dark, light };

struct Palette {
    QRgb accent, green, orange, red, indigo, teal;
    QRgb accentFill;         // the fill of prominent buttons, under text in `color::onMedia`
    QRgb primary;            // primary text
    QRgb secondary;          // secondary text
    QRgb tertiary;           // disabled text
    QRgb windowBackground;   // opaque window surface
    QRgb contentBackground;  // behind the screens' content
    // The standard controls (fields, switches, menus, sliders) drawn on the window.
    QRgb controlFill;    // buttons, menus, a switch's knob
    QRgb fieldFill;      // the inside of a text field
    QRgb controlTrack;   // a switch that is off, a slider's groove
    QRgb controlBorder;  // outlines and pressed fills
    // The opaque colour hover fills, hairlines and skeletons are drawn in at a low opacity: light
    // on the dark look, dark on the light one.
    QRgb tint;
    // The translucent glass material and its edge.
    QRgb glassFill, glassEdge;

    friend bool operator==(const Palette&, const Palette&) = default;
};

// Its accent and red are the platform's brighter forms, legible on the dark grouped forms and
// highlighted rows; prominent buttons take a deeper blue, so their white labels stay legible.
inline constexpr Palette darkPalette{.accent = 0xff409cff,
                                     .green = 0xff30d158,
                                     .orange = 0xffff9f0a,
                                     .red = 0xffff7a70,
                                     .indigo = 0xff5e5ce6,
                                     .teal = 0xff40c8e0,
                                     .accentFill = 0xff0a64c8,
                                     .primary = 0xffffffff,
                                     .secondary = 0x99ebebf5,  // 60 % of a light grey
                                     .tertiary = 0x59ebebf5,   // 35 % of the light grey
                                     .windowBackground = 0xff1e1e22,
                                     .contentBackground = 0xff101014,
                                     .controlFill = 0xff46464b,
                                     .fieldFill = 0xff18181b,
                                     .controlTrack = 0xff4a4a50,
                                     .controlBorder = 0xff66666c,
                                     .tint = 0xffffffff,
                                     .glassFill = 0xb2222228,
                                     .glassEdge = 0x24ffffff};

// The light look's hues are the platform's higher-contrast forms, so coloured text stays legible
// on white and on the light grey window.
inline constexpr Palette lightPalette{.accent = 0xff0058b0,
                                      .green = 0xff1a7331,
                                      .orange = 0xffb83000,
                                      .red = 0xffb0000f,
                                      .indigo = 0xff3634a3,
                                      .teal = 0xff006d7c,
                                      .accentFill = 0xff0058b0,
                                      .primary = 0xd9000000,    // 85 % black
                                      .secondary = 0xd13c3c43,  // 82 % of a dark grey
                                      .tertiary = 0x4d3c3c43,   // 30 % of the dark grey
                                      .windowBackground = 0xffececec,
                                      .contentBackground = 0xffffffff,
                                      .controlFill = 0xffe5e5ea,
                                      .fieldFill = 0xffffffff,
                                      .controlTrack = 0xffd1d1d6,
                                      .controlBorder = 0xffb4b4bc,
                                      .tint = 0xff000000,
                                      .glassFill = 0xb8f6f6fa,
                                      .glassEdge = 0x59ffffff};

constexpr const Palette& palette(ColorScheme scheme) {
    return scheme == ColorScheme::light ? lightPalette : darkPalette;
}

// The washes the views lay their surfaces in: the look's tint (its ink, for a highlighted menu
// row) at these opacities over the surface beneath.
namespace wash {
inline constexpr double grouped = 0.05;        // a grouped form's box, the welcome guide's readiness panel
inline constexpr double card = 0.05;           // a card on a page or on a sheet
inline constexpr double button = 0.13;         // a bordered button at rest
inline constexpr double toolbarButton = 0.08;  // a toolbar's button at rest
inline constexpr double highlight = 0.12;      // a menu's highlighted row, of the primary ink
inline constexpr double selection = 0.12;      // a selected row of the sidebar or the settings tabs
inline constexpr double warning = 0.10;        // an error banner, of the orange
inline constexpr double destructive = 0.10;    // a destructive bordered button, of the red
}  // namespace wash

// The colours that do not change with the look: text and veils over artwork and video, shadows, the
// player's chrome (which stays dark over its video in both looks) and the window buttons' lights.
namespace color {
inline constexpr QRgb onMedia = 0xffffffff;          // text and symbols over artwork, video and accent fills
inline constexpr QRgb onMediaDetail = 0xe6ffffff;    // the lesser text beside it on an accent fill
inline constexpr QRgb shadow = 0xff000000;           // shadows and the veils over artwork and video
inline constexpr QRgb mediaBackground = 0xff000000;  // behind the video and its letterbox
inline constexpr QRgb windowClose = 0xffff5f57;
inline constexpr QRgb windowMinimise = 0xfffebc2e;
inline constexpr QRgb windowFullScreen = 0xff28c840;
}  // namespace color

}  // namespace pellora::ui::tokens

namespace pellora::ui {

// The tokens for QML (singleton `Tokens`). Text styles are the values of `TextStyle` in order:
// Tokens.LargeTitle … Tokens.Caption2.
class TokensQml : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(Tokens)
    QML_SINGLETON

    Q_PROPERTY(double spacingXxs MEMBER m_spacingXxs CONSTANT)
    Q_PROPERTY(double spacingXs MEMBER m_spacingXs CONSTANT)
    Q_PROPERTY(double spacingS MEMBER m_spacingS CONSTANT)
    Q_PROPERTY(double spacingM MEMBER m_spacingM CONSTANT)
    Q_PROPERTY(double spacingL MEMBER m_spacingL CONSTANT)
    Q_PROPERTY(double spacingXl MEMBER m_spacingXl CONSTANT)
    Q_PROPERTY(double gutter MEMBER m_gutter CONSTANT)
    Q_PROPERTY(double cardGap MEMBER m_cardGap CONSTANT)

    Q_PROPERTY(double radiusS MEMBER m_radiusS CONSTANT)
    Q_PROPERTY(double radiusM MEMBER m_radiusM CONSTANT)
    Q_PROPERTY(double radiusL MEMBER m_radiusL CONSTANT)
    Q_PROPERTY(double radiusXl MEMBER m_radiusXl CONSTANT)
    Q_PROPERTY(double radiusArtwork MEMBER m_radiusArtwork CONSTANT)

    Q_PROPERTY(double aspectPoster MEMBER m_aspectPoster CONSTANT)
    Q_PROPERTY(double aspectBackdrop MEMBER m_aspectBackdrop CONSTANT)
    Q_PROPERTY(double aspectStill MEMBER m_aspectStill CONSTANT)
    Q_PROPERTY(double aspectSquare MEMBER m_aspectSquare CONSTANT)

    Q_PROPERTY(double posterMinimum MEMBER m_posterMinimum CONSTANT)
    Q_PROPERTY(double posterMaximum MEMBER m_posterMaximum CONSTANT)
    Q_PROPERTY(double posterStandard MEMBER m_posterStandard CONSTANT)
    Q_PROPERTY(double shelfPoster MEMBER m_shelfPoster CONSTANT)
    Q_PROPERTY(double shelfWide MEMBER m_shelfWide CONSTANT)

    Q_PROPERTY(double shadowCardRadius MEMBER m_shadowCardRadius CONSTANT)
    Q_PROPERTY(double shadowCardOpacity MEMBER m_shadowCardOpacity CONSTANT)

    Q_PROPERTY(QFont heroTitle READ heroTitle CONSTANT)
    Q_PROPERTY(QFont pageTitle READ pageTitle CONSTANT)
    Q_PROPERTY(QFont sectionTitle READ sectionTitle CONSTANT)
    Q_PROPERTY(QFont cardTitle READ cardTitle CONSTANT)
    Q_PROPERTY(QFont cardSubtitle READ cardSubtitle CONSTANT)
    Q_PROPERTY(QFont body READ body CONSTANT)
    Q_PROPERTY(QFont metadata READ metadata CONSTANT)
    Q_PROPERTY(QFont badge READ badge CONSTANT)
    Q_PROPERTY(QFont numeric READ numeric CONSTANT)

    Q_PROPERTY(QColor accent READ accent NOTIFY paletteChanged)
    Q_PROPERTY(QColor green READ green NOTIFY paletteChanged)
    Q_PROPERTY(QColor orange READ orange NOTIFY paletteChanged)
    Q_PROPERTY(QColor red READ red NOTIFY paletteChanged)
    Q_PROPERTY(QColor indigo READ indigo NOTIFY paletteChanged)
    Q_PROPERTY(QColor teal READ teal NOTIFY paletteChanged)
    Q_PROPERTY(QColor primary READ primary NOTIFY paletteChanged)
    Q_PROPERTY(QColor secondary READ secondary NOTIFY paletteChanged)
    Q_PROPERTY(QColor windowBackground READ windowBackground NOTIFY paletteChanged)
    Q_PROPERTY(QColor contentBackground READ contentBackground NOTIFY paletteChanged)
    Q_PROPERTY(QColor controlFill READ controlFill NOTIFY paletteChanged)
    Q_PROPERTY(QColor fieldFill READ fieldFill NOTIFY paletteChanged)
    Q_PROPERTY(QColor controlTrack READ controlTrack NOTIFY paletteChanged)
    Q_PROPERTY(QColor controlBorder READ controlBorder NOTIFY paletteChanged)
    Q_PROPERTY(QColor tertiary READ tertiary NOTIFY paletteChanged)
    Q_PROPERTY(QColor tint READ tint NOTIFY paletteChanged)
    Q_PROPERTY(QColor glassFill READ glassFill NOTIFY paletteChanged)
    Q_PROPERTY(QColor glassEdge READ glassEdge NOTIFY paletteChanged)
    Q_PROPERTY(QColor accentFill READ accentFill NOTIFY paletteChanged)
    // The washes of tokens::wash, as translucent colours to lay over the surface beneath.
    Q_PROPERTY(QColor groupedFill READ groupedFill NOTIFY paletteChanged)
    Q_PROPERTY(QColor cardFill READ cardFill NOTIFY paletteChanged)
    Q_PROPERTY(QColor buttonFill READ buttonFill NOTIFY paletteChanged)
    Q_PROPERTY(QColor toolbarButtonFill READ toolbarButtonFill NOTIFY paletteChanged)
    Q_PROPERTY(QColor highlightFill READ highlightFill NOTIFY paletteChanged)
    Q_PROPERTY(QColor selectionFill READ selectionFill NOTIFY paletteChanged)
    Q_PROPERTY(QColor warningFill READ warningFill NOTIFY paletteChanged)
    Q_PROPERTY(QColor destructiveFill READ destructiveFill NOTIFY paletteChanged)
    Q_PROPERTY(QColor onMedia READ onMedia CONSTANT)
    Q_PROPERTY(QColor onMediaDetail READ onMediaDetail CONSTANT)
    Q_PROPERTY(QColor shadow READ shadow CONSTANT)
    Q_PROPERTY(QColor mediaBackground READ mediaBackground CONSTANT)
    Q_PROPERTY(QColor windowClose READ windowClose CONSTANT)
    Q_PROPERTY(QColor windowMinimise READ windowMinimise CONSTANT)
    Q_PROPERTY(QColor windowFullScreen READ windowFullScreen CONSTANT)
    // The look the colours are those of.
    Q_PROPERTY(bool dark READ dark NOTIFY paletteChanged)

    // Motion: the three springs and the fade, each an easing curve with the duration it runs for.
    Q_PROPERTY(QEasingCurve snappy READ snappy CONSTANT)
    Q_PROPERTY(int snappyDuration READ snappyDuration CONSTANT)
    Q_PROPERTY(QEasingCurve smooth READ smooth CONSTANT)
    Q_PROPERTY(int smoothDuration READ smoothDuration CONSTANT)
    Q_PROPERTY(QEasingCurve bouncy READ bouncy CONSTANT)
    Q_PROPERTY(int bouncyDuration READ bouncyDuration CONSTANT)
    Q_PROPERTY(QEasingCurve fade READ fade CONSTANT)
    Q_PROPERTY(int fadeDuration READ fadeDuration CONSTANT)

public:
    enum Style { LargeTitle, Title, Title2, Title3, Headline, Subheadline, Body, Callout, Footnote, Caption, Caption2 };
    Q_ENUM(Style)

    // Follows the shared `Appearance`.
    explicit TokensQml(QObject* parent = nullptr);

    // A text style, in its own weight or the one given (a QFont weight, 0 keeps the style's own).
    Q_INVOKABLE QFont textFont(int style, int weight = 0, bool monospacedDigits = false) const;
    // Inter at a pixel size, as the components that name an exact size ask for.
    Q_INVOKABLE QFont systemFont(double pixelSize, int weight = QFont::Normal, bool monospacedDigits = false) const;
    Q_INVOKABLE QFont monospacedFont(double pixelSize, int weight = QFont::Normal) const;
    // The point size of a text style.
    Q_INVOKABLE double textStyleSize(int style) const;

    QFont heroTitle() const;
    QFont pageTitle() const;
    QFont sectionTitle() const;
    QFont cardTitle() const;
    QFont cardSubtitle() const;
    QFont body() const;
    QFont metadata() const;
    QFont badge() const;
    QFont numeric() const;

    QColor accent() const { return QColor::fromRgba(current().accent); }
    QColor green() const { return QColor::fromRgba(current().green); }
    QColor orange() const { return QColor::fromRgba(current().orange); }
    QColor red() const { return QColor::fromRgba(current().red); }
    QColor indigo() const { return QColor::fromRgba(current().indigo); }
    QColor teal() const { return QColor::fromRgba(current().teal); }
    QColor primary() const { return QColor::fromRgba(current().primary); }
    QColor secondary() const { return QColor::fromRgba(current().secondary); }
    QColor windowBackground() const { return QColor::fromRgba(current().windowBackground); }
    QColor contentBackground() const { return QColor::fromRgba(current().contentBackground); }
    QColor controlFill() const { return QColor::fromRgba(current().controlFill); }
    QColor fieldFill() const { return QColor::fromRgba(current().fieldFill); }
    QColor controlTrack() const { return QColor::fromRgba(current().controlTrack); }
    QColor controlBorder() const { return QColor::fromRgba(current().controlBorder); }
    QColor tertiary() const { return QColor::fromRgba(current().tertiary); }
    QColor tint() const { return QColor::fromRgba(current().tint); }
    QColor glassFill() const { return QColor::fromRgba(current().glassFill); }
    QColor glassEdge() const { return QColor::fromRgba(current().glassEdge); }
    QColor accentFill() const { return QColor::fromRgba(current().accentFill); }
    QColor groupedFill() const { return washOf(current().tint, tokens::wash::grouped); }
    QColor cardFill() const { return washOf(current().tint, tokens::wash::card); }
    QColor buttonFill() const { return washOf(current().tint, tokens::wash::button); }
    QColor toolbarButtonFill() const { return washOf(current().tint, tokens::wash::toolbarButton); }
    QColor highlightFill() const { return washOf(current().primary, tokens::wash::highlight); }
    QColor selectionFill() const { return washOf(current().tint, tokens::wash::selection); }
    QColor warningFill() const { return washOf(current().orange, tokens::wash::warning); }
    QColor destructiveFill() const { return washOf(current().red, tokens::wash::destructive); }
    QColor onMedia() const { return QColor::fromRgba(tokens::color::onMedia); }
    QColor onMediaDetail() const { return QColor::fromRgba(tokens::color::onMediaDetail); }
    QColor shadow() const { return QColor::fromRgba(tokens::color::shadow); }
    QColor mediaBackground() const { return QColor::fromRgba(tokens::color::mediaBackground); }
    QColor windowClose() const { return QColor::fromRgba(tokens::color::windowClose); }
    QColor windowMinimise() const { return QColor::fromRgba(tokens::color::windowMinimise); }
    QColor windowFullScreen() const { return QColor::fromRgba(tokens::color::windowFullScreen); }
    bool dark() const { return m_scheme == tokens::ColorScheme::dark; }

    QEasingCurve snappy() const;
    int snappyDuration() const;
    QEasingCurve smooth() const;
    int smoothDuration() const;
    QEasingCurve bouncy() const;
    int bouncyDuration() const;
    QEasingCurve fade() const;
    int fadeDuration() const;

Q_SIGNALS:
    void paletteChanged();

private:
    const tokens::Palette& current() const { return tokens::palette(m_scheme); }
    static QColor washOf(QRgb colour, double opacity) {
        QColor c = QColor::fromRgba(colour);
        c.setAlphaF(static_cast<float>(c.alphaF() * opacity));
        return c;
    }

    tokens::ColorScheme m_scheme = tokens::ColorScheme::dark;
    double m_spacingXxs = tokens::spacing::xxs, m_spacingXs = tokens::spacing::xs, m_spacingS = tokens::spacing::s,
           m_spacingM = tokens::spacing::m, m_spacingL = tokens::spacing::l, m_spacingXl = tokens::spacing::xl,
           m_gutter = tokens::spacing::gutter, m_cardGap = tokens::spacing::cardGap;
    double m_radiusS = tokens::radius::s, m_radiusM = tokens::radius::m, m_radiusL = tokens::radius::l,
           m_radiusXl = tokens::radius::xl, m_radiusArtwork = tokens::radius::artwork;
    double m_aspectPoster = tokens::aspectRatio::poster, m_aspectBackdrop = tokens::aspectRatio::backdrop,
           m_aspectStill = tokens::aspectRatio::still, m_aspectSquare = tokens::aspectRatio::square;
    double m_posterMinimum = tokens::posterSize::minimum, m_posterMaximum = tokens::posterSize::maximum,
           m_posterStandard = tokens::posterSize::standard, m_shelfPoster = tokens::posterSize::shelfPoster,
           m_shelfWide = tokens::posterSize::shelfWide;
    double m_shadowCardRadius = tokens::shadow::cardRadius, m_shadowCardOpacity = tokens::shadow::cardOpacity;
};

}  // namespace pellora::ui
