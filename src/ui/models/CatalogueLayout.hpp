#pragma once
// The rules of the shared catalogue views, as plain functions the QML views call: card geometry and
// badges, the poster grid's columns and keys, the shelf's page steps, the episode row's texts and
// the hero header's parallax. Pure; any thread. `CatalogueLayoutQml` exposes them to QML.

#include <cstdint>
#include <optional>

#include <qqmlintegration.h>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>

#include "ui/models/DisplayModels.hpp"
#include "ui/models/TitleModels.hpp"

namespace pellora::ui::layout {

enum class CardSelection { none, focused, inactive };

// Artwork height of a card: width over the aspect ratio, halves rounded away from zero.
double cardArtworkHeight(double width, ShelfStyle style);

enum class CornerBadge { none, checkmark, downloadRing, queued, importing };
CornerBadge cornerBadge(const PosterItem& item);
// The filled part of the watch bar, as a fraction of the track (0.04 to 1); absent: no bar.
std::optional<double> watchBarFill(const WatchState& watch);

struct GridMetrics {
    int columns;
    double cellWidth;
};
// A poster width that is not finite or not positive counts as one point, so the arithmetic never
// divides by zero.
GridMetrics gridMetrics(double containerWidth, double posterWidth);

enum class GridKey { left, right, up, down, home, end, pageDown, pageUp, enter, escape, space, other };
enum class GridRequest { none, open, play, preview, cancel };
struct GridKeyResult {
    bool handled = false;
    std::optional<int> select;  // the index to select
    GridRequest request = GridRequest::none;
};
// `current` absent: no selection. `onlyCommand`: exactly the platform command modifier (Ctrl) held;
// `otherModifiers`: any other combination.
GridKeyResult gridKey(GridKey key, bool onlyCommand, bool otherModifiers, std::optional<int> current, int count,
                      int columns, bool hasCancel);

// Whether a vertical list scrolls at all: its content and margins are taller than the view (half a
// point of rounding aside). A list that fits shows no scroll bar.
bool scrolls(double contentHeight, double topMargin, double bottomMargin, double viewHeight);

int shelfPageStep(double visibleWidth, ShelfStyle style);
int shelfScrollTarget(std::optional<int> current, int delta, int count);

// How far the backdrop moves down when the header's top edge is at `top` in its scroll view.
double heroParallax(double top, bool reduceMotion);
// The hero's facts on one line, joined by two spaces, a middle dot and two spaces; empty facts
// are left out, so no line starts or ends with the separator.
QString heroMetadataLine(const QStringList& facts);

QString episodeTitleLine(const EpisodeModel& episode);
QString episodeMetadataLine(const EpisodeModel& episode);
QString episodeAccessibilityLabel(const EpisodeModel& episode);
QString episodeAccessibilityValue(const EpisodeModel& episode);
QString runtimeText(std::int64_t minutes);
QString shortDateText(const QDateTime& date);

}  // namespace pellora::ui::layout

// The catalogue views' enumerations, for QML (see ui/QmlEnums.hpp).
namespace pellora::ui::qmlenums {

namespace ShelfStyle {
Q_NAMESPACE
QML_ELEMENT
enum Value {
    Poster = static_cast<int>(ui::ShelfStyle::poster),
    Wide = static_cast<int>(ui::ShelfStyle::wide),
};
Q_ENUM_NS(Value)
}  // namespace ShelfStyle

namespace CardSelection {
Q_NAMESPACE
QML_ELEMENT
enum Value {
    None = static_cast<int>(layout::CardSelection::none),
    Focused = static_cast<int>(layout::CardSelection::focused),
    Inactive = static_cast<int>(layout::CardSelection::inactive),
};
Q_ENUM_NS(Value)
}  // namespace CardSelection

namespace GridRequest {
Q_NAMESPACE
QML_ELEMENT
enum Value {
    None = static_cast<int>(layout::GridRequest::none),
    Open = static_cast<int>(layout::GridRequest::open),
    Play = static_cast<int>(layout::GridRequest::play),
    Preview = static_cast<int>(layout::GridRequest::preview),
    Cancel = static_cast<int>(layout::GridRequest::cancel),
};
Q_ENUM_NS(Value)
}  // namespace GridRequest

}  // namespace pellora::ui::qmlenums

namespace pellora::ui {

// What the poster grid does with a key: whether it took it, the index to select (-1: keep the
// selection) and the request it raises (a GridRequest).
struct GridKeyValue {
    Q_GADGET
    QML_VALUE_TYPE(gridKeyValue)
    Q_PROPERTY(bool handled MEMBER handled)
    Q_PROPERTY(int select MEMBER select)
    Q_PROPERTY(int request MEMBER request)
public:
    bool handled = false;
    int select = -1;
    int request = qmlenums::GridRequest::None;
    friend bool operator==(const GridKeyValue&, const GridKeyValue&) = default;
};

// The layout rules for QML, as a singleton.
class CatalogueLayoutQml : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(CatalogueLayout)
    QML_SINGLETON
public:
    using QObject::QObject;
    Q_INVOKABLE double cardArtworkHeight(double width, bool wide) const;
    Q_INVOKABLE int gridColumns(double containerWidth, double posterWidth) const;
    Q_INVOKABLE double gridCellWidth(double containerWidth, double posterWidth) const;
    Q_INVOKABLE pellora::ui::GridKeyValue gridKey(int qtKey, int qtModifiers, int current, int count, int columns,
                                                  bool hasCancel) const;
    Q_INVOKABLE int shelfPageStep(double visibleWidth, bool wide) const;
    Q_INVOKABLE int shelfScrollTarget(int current, int delta, int count) const;
    Q_INVOKABLE double heroParallax(double top, bool reduceMotion) const;
    Q_INVOKABLE bool scrolls(double contentHeight, double topMargin, double bottomMargin, double viewHeight) const;
    Q_INVOKABLE QString percent(double fraction) const;
    Q_INVOKABLE QString joinMetadata(const QStringList& facts) const;
};

}  // namespace pellora::ui
