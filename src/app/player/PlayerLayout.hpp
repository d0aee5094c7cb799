#pragma once
// Where the player's floating cards go so that nothing a person needs is covered at any window
// size the player allows: the up-next card keeps clear of the top bar and the transport (taking
// its compact, one-row form where the full card has no room), and the statistics panel shows the
// rows that clear the transport and the up-next card. Pure rules over the measured heights;
// `PlayerLayoutQml` gives them to the root view. Main thread only (the functions: any thread).

#include <qqmlintegration.h>
#include <QObject>

namespace pellora::app {

namespace playerLayout {

struct UpNextInput {
    double windowHeight = 0;
    bool controlsVisible = true;
    double topLimit = 0;     // the lowest point of what shows above the card (the top bar)
    double bottomLimit = 0;  // the highest point of what shows below it (the transport)
    double fullHeight = 0;
    double compactHeight = 0;
};

struct UpNextPlacement {
    bool compact = false;
    double y = 0;
    friend bool operator==(const UpNextPlacement&, const UpNextPlacement&) = default;
};

// The card's own place is 164 points above the bottom with the controls up and 36 without; a
// card that would rise into the top bar there sits just below it, and in compact form when the
// full card has no room between the two.
UpNextPlacement upNext(const UpNextInput& input);

// The heads-up pill's top edge: its own place (`preferredTop`) unless, centred in the window, it
// would run into the title or the close button beside it (the left and right edges of the free
// part of the top bar); then just below the top bar (`topLimit`).
double hudTop(double preferredTop, double windowWidth, double hudWidth, double freeLeft, double freeRight,
              double topLimit);

// The statistics panel's rows (of `rows`) that clear `bottomLimit` with the panel's top edge at
// `top`, its vertical padding `padding` in all, rows `rowHeight` high and `rowSpacing` apart; the
// panel shows those and hides when none fits.
int statisticsRows(double top, double padding, double rowHeight, double rowSpacing, int rows, double bottomLimit);

}  // namespace playerLayout

class PlayerLayoutQml : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(PlayerLayout)
    QML_SINGLETON

public:
    using QObject::QObject;

    Q_INVOKABLE bool upNextCompact(double windowHeight, bool controlsVisible, double topLimit, double bottomLimit,
                                   double fullHeight, double compactHeight) const;
    Q_INVOKABLE double upNextY(double windowHeight, bool controlsVisible, double topLimit, double bottomLimit,
                               double fullHeight, double compactHeight) const;
    Q_INVOKABLE double hudTop(double preferredTop, double windowWidth, double hudWidth, double freeLeft,
                              double freeRight, double topLimit) const;
    Q_INVOKABLE int statisticsRows(double top, double padding, double rowHeight, double rowSpacing, int rows,
                                   double bottomLimit) const;
};

}  // namespace pellora::app
