/*
 * Holds the sizes, colours, texts and small decisions of the shared components, in two layers. The
 * functions in `chrome` work on typed values and keep no state, while the `ComponentRulesQml`
 * methods translate what QML passes (integers for enumerations, variants for optional numbers,
 * maps for records) and forward to them. An enumeration number out of range falls back to a fixed
 * default on the way in, so the typed layer gets a declared value. A rule therefore changes in
 * `chrome`, and the QML layer changes only when the form of an argument or result does.
 */
#include "ui/components/ComponentRules.hpp"

#include <algorithm>
#include <cmath>
#include <set>
#include <utility>

#include <QClipboard>
#include <QFontMetricsF>
#include <QGuiApplication>

#include "ui/Formatters.hpp"
#include "ui/Localized.hpp"
#include "ui/QmlEnums.hpp"
#include "ui/QmlNumbers.hpp"
#include "ui/ShownText.hpp"
#include "ui/design/Glass.hpp"
#include "ui/design/ShadowImage.hpp"
#include "ui/design/Tokens.hpp"
#include "ui/icons/IconTable.hpp"
#include "ui/models/PosterListModel.hpp"

namespace pellora::ui::chrome {

namespace {
QColor withAlpha(QColor color, double alpha) {
    color.setAlphaF(static_cast<float>(color.alphaF() * alpha));
    return color;
}
}  // namespace

double iconButtonSide(IconButtonSize size) { return size == IconButtonSize::prominent ? 48 : 36; }

double iconButtonIconSize(IconButtonSize size) { return size == IconButtonSize::prominent ? 24 : 16; }

// Pressed wins over hovering, as a pointer that presses a button is normally over it too.
double iconButtonCircleOpacity(bool pressed, bool hovering) {
    if (pressed) return 0.26;
    return hovering ? 0.16 : 0;
}

double iconButtonOpacity(bool enabled) { return enabled ? 1.0 : 0.35; }

double iconButtonScale(bool pressed) { return pressed ? 0.92 : 1.0; }

// Keeps the first line of each label and the order of the rest: (A, 1), (B, 2), (A, 3) gives (A,
// 1), (B, 2).
std::vector<StatsLine> uniqueStatsLines(const std::vector<StatsLine>& lines) {
    std::vector<StatsLine> unique;
    std::set<QString> seen;
    for (const StatsLine& line : lines) {
        if (seen.insert(line.label).second) unique.push_back(line);
    }
    return unique;
}

// Splits a text so that each digit stands alone and the characters between digits stay together:
// "1:23 h" gives "1", ":", "2", "3", " h". Joined again, the runs give the same text. Only the
// ASCII digits count as digits; an empty text has no runs.
QStringList numericRuns(const QString& text) {
    QStringList runs;
    QString pending;
    for (const QChar character : text) {
        if (character >= u'0' && character <= u'9') {
            // Text gathered so far goes out before the digit, which keeps the runs in reading
            // order; the exchange empties `pending` for the next stretch.
            if (!pending.isEmpty()) runs.append(std::exchange(pending, QString()));
            runs.append(QString(character));
        } else {
            pending += character;
        }
    }
    if (!pending.isEmpty()) runs.append(pending);
    return runs;
}

// Measures all ten digits because a proportional font may give them different widths. The widest
// is rounded up, say from 7.2 to 8, so any digit fits a cell of this width and a changing number
// doesn't shift its neighbours.
double digitCellWidth(const QFont& font) {
    const QFontMetricsF metrics(font);
    double widest = 0;
    for (char16_t digit = u'0'; digit <= u'9'; ++digit) {
        widest = std::max(widest, metrics.horizontalAdvance(QString(QChar(digit))));
    }
    return std::ceil(widest);
}

// The part of the ring to draw. Without a fraction it is a fixed arc of 0.28; otherwise the
// fraction is held between 0.02 and 1, so 0 still shows a sliver and 1.4 draws a full ring.
double ringTrim(std::optional<double> fraction) {
    if (!fraction) return 0.28;
    // Caught before the clamp, whose comparisons are all false for NaN and would hand it straight
    // back.
    if (std::isnan(*fraction)) return 0.02;
    return std::clamp(*fraction, 0.02, 1.0);
}

QString ringAccessibleValue(std::optional<double> fraction) {
    return fraction ? formatters::percent(*fraction) : localized("In progress");
}

ButtonLook buttonLook(ButtonStyle style) {
    // The play look's tinted system glass exists only on the newest macOS; everywhere else it is
    // the accent gradient with its shadow.
    switch (style) {
        case ButtonStyle::play:
            return {.horizontalPadding = 26,
                    .minimumHeight = 44,
                    .side = 0,
                    .pressedScale = 0.97,
                    .whiteLabel = true,
                    .accentFill = true,
                    .shadow = true};
        case ButtonStyle::secondary:
            return {.horizontalPadding = 18,
                    .minimumHeight = 44,
                    .side = 0,
                    .pressedScale = 0.97,
                    .whiteLabel = false,
                    .accentFill = false,
                    .shadow = false};
        case ButtonStyle::accentIcon:
            return {.horizontalPadding = 0,
                    .minimumHeight = 44,
                    .side = 44,
                    .pressedScale = 0.94,
                    .whiteLabel = true,
                    .accentFill = true,
                    .shadow = true};
    }
    // Reached only by a value that matches no case. It takes the play look, which the switch
    // handles, so the call goes just one level deep.
    return buttonLook(ButtonStyle::play);
}

double buttonOpacity(bool enabled) { return enabled ? 1.0 : 0.5; }

// Names the keys a picker leaves alone while it is closed and shows no ring: arrows, Home, End and
// the page keys. Once it is open or the ring is shown, no key is ignored; other keys, such as
// Space, are not ignored in either state.
bool pickerIgnoresKey(int key, bool open, bool ringShown) {
    if (open || ringShown) return false;
    switch (key) {
        case Qt::Key_Up:
        case Qt::Key_Down:
        case Qt::Key_Left:
        case Qt::Key_Right:
        case Qt::Key_Home:
        case Qt::Key_End:
        case Qt::Key_PageUp:
        case Qt::Key_PageDown:
            return true;
        default:
            return false;
    }
}

QColor statusColor(StatusKind kind, tokens::ColorScheme scheme) {
    const tokens::Palette& palette = tokens::palette(scheme);
    switch (kind) {
        case StatusKind::neutral:
            return QColor::fromRgba(palette.secondary);
        case StatusKind::info:
            return QColor::fromRgba(palette.accent);
        case StatusKind::success:
            return QColor::fromRgba(palette.green);
        case StatusKind::warning:
            return QColor::fromRgba(palette.orange);
        case StatusKind::danger:
            return QColor::fromRgba(palette.red);
    }
    // A value outside the enumeration reads as neutral.
    return QColor::fromRgba(palette.secondary);
}

double statusFillOpacity(StatusKind kind) { return kind == StatusKind::neutral ? 0.14 : 0.16; }

// How far a pill's text moves from its kind's colour toward black (light) or white (dark).
constexpr double kPillInkDepth = 0.3;

// Mixes each channel 30% of the way toward black in the light scheme and toward white otherwise,
// keeping the tone's alpha. A channel of 0.5 becomes 0.5 × 0.7 = 0.35 in light and 0.35 + 0.3 =
// 0.65 in dark.
QColor statusInk(StatusKind kind, tokens::ColorScheme scheme) {
    const QColor tone = statusColor(kind, scheme);
    const double toward = scheme == tokens::ColorScheme::light ? 0 : 1;
    const auto mix = [&](double channel) {
        return static_cast<float>(channel * (1 - kPillInkDepth) + toward * kPillInkDepth);
    };
    return QColor::fromRgbF(mix(tone.redF()), mix(tone.greenF()), mix(tone.blueF()), tone.alphaF());
}

// The colours depend on the resolution alone: accent for `uhd`, secondary for the rest. The QML
// overload relies on this when it stands in one resolution for all the others.
BadgeLook badgeLook(const Quality& quality, tokens::ColorScheme scheme) {
    const bool uhd = quality.resolution == Quality::Resolution::uhd;
    const QColor accent = QColor::fromRgba(tokens::palette(scheme).accent);
    const QColor secondary = QColor::fromRgba(tokens::palette(scheme).secondary);
    return {.text = qualityBadgeText(quality),
            .spoken = spokenQualityLabel(quality),
            .textColor = uhd ? accent : secondary,
            .outline = uhd ? withAlpha(accent, 0.7) : withAlpha(secondary, 0.55)};
}

// A button needs both its title and its action, and the secondary one also needs the primary: a
// complete secondary pair without a primary action shows no button at all.
EmptyStateButtons emptyStateButtons(bool hasActionTitle, bool hasAction, bool hasSecondaryTitle,
                                    bool hasSecondaryAction) {
    const bool primary = hasActionTitle && hasAction;
    return {.primary = primary, .secondary = primary && hasSecondaryTitle && hasSecondaryAction};
}

QString bannerDetails(const QString& details) { return redactedForDisplay(details); }

// The aspect ratios are width over height, so dividing the width by one gives the height.
double posterSkeletonArtworkHeight(double width, ShelfStyle style) {
    return width / (style == ShelfStyle::poster ? tokens::aspectRatio::poster : tokens::aspectRatio::backdrop);
}

double shelfSkeletonCardWidth(ShelfStyle style) {
    return style == ShelfStyle::poster ? tokens::posterSize::shelfPoster : tokens::posterSize::shelfWide;
}

// A negative count gives no placeholders instead of reaching a view as it is.
int skeletonCount(int count) { return std::max(0, count); }

QString upNextAccessibilityLabel(const QString& title, const QString& subtitle) {
    return localized("Up next: %1, %2").arg(title, subtitle);
}

// Without a countdown the value is empty; zero is still a countdown and is spoken as such.
QString upNextAccessibilityValue(std::optional<int> secondsRemaining) {
    if (!secondsRemaining) return {};
    return localized("Starts in %1 seconds").arg(*secondsRemaining);
}

}  // namespace pellora::ui::chrome

