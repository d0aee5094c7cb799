#pragma once
// The rules of the design system's components, which their QML files only draw: the player's icon
// buttons and statistics lines, the progress ring's arc and spoken value, the three button looks,
// status pill colours, quality badges, which buttons an empty state or error banner shows, the
// banner's redacted details, skeleton geometry and the player cards' spoken texts. Pure functions;
// any thread. `ComponentRulesQml` hands them to QML as the singleton `Chrome`.

#include <optional>
#include <vector>

#include <qqmlintegration.h>
#include <QColor>
#include <QFont>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariant>

#include "ui/design/Glass.hpp"
#include "ui/design/ShadowImage.hpp"
#include "ui/design/Tokens.hpp"
#include "ui/models/DisplayModels.hpp"

namespace pellora::ui::chrome {

// Player icon buttons (top bar and transport).
enum class IconButtonSize { regular, prominent };
double iconButtonSide(IconButtonSize size);      // the least width and height
double iconButtonIconSize(IconButtonSize size);  // the symbol's point size
// The hover circle's white: 0.26 while pressed (hovering or not), 0.16 while hovered, else 0.
double iconButtonCircleOpacity(bool pressed, bool hovering);
double iconButtonOpacity(bool enabled);
double iconButtonScale(bool pressed);

// Statistics lines are identified by their label: a repeated label is shown once, the first time.
struct StatsLine {
    QString label;
    QString value;
    friend bool operator==(const StatsLine&, const StatsLine&) = default;
};
std::vector<StatsLine> uniqueStatsLines(const std::vector<StatsLine>& lines);

// A numeric text's runs: each ASCII digit alone, everything between digits in one piece.
QStringList numericRuns(const QString& text);
// The width of a numeric text's digit cell: the widest digit of `font`, rounded up.
double digitCellWidth(const QFont& font);

// Progress ring: the drawn part of the circle (a known fraction is kept within 2 % … 100 %; a
// spinning ring draws 28 %) and its spoken value ("In progress", or the unclamped percentage).
double ringTrim(std::optional<double> fraction);
QString ringAccessibleValue(std::optional<double> fraction);

// The three button looks.
enum class ButtonStyle { play, secondary, accentIcon };
struct ButtonLook {
    Q_GADGET
    QML_VALUE_TYPE(buttonLook)
    Q_PROPERTY(double horizontalPadding MEMBER horizontalPadding)
    Q_PROPERTY(double minimumHeight MEMBER minimumHeight)
    Q_PROPERTY(double side MEMBER side)
    Q_PROPERTY(double pressedScale MEMBER pressedScale)
    Q_PROPERTY(bool whiteLabel MEMBER whiteLabel)
    Q_PROPERTY(bool accentFill MEMBER accentFill)
    Q_PROPERTY(bool shadow MEMBER shadow)
public:
    double horizontalPadding = 0;  // 0: a fixed square
    double minimumHeight = 0;
    double side = 0;  // the fixed square's side; 0 for capsules
    double pressedScale = 1;
    bool whiteLabel = false;  // otherwise the surrounding foreground
    bool accentFill = false;  // the accent gradient; otherwise the glass surface
    bool shadow = false;
    friend bool operator==(const ButtonLook&, const ButtonLook&) = default;
};
ButtonLook buttonLook(ButtonStyle style);
double buttonOpacity(bool enabled);

// Pickers (pop-up lists): whether a key press is kept from the picker. The keys that move its
// choice (arrows, Home, End, Page Up and Down) change it only while its list is open or it shows its
// focus ring, never while it holds the keyboard unseen (after a click opened and closed its list).
bool pickerIgnoresKey(int key, bool open, bool ringShown);

// Status pills.
enum class StatusKind { neutral, info, success, warning, danger };
QColor statusColor(StatusKind kind, tokens::ColorScheme scheme = tokens::ColorScheme::dark);
double statusFillOpacity(StatusKind kind);
// The pill's text and symbol: its kind's colour moved toward the look's ink (darker in the light
// look, lighter in the dark one), so it reads at AA on the pill's own tinted fill.
QColor statusInk(StatusKind kind, tokens::ColorScheme scheme = tokens::ColorScheme::dark);

// Quality badges: the visible text ("4K HDR REMUX") and the spoken one ("4K HDR remux").
struct BadgeLook {
    Q_GADGET
    QML_VALUE_TYPE(badgeLook)
    Q_PROPERTY(QString text MEMBER text FINAL)
    Q_PROPERTY(QString spoken MEMBER spoken FINAL)
    Q_PROPERTY(QColor textColor MEMBER textColor FINAL)
    Q_PROPERTY(QColor outline MEMBER outline FINAL)
public:
    QString text;
    QString spoken;
    QColor textColor;
    QColor outline;
    friend bool operator==(const BadgeLook&, const BadgeLook&) = default;
};
BadgeLook badgeLook(const Quality& quality, tokens::ColorScheme scheme = tokens::ColorScheme::dark);

// Which buttons show: a button needs both its title and its action; the secondary one also needs
// the primary one beside it.
struct EmptyStateButtons {
    Q_GADGET
    QML_VALUE_TYPE(emptyStateButtons)
    Q_PROPERTY(bool primary MEMBER primary FINAL)
    Q_PROPERTY(bool secondary MEMBER secondary FINAL)
public:
    bool primary = false;
    bool secondary = false;
    friend bool operator==(const EmptyStateButtons&, const EmptyStateButtons&) = default;
};
EmptyStateButtons emptyStateButtons(bool hasActionTitle, bool hasAction, bool hasSecondaryTitle,
                                    bool hasSecondaryAction);

// A glass surface as QML draws it (glass::Surface, its rendering as whether it is opaque).
struct GlassValue {
    Q_GADGET
    QML_VALUE_TYPE(glassValue)
    Q_PROPERTY(bool opaque MEMBER opaque FINAL)
    Q_PROPERTY(QColor tintFill MEMBER tintFill FINAL)
    Q_PROPERTY(QColor fill MEMBER fill FINAL)
    Q_PROPERTY(double borderWidth MEMBER borderWidth FINAL)
    Q_PROPERTY(QColor border MEMBER border FINAL)
public:
    bool opaque = false;
    QColor tintFill;
    QColor fill;
    double borderWidth = 0;
    QColor border;
    friend bool operator==(const GlassValue&, const GlassValue&) = default;
};

// Error banner details, as they are shown and copied: with credentials and keys redacted.
QString bannerDetails(const QString& details);

// Skeletons.
double posterSkeletonArtworkHeight(double width, ShelfStyle style);
double shelfSkeletonCardWidth(ShelfStyle style);
int skeletonCount(int count);

// The player's cards.
QString upNextAccessibilityLabel(const QString& title, const QString& subtitle);
QString upNextAccessibilityValue(std::optional<int> secondsRemaining);

}  // namespace pellora::ui::chrome

