/*
 * Computes the sizes, key responses, scroll steps and texts of the catalogue views. The rules are
 * free functions in the layout namespace that keep no state; the QML class at the end only
 * converts arguments and results and forwards to them. There an index of -1 stands for an absent
 * one, in both directions. The episode texts build on the runtime and date helpers here and on the
 * spoken phrases shared with posters.
 */
#include "ui/models/CatalogueLayout.hpp"

#include <algorithm>
#include <cmath>

#include <QLocale>
#include <QStringList>

#include "ui/Formatters.hpp"
#include "ui/Localized.hpp"

namespace pellora::ui::layout {

double cardArtworkHeight(double width, ShelfStyle style) {
    // A poster card 150 wide is 225 high; a wide card 290 wide gives 163.125, rounded to 163.
    const double ratio = style == ShelfStyle::poster ? 2.0 / 3.0 : 16.0 / 9.0;
    return std::round(width / ratio);
}

CornerBadge cornerBadge(const PosterItem& item) {
    // Library membership wins over a running download, so such a title shows the checkmark and no
    // ring. Availabilities not listed in the switch fall through to the watch state, where a
    // watched title gets the same checkmark.
    if (item.isInLibrary) return CornerBadge::checkmark;
    switch (item.availability) {
        case Availability::downloading:
            return CornerBadge::downloadRing;
        case Availability::queued:
            return CornerBadge::queued;
        case Availability::importing:
            return CornerBadge::importing;
        default:
            break;
    }
    return item.watch.kind() == WatchState::Kind::watched ? CornerBadge::checkmark : CornerBadge::none;
}

std::optional<double> watchBarFill(const WatchState& watch) {
    const auto fraction = watch.fraction();
    if (!fraction) return std::nullopt;
    // std::clamp would hand a NaN back unchanged, so it gets the smallest bar here. A fraction of
    // 0 also ends at 0.04, which keeps a started title's bar visible.
    if (std::isnan(*fraction)) return 0.04;
    return std::clamp(*fraction, 0.04, 1.0);
}

GridMetrics gridMetrics(double containerWidth, double posterWidth) {
    if (!std::isfinite(posterWidth) || posterWidth <= 0) posterWidth = 1;
    if (!std::isfinite(containerWidth)) containerWidth = 0;
    const double available = std::max(0.0, containerWidth - 56);
    // Columns have one gap of 18 fewer than their number, hence the 18 added to both sides of the
    // division. For a container of 1000 and posters of 150, 944 is available and 962 / 168 gives 5
    // columns. The upper limit is applied before the cast, because converting a double too large
    // for int is undefined.
    const int columns = std::max(1, static_cast<int>(std::min((available + 18) / (posterWidth + 18), 10000.0)));
    // In the same example (944 - 72) / 5 is floored to 174, so rounding never makes the row wider
    // than the space. The minimum of 60 can: a container of 100 gets one column of 60 although
    // only 44 is available.
    const double cell = std::max(60.0, std::floor((available - 18.0 * (columns - 1)) / columns));
    return {columns, cell};
}

// Decides what a key does without changing anything itself; the caller applies the selection or
// request. A result that is not handled means the key was not used here, which is the answer for
// each key while the grid is empty. Without a selection the arrow keys select the first item.
GridKeyResult gridKey(GridKey key, bool onlyCommand, bool otherModifiers, std::optional<int> current, int count,
                      int columns, bool hasCancel) {
    GridKeyResult result;
    if (count <= 0) return result;
    columns = std::max(1, columns);
    // This must come before the modifier check below, which turns away every other combination.
    // Without a selection the command key with down ends there too.
    if (onlyCommand && key == GridKey::down && current) {
        result.handled = true;
        result.request = GridRequest::open;
        return result;
    }
    if (onlyCommand || otherModifiers) return result;
    // Clamping here lets the callers below pass targets outside the list.
    const auto select = [&](long k) {
        result.handled = true;
        result.select = static_cast<int>(std::clamp<long>(k, 0, count - 1));
    };
    const long i = current.value_or(0);
    switch (key) {
        case GridKey::left:
            current ? select(i - 1) : select(0);
            break;
        case GridKey::right:
            current ? select(i + 1) : select(0);
            break;
        case GridKey::up:
            if (!current) {
                select(0);
            } else if (i - columns >= 0) {
                select(i - columns);
            } else {
                // In the top row the key is taken but nothing is selected, so the selection stays
                // where it is.
                result.handled = true;
            }
            break;
        case GridKey::down:
            if (!current) {
                select(0);
            } else if (i + columns < count) {
                select(i + columns);
            } else if (i / columns < (count - 1) / columns) {
                // The row below exists but is too short to have this column, so the last item is
                // taken. With 10 items in 4 columns, down from 6 aims at 10 and selects 9; from 8,
                // already in the last row, nothing moves.
                select(count - 1);
            } else {
                result.handled = true;
            }
            break;
        case GridKey::home:
            select(0);
            break;
        case GridKey::end:
            select(count - 1);
            break;
        case GridKey::pageDown:
            // A page is three rows. Near the end the clamp lands on the last item, which may be in
            // another column: with 10 items in 4 columns, page down from 4 aims at 16 and selects
            // 9.
            select(current ? i + 3L * columns : 3L * columns);
            break;
        case GridKey::pageUp:
            select(current ? i - 3L * columns : -3L * columns);
            break;
        case GridKey::enter:
            // Enter and space need a selected item to act on; without one they stay unhandled.
            if (current) {
                result.handled = true;
                result.request = GridRequest::play;
            }
            break;
        case GridKey::space:
            if (current) {
                result.handled = true;
                result.request = GridRequest::preview;
            }
            break;
        case GridKey::escape:
            if (hasCancel) {
                result.handled = true;
                result.request = GridRequest::cancel;
            }
            break;
        case GridKey::other:
            break;
    }
    return result;
}

// Steps by one card fewer than fit, so a card stays in view across the step, but by at least one.
// A width of 1000 fits 1018 / 168, so 6 posters, and steps by 5; with wide cards 3 fit and it
// steps by 2.
int shelfPageStep(double visibleWidth, ShelfStyle style) {
    const double stride = style == ShelfStyle::poster ? 168 : 308;
    // A NaN would pass through the clamp below, and casting it to int is undefined.
    if (!std::isfinite(visibleWidth)) visibleWidth = 0;
    const int visible = static_cast<int>(std::clamp((visibleWidth + 18) / stride, -1e6, 1e6));
    return std::max(1, visible - 1);
}

int shelfScrollTarget(std::optional<int> current, int delta, int count) {
    const long target = static_cast<long>(current.value_or(0)) + delta;
    // The lower bound is applied last, so an empty shelf gives 0 and not -1. Callers can't take
    // the result as proof that an item exists.
    return static_cast<int>(std::max(0L, std::min(target, static_cast<long>(count) - 1)));
}

bool scrolls(double contentHeight, double topMargin, double bottomMargin, double viewHeight) {
    return contentHeight + topMargin + bottomMargin > viewHeight + 0.5;
}

double heroParallax(double top, bool reduceMotion) {
    // Written as a negated comparison so that a NaN also gives 0. A top of -100 moves the backdrop
    // by 40.
    if (reduceMotion || !(top < 0)) return 0;
    return -0.4 * top;
}

QString heroMetadataLine(const QStringList& facts) {
    QStringList shown;
    for (const QString& fact : facts)
        if (!fact.isEmpty()) shown << fact;
    return shown.join(QStringLiteral("  \u00B7  "));
}

// The minutes are left out when they are zero beside hours, but a text is never empty: 125 gives
// 2h 5m, 120 gives 2h and 0 gives 0m, before translation.
QString runtimeText(std::int64_t minutes) {
    const std::int64_t h = minutes / 60;
    const std::int64_t m = minutes % 60;
    QStringList parts;
    if (h > 0) parts << localized("%1h").arg(h);
    if (m > 0 || h == 0) parts << localized("%1m").arg(m);
    return parts.join(u' ');
}

QString shortDateText(const QDateTime& date) { return QLocale().toString(date.date(), QStringLiteral("MMM d")); }

QString episodeTitleLine(const EpisodeModel& e) { return QString::number(e.number) + QStringLiteral(". ") + e.title; }

QString episodeMetadataLine(const EpisodeModel& e) {
    QStringList parts;
    // A runtime below one minute counts as unknown and is left out, so runtimeText's 0m does not
    // appear here.
    if (e.runtimeMinutes >= 1) parts << runtimeText(e.runtimeMinutes);
    if (e.airDate) {
        parts << (e.availability == Availability::unaired ? localized("Airs %1").arg(shortDateText(*e.airDate))
                                                          : shortDateText(*e.airDate));
    }
    return parts.join(QStringLiteral("  \u00B7  "));
}

QString episodeAccessibilityLabel(const EpisodeModel& e) {
    // The title is filled in last, so a sequence such as %1 inside it is not taken for a place
    // marker.
    return localized("Episode %1, %2").arg(e.number).arg(e.title);
}

QString episodeAccessibilityValue(const EpisodeModel& e) {
    QStringList parts;
    if (e.runtimeMinutes >= 1) parts << runtimeText(e.runtimeMinutes);
    switch (e.watch.kind()) {
        case WatchState::Kind::inProgress:
            // Reading the fraction unchecked is sound only in this case: WatchState has one just
            // while in progress.
            parts << localized("%1 watched").arg(formatters::percent(*e.watch.fraction()));
            break;
        case WatchState::Kind::watched:
            parts << localized("Watched");
            break;
        case WatchState::Kind::unwatched:
            // Spoken here, whereas composeSpokenState says nothing for an unwatched title.
            parts << localized("Unwatched");
            break;
    }
    // The availability phrase is the one a poster speaks.
    const QString availability = composeSpokenState({}, e.availability, e.downloadFraction, WatchState::unwatched());
    // The empty subtitle and unwatched state passed above add no phrases, so only availability
    // can; a local episode yields an empty text.
    if (!availability.isEmpty()) parts << availability;
    if (e.quality) parts << spokenQualityLabel(*e.quality);
    return parts.join(QStringLiteral(", "));
}

}  // namespace pellora::ui::layout

