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

namespace pellora::ui {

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
    // Returns {handled, select (index or -1), request ("open", "play", "preview", "cancel" or "")}.
    Q_INVOKABLE QVariantMap gridKey(int qtKey, int qtModifiers, int current, int count, int columns,
                                    bool hasCancel) const;
    Q_INVOKABLE int shelfPageStep(double visibleWidth, bool wide) const;
    Q_INVOKABLE int shelfScrollTarget(int current, int delta, int count) const;
    Q_INVOKABLE double heroParallax(double top, bool reduceMotion) const;
    Q_INVOKABLE bool scrolls(double contentHeight, double topMargin, double bottomMargin, double viewHeight) const;
    Q_INVOKABLE QString percent(double fraction) const;
    Q_INVOKABLE QString joinMetadata(const QStringList& facts) const;
};

}  // namespace pellora::ui