// The components' enumerations, for QML (see ui/QmlEnums.hpp).
namespace pellora::ui::qmlenums {

namespace ButtonStyle {
Q_NAMESPACE
QML_ELEMENT
enum Value {
    Play = static_cast<int>(chrome::ButtonStyle::play),
    Secondary = static_cast<int>(chrome::ButtonStyle::secondary),
    AccentIcon = static_cast<int>(chrome::ButtonStyle::accentIcon),
};
Q_ENUM_NS(Value)
}  // namespace ButtonStyle

namespace StatusKind {
Q_NAMESPACE
QML_ELEMENT
enum Value {
    Neutral = static_cast<int>(chrome::StatusKind::neutral),
    Info = static_cast<int>(chrome::StatusKind::info),
    Success = static_cast<int>(chrome::StatusKind::success),
    Warning = static_cast<int>(chrome::StatusKind::warning),
    Danger = static_cast<int>(chrome::StatusKind::danger),
};
Q_ENUM_NS(Value)
}  // namespace StatusKind

namespace IconButtonSize {
Q_NAMESPACE
QML_ELEMENT
enum Value {
    Regular = static_cast<int>(chrome::IconButtonSize::regular),
    Prominent = static_cast<int>(chrome::IconButtonSize::prominent),
};
Q_ENUM_NS(Value)
}  // namespace IconButtonSize

// The desktop push button's three heights, which only its QML reads.
namespace ControlSize {
Q_NAMESPACE
QML_ELEMENT
enum Value { Small, Regular, Large };
Q_ENUM_NS(Value)
}  // namespace ControlSize

// What lies behind a glass surface (glass::Behind).
namespace GlassBehind {
Q_NAMESPACE
QML_ELEMENT
enum Value {
    Media = static_cast<int>(glass::Behind::media),
    Content = static_cast<int>(glass::Behind::content),
};
Q_ENUM_NS(Value)
}  // namespace GlassBehind

// The player pre-roll's two phases.
namespace PrerollKind {
Q_NAMESPACE
QML_ELEMENT
enum Value { Working, Failed };
Q_ENUM_NS(Value)
}  // namespace PrerollKind

}  // namespace pellora::ui::qmlenums

namespace pellora::ui {

// What an empty state shows (EmptyStateView): the title, the message, the symbol, the tips and
// the button's title.
struct EmptyStateValue {
    Q_GADGET
    QML_VALUE_TYPE(emptyStateValue)
    Q_PROPERTY(QString title MEMBER title)
    Q_PROPERTY(QString message MEMBER message)
    Q_PROPERTY(QString symbol MEMBER symbol)
    Q_PROPERTY(QStringList tips MEMBER tips)
    Q_PROPERTY(QString actionTitle MEMBER actionTitle)
public:
    QString title;
    QString message;
    QString symbol;
    QStringList tips;
    QString actionTitle;
    friend bool operator==(const EmptyStateValue&, const EmptyStateValue&) = default;
};

// What the player's pre-roll card shows: the live status while working, the message once failed.
struct PrerollPhase {
    Q_GADGET
    QML_VALUE_TYPE(prerollPhase)
    // A PrerollKind.
    Q_PROPERTY(int kind MEMBER kind)
    Q_PROPERTY(QString status MEMBER status)
    Q_PROPERTY(QString message MEMBER message)
public:
    int kind = qmlenums::PrerollKind::Working;
    QString status;
    QString message;
    friend bool operator==(const PrerollPhase&, const PrerollPhase&) = default;
};

}  // namespace pellora::ui