namespace pellora::ui {

namespace {
layout::GridKey gridKeyOf(int key) {
    switch (key) {
        case Qt::Key_Left:
            return layout::GridKey::left;
        case Qt::Key_Right:
            return layout::GridKey::right;
        case Qt::Key_Up:
            return layout::GridKey::up;
        case Qt::Key_Down:
            return layout::GridKey::down;
        case Qt::Key_Home:
            return layout::GridKey::home;
        case Qt::Key_End:
            return layout::GridKey::end;
        case Qt::Key_PageDown:
            return layout::GridKey::pageDown;
        case Qt::Key_PageUp:
            return layout::GridKey::pageUp;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            return layout::GridKey::enter;
        case Qt::Key_Escape:
            return layout::GridKey::escape;
        case Qt::Key_Space:
            return layout::GridKey::space;
        default:
            return layout::GridKey::other;
    }
}
}  // namespace

double CatalogueLayoutQml::cardArtworkHeight(double width, bool wide) const {
    return layout::cardArtworkHeight(width, wide ? ShelfStyle::wide : ShelfStyle::poster);
}
// This and gridCellWidth each compute the full metrics, so the two agree only when called with the
// same widths.
int CatalogueLayoutQml::gridColumns(double c, double p) const { return layout::gridMetrics(c, p).columns; }
double CatalogueLayoutQml::gridCellWidth(double c, double p) const { return layout::gridMetrics(c, p).cellWidth; }

GridKeyValue CatalogueLayoutQml::gridKey(int qtKey, int qtModifiers, int current, int count, int columns,
                                         bool hasCancel) const {
    // The keypad flag comes with arrow keys on some keyboards; it is no modifier.
    const int mods = qtModifiers & ~static_cast<int>(Qt::KeypadModifier);
    // Ctrl counts as the command key only when held alone; Ctrl with Shift arrives as another
    // combination, which the grid leaves unhandled.
    const auto r =
        layout::gridKey(gridKeyOf(qtKey), mods == Qt::ControlModifier, mods != 0 && mods != Qt::ControlModifier,
                        current >= 0 ? std::optional<int>(current) : std::nullopt, count, columns, hasCancel);
    // The request goes out as its number, which the QML enumeration takes from the same layout
    // values.
    return {.handled = r.handled, .select = r.select.value_or(-1), .request = static_cast<int>(r.request)};
}

int CatalogueLayoutQml::shelfPageStep(double w, bool wide) const {
    return layout::shelfPageStep(w, wide ? ShelfStyle::wide : ShelfStyle::poster);
}
int CatalogueLayoutQml::shelfScrollTarget(int current, int delta, int count) const {
    return layout::shelfScrollTarget(current >= 0 ? std::optional<int>(current) : std::nullopt, delta, count);
}
bool CatalogueLayoutQml::scrolls(double contentHeight, double topMargin, double bottomMargin, double viewHeight) const {
    return layout::scrolls(contentHeight, topMargin, bottomMargin, viewHeight);
}

double CatalogueLayoutQml::heroParallax(double top, bool reduceMotion) const {
    return layout::heroParallax(top, reduceMotion);
}
QString CatalogueLayoutQml::percent(double fraction) const { return formatters::percent(fraction); }
QString CatalogueLayoutQml::joinMetadata(const QStringList& facts) const { return layout::heroMetadataLine(facts); }

}  // namespace pellora::ui