namespace pellora::ui {

namespace {

// `fromQml` takes the last enumerator as its upper bound, so one added after `prominent` would
// read as `regular` until the bound here moves with it. The same holds for the other conversions
// below.
chrome::IconButtonSize iconSize(int size) {
    return fromQml(size, chrome::IconButtonSize::prominent, chrome::IconButtonSize::regular);
}

// Looks at the stored type and not at convertibility: an empty string is a text, while undefined,
// null and numbers are not, though a number would convert to one.
bool isText(const QVariant& value) { return value.metaType() == QMetaType::fromType<QString>(); }

ShelfStyle shelfStyle(int style) { return fromQml(style, ShelfStyle::wide, ShelfStyle::poster); }

chrome::StatusKind statusKind(int kind) {
    return fromQml(kind, chrome::StatusKind::danger, chrome::StatusKind::neutral);
}

tokens::ColorScheme schemeOf(bool dark) { return dark ? tokens::ColorScheme::dark : tokens::ColorScheme::light; }

}  // namespace

double ComponentRulesQml::iconButtonSide(int size) const { return chrome::iconButtonSide(iconSize(size)); }

double ComponentRulesQml::iconButtonIconSize(int size) const { return chrome::iconButtonIconSize(iconSize(size)); }

double ComponentRulesQml::iconButtonCircleOpacity(bool pressed, bool hovering) const {
    return chrome::iconButtonCircleOpacity(pressed, hovering);
}

double ComponentRulesQml::iconButtonOpacity(bool enabled) const { return chrome::iconButtonOpacity(enabled); }

double ComponentRulesQml::iconButtonScale(bool pressed) const { return chrome::iconButtonScale(pressed); }

// Gives the upper bound for the index of `numericRun`. Both split the text afresh, so the count
// and the runs agree only when asked about the same text.
int ComponentRulesQml::numericRunCount(const QString& text) const {
    return static_cast<int>(chrome::numericRuns(text).size());
}

QString ComponentRulesQml::numericRun(const QString& text, int index) const {
    const QStringList runs = chrome::numericRuns(text);
    // An index out of range gives an empty string, which covers a delegate that still asks for a
    // run after the text has become shorter.
    return index >= 0 && index < runs.size() ? runs.at(index) : QString();
}

double ComponentRulesQml::digitCellWidth(const QFont& font) const { return chrome::digitCellWidth(font); }

QUrl ComponentRulesQml::iconSource(const QString& symbol, const QColor& color) const {
    return icons::iconSource(symbol, color);
}

// Takes and returns maps with `label` and `value`. A missing entry reads as an empty string, so of
// several lines without a label only the first survives.
QVariantList ComponentRulesQml::statsLines(const QVariantList& lines) const {
    std::vector<chrome::StatsLine> in;
    for (const QVariant& line : lines) {
        const QVariantMap map = line.toMap();
        in.push_back({map.value(QStringLiteral("label")).toString(), map.value(QStringLiteral("value")).toString()});
    }
    QVariantList out;
    for (const auto& line : chrome::uniqueStatsLines(in)) {
        out.append(QVariantMap{{QStringLiteral("label"), line.label}, {QStringLiteral("value"), line.value}});
    }
    return out;
}

shadow::Placement ComponentRulesQml::shadow(double blur, double corner, double width, double height,
                                            const QColor& colour) const {
    return shadow::placement(blur, corner, QSizeF(width, height), colour);
}

chrome::GlassValue ComponentRulesQml::glass(bool reduceTransparency, const QColor& tint, bool dark, int behind) const {
    // An invalid or fully transparent tint means no tint, so QML can pass "transparent" for it. An
    // unknown `behind` number counts as media.
    const auto surface = glass::surface(reduceTransparency, dark,
                                        tint.isValid() && tint.alpha() > 0 ? std::optional(tint) : std::nullopt,
                                        fromQml(behind, glass::Behind::content, glass::Behind::media));
    return {.opaque = surface.rendering == glass::Rendering::opaque,
            .tintFill = surface.tintFill,
            .fill = surface.fill,
            .borderWidth = surface.borderWidth,
            .border = surface.border};
}

// Determinate means that the value converts to a number. NaN does too, so it counts as determinate
// and `ringTrim` draws it as the smallest arc.
bool ComponentRulesQml::ringDeterminate(const QVariant& fraction) const { return optionalNumber(fraction).has_value(); }

double ComponentRulesQml::ringTrim(const QVariant& fraction) const {
    return chrome::ringTrim(optionalNumber(fraction));
}

QString ComponentRulesQml::ringAccessibleValue(const QVariant& fraction) const {
    return chrome::ringAccessibleValue(optionalNumber(fraction));
}

chrome::ButtonLook ComponentRulesQml::buttonLook(int style) const {
    return chrome::buttonLook(fromQml(style, chrome::ButtonStyle::accentIcon, chrome::ButtonStyle::play));
}

double ComponentRulesQml::buttonOpacity(bool enabled) const { return chrome::buttonOpacity(enabled); }

bool ComponentRulesQml::pickerIgnoresKey(int key, bool open, bool ringShown) const {
    return chrome::pickerIgnoresKey(key, open, ringShown);
}

QColor ComponentRulesQml::statusColor(int kind, bool dark) const {
    return chrome::statusColor(statusKind(kind), schemeOf(dark));
}

double ComponentRulesQml::statusFillOpacity(int kind) const { return chrome::statusFillOpacity(statusKind(kind)); }

QColor ComponentRulesQml::statusInk(int kind, bool dark) const {
    return chrome::statusInk(statusKind(kind), schemeOf(dark));
}

// A line count that matches no known resolution gives undefined, so the caller has no quality to
// show.
QVariant ComponentRulesQml::quality(int lines, bool hdr, bool remux) const {
    const auto resolution = Quality::resolutionFromRaw(lines);
    if (!resolution) return {};
    return qualityValue(Quality{.resolution = *resolution, .hdr = hdr, .remux = remux});
}

// Accepts a map as made by `quality`. Anything that is not a map reads as an empty one and gets
// the colours and texts of a plain 1080 quality.
chrome::BadgeLook ComponentRulesQml::badgeLook(const QVariant& quality, bool dark) const {
    // The models' quality values carry their texts; the colours follow the 4K flag.
    const QVariantMap map = quality.toMap();
    const bool uhd = map.value(QStringLiteral("uhd")).toBool();
    // `hd1080` stands for every resolution below 4K here, as they share their colours. Its texts
    // serve only as defaults: a map that carries `text` and `spoken` keeps its own, so a lower
    // resolution is still named correctly.
    const auto look =
        chrome::badgeLook(Quality{.resolution = uhd ? Quality::Resolution::uhd : Quality::Resolution::hd1080,
                                  .hdr = map.value(QStringLiteral("hdr")).toBool(),
                                  .remux = map.value(QStringLiteral("remux")).toBool()},
                          schemeOf(dark));
    return {.text = map.value(QStringLiteral("text"), look.text).toString(),
            .spoken = map.value(QStringLiteral("spoken"), look.spoken).toString(),
            .textColor = look.textColor,
            .outline = look.outline};
}

chrome::EmptyStateButtons ComponentRulesQml::emptyStateButtons(const QVariant& actionTitle, bool hasAction,
                                                               const QVariant& secondaryActionTitle,
                                                               bool hasSecondaryAction) const {
    // Titles count by type, so an empty string still counts as a title, while an unset one hides
    // its button.
    return chrome::emptyStateButtons(isText(actionTitle), hasAction, isText(secondaryActionTitle), hasSecondaryAction);
}

QString ComponentRulesQml::bannerDetails(const QString& details) const { return chrome::bannerDetails(details); }

// The qualifier is needed: inside the class the plain name finds this method first and would call
// it again without end.
QString ComponentRulesQml::redactedForDisplay(const QString& text) const { return ui::redactedForDisplay(text); }

// Redacts the details itself, so the clipboard gets the same text the banner shows even when the
// caller passes the raw one.
void ComponentRulesQml::copyDetails(const QString& details) const {
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    clipboard->setText(chrome::bannerDetails(details));
}

double ComponentRulesQml::posterSkeletonArtworkHeight(double width, int style) const {
    return chrome::posterSkeletonArtworkHeight(width, shelfStyle(style));
}

double ComponentRulesQml::shelfSkeletonCardWidth(int style) const {
    return chrome::shelfSkeletonCardWidth(shelfStyle(style));
}

int ComponentRulesQml::skeletonCount(int count) const { return chrome::skeletonCount(count); }

QString ComponentRulesQml::upNextAccessibilityLabel(const QString& title, const QString& subtitle) const {
    return chrome::upNextAccessibilityLabel(title, subtitle);
}

QString ComponentRulesQml::upNextAccessibilityValue(int secondsRemaining) const {
    // The QML side passes a plain integer, so a negative number stands for no countdown: -1 gives
    // an empty text, 0 gives "Starts in 0 seconds".
    return chrome::upNextAccessibilityValue(secondsRemaining >= 0 ? std::optional(secondsRemaining) : std::nullopt);
}

// A working phase carries only a status and a failed one only a message; the other text stays
// empty, so nothing from an earlier phase lingers.
PrerollPhase ComponentRulesQml::prerollWorking(const QString& status) const {
    return {.kind = qmlenums::PrerollKind::Working, .status = status, .message = {}};
}

PrerollPhase ComponentRulesQml::prerollFailed(const QString& message) const {
    return {.kind = qmlenums::PrerollKind::Failed, .status = {}, .message = message};
}

}  // namespace pellora::ui