namespace pellora::ui {

class ComponentRulesQml : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(Chrome)
    QML_SINGLETON
public:
    using QObject::QObject;

    // The image of `symbol` tinted `color` (icons::iconSource); empty for no symbol.
    Q_INVOKABLE QUrl iconSource(const QString& symbol, const QColor& color) const;
    // `size`: an IconButtonSize.
    Q_INVOKABLE double iconButtonSide(int size) const;
    Q_INVOKABLE double iconButtonIconSize(int size) const;
    Q_INVOKABLE double iconButtonCircleOpacity(bool pressed, bool hovering) const;
    Q_INVOKABLE double iconButtonOpacity(bool enabled) const;
    Q_INVOKABLE double iconButtonScale(bool pressed) const;
    // The runs of a numeric text (chrome::numericRuns), counted and by index ("" past the end).
    Q_INVOKABLE int numericRunCount(const QString& text) const;
    Q_INVOKABLE QString numericRun(const QString& text, int index) const;
    Q_INVOKABLE double digitCellWidth(const QFont& font) const;
    // [{label, value}] in, the same without repeated labels out.
    Q_INVOKABLE QVariantList statsLines(const QVariantList& lines) const;

    // A soft shadow's picture for a shape of `width` x `height`.
    Q_INVOKABLE pellora::ui::shadow::Placement shadow(double blur, double corner, double width, double height,
                                                      const QColor& colour) const;

    // Glass; `tint` a colour, transparent for none. `dark`: the look (Tokens.dark), so a binding
    // follows a change of it; `behind`: a GlassBehind.
    Q_INVOKABLE pellora::ui::chrome::GlassValue glass(bool reduceTransparency, const QColor& tint, bool dark = true,
                                                      int behind = 0) const;

    // `fraction` a number or undefined.
    Q_INVOKABLE bool ringDeterminate(const QVariant& fraction) const;
    Q_INVOKABLE double ringTrim(const QVariant& fraction) const;
    Q_INVOKABLE QString ringAccessibleValue(const QVariant& fraction) const;

    // `style`: a ButtonStyle.
    Q_INVOKABLE pellora::ui::chrome::ButtonLook buttonLook(int style) const;
    Q_INVOKABLE double buttonOpacity(bool enabled) const;
    // `key`: a Qt.Key value.
    Q_INVOKABLE bool pickerIgnoresKey(int key, bool open, bool ringShown) const;

    // `kind`: a StatusKind (anything else reads neutral).
    Q_INVOKABLE QColor statusColor(int kind, bool dark = true) const;
    Q_INVOKABLE double statusFillOpacity(int kind) const;
    Q_INVOKABLE QColor statusInk(int kind, bool dark = true) const;

    // A quality as the models give it ({text, spoken, uhd, hdr, remux}) from its parts; undefined
    // for a line count that is no resolution.
    Q_INVOKABLE QVariant quality(int lines, bool hdr, bool remux) const;
    // The look of a quality value.
    Q_INVOKABLE pellora::ui::chrome::BadgeLook badgeLook(const QVariant& quality, bool dark = true) const;

    // A title counts when it is a string, an action when it is a function.
    Q_INVOKABLE pellora::ui::chrome::EmptyStateButtons emptyStateButtons(const QVariant& actionTitle, bool hasAction,
                                                                         const QVariant& secondaryActionTitle,
                                                                         bool hasSecondaryAction) const;
    Q_INVOKABLE QString bannerDetails(const QString& details) const;
    // Any failure text as it may be shown (ui::redactedForDisplay).
    Q_INVOKABLE QString redactedForDisplay(const QString& text) const;
    // Replaces the clipboard's content by the redacted details, as plain text.
    Q_INVOKABLE void copyDetails(const QString& details) const;

    // `style`: a ShelfStyle.
    Q_INVOKABLE double posterSkeletonArtworkHeight(double width, int style) const;
    Q_INVOKABLE double shelfSkeletonCardWidth(int style) const;
    Q_INVOKABLE int skeletonCount(int count) const;

    Q_INVOKABLE QString upNextAccessibilityLabel(const QString& title, const QString& subtitle) const;
    // A negative `secondsRemaining` is no countdown.
    Q_INVOKABLE QString upNextAccessibilityValue(int secondsRemaining) const;
    Q_INVOKABLE pellora::ui::PrerollPhase prerollWorking(const QString& status) const;
    Q_INVOKABLE pellora::ui::PrerollPhase prerollFailed(const QString& message) const;
};

}  // namespace pellora::ui
