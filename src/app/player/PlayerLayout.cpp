/*
 * Works out card positions from measured sizes, with y growing downwards and no state kept between
 * calls. The QML methods forward to the free functions; the two up-next ones each run the whole
 * rule and return one half of it, so form and position agree only when both get the same
 * arguments.
 */
#include "app/player/PlayerLayout.hpp"

#include <algorithm>
#include <cmath>

namespace pellora::app {

namespace playerLayout {

namespace {

constexpr double kBottomWithControls = 164;
constexpr double kBottomWithoutControls = 36;

}  // namespace

UpNextPlacement upNext(const UpNextInput& in) {
    const double bottom = in.controlsVisible ? kBottomWithControls : kBottomWithoutControls;
    // The smaller y, the higher place, wins. In a window 720 high with controls shown, a card of
    // 200 and a bottom limit of 600 give min(356, 400) = 356.
    const auto place = [&](double height) {
        return std::min(in.windowHeight - height - bottom, in.bottomLimit - height);
    };
    const double full = place(in.fullHeight);
    if (full >= in.topLimit) return {.compact = false, .y = full};
    // The top limit has the last word: a compact card without room stays at it, even if it then
    // reaches past the bottom limit.
    return {.compact = true, .y = std::max(place(in.compactHeight), in.topLimit)};
}

double hudTop(double preferredTop, double windowWidth, double hudWidth, double freeLeft, double freeRight,
              double topLimit) {
    const double left = (windowWidth - hudWidth) / 2;
    // Touching an edge still counts as clear.
    const bool clear = left >= freeLeft && left + hudWidth <= freeRight;
    return clear ? preferredTop : std::max(preferredTop, topLimit);
}

int statisticsRows(double top, double padding, double rowHeight, double rowSpacing, int rows, double bottomLimit) {
    // Rows need one gap fewer than their number, so one spacing is added before dividing. Top 100,
    // padding 20, rows of 18 spaced 4 and limit 200 give 84 / 22, so 3 rows.
    const double room = bottomLimit - top - padding + rowSpacing;
    if (rows <= 0 || rowHeight <= 0 || room < rowHeight + rowSpacing) return 0;
    const auto fitting = static_cast<int>(std::floor(room / (rowHeight + rowSpacing)));
    return std::min(fitting, rows);
}

}  // namespace playerLayout

bool PlayerLayoutQml::upNextCompact(double windowHeight, bool controlsVisible, double topLimit, double bottomLimit,
                                    double fullHeight, double compactHeight) const {
    return playerLayout::upNext({windowHeight, controlsVisible, topLimit, bottomLimit, fullHeight, compactHeight})
        .compact;
}

double PlayerLayoutQml::upNextY(double windowHeight, bool controlsVisible, double topLimit, double bottomLimit,
                                double fullHeight, double compactHeight) const {
    return playerLayout::upNext({windowHeight, controlsVisible, topLimit, bottomLimit, fullHeight, compactHeight}).y;
}

double PlayerLayoutQml::hudTop(double preferredTop, double windowWidth, double hudWidth, double freeLeft,
                               double freeRight, double topLimit) const {
    return playerLayout::hudTop(preferredTop, windowWidth, hudWidth, freeLeft, freeRight, topLimit);
}

int PlayerLayoutQml::statisticsRows(double top, double padding, double rowHeight, double rowSpacing, int rows,
                                    double bottomLimit) const {
    return playerLayout::statisticsRows(top, padding, rowHeight, rowSpacing, rows, bottomLimit);
}

}  // namespace pellora::app
