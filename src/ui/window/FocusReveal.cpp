#include "ui/window/FocusReveal.hpp"

#include <algorithm>

#include <QGuiApplication>
#include <QQuickItem>
#include <QRectF>

namespace pellora::ui {

namespace {

// Around the item: its focus ring lies up to 4 points outside it.
constexpr double kRoom = 8;

// The offset of one axis of a view that shows [low, high] of its content, starting from `offset`
// for a view `size` long that scrolls over [lowest, highest].
double revealedOffset(double offset, double size, double low, double high, double lowest, double highest) {
    double next = offset;
    if (high - low > size) {
        // Larger than the view: left alone while any of it shows.
        if (high <= offset || low >= offset + size) next = low;
    } else if (low < offset) {
        next = low;
    } else if (high > offset + size) {
        next = high - size;
    }
    return std::clamp(next, lowest, std::max(lowest, highest));
}

double number(const QQuickItem* item, const char* name) { return item->property(name).toDouble(); }

void revealAxis(QQuickItem* view, const char* offsetName, double size, double low, double high, double origin,
                double extent, double before, double after) {
    const double lowest = origin - before;
    const double highest = origin + extent + after - size;
    if (highest <= lowest) return;  // nothing to scroll
    const double offset = number(view, offsetName);
    const double next = revealedOffset(offset, size, low, high, lowest, highest);
    if (next != offset) view->setProperty(offsetName, next);
}

}  // namespace

void revealItem(QQuickItem* item) {
    if (!item || !item->window() || !item->isVisible()) return;
    for (QQuickItem* view = item->parentItem(); view; view = view->parentItem()) {
        if (!view->inherits("QQuickFlickable")) continue;
        auto* content = view->property("contentItem").value<QQuickItem*>();
        if (!content || !content->isAncestorOf(item)) continue;
        const QRectF shown = item->mapRectToItem(content, QRectF(0, 0, item->width(), item->height()))
                                 .adjusted(-kRoom, -kRoom, kRoom, kRoom);
        revealAxis(view, "contentY", view->height(), shown.top(), shown.bottom(), number(view, "originY"),
                   number(view, "contentHeight"), number(view, "topMargin"), number(view, "bottomMargin"));
        revealAxis(view, "contentX", view->width(), shown.left(), shown.right(), number(view, "originX"),
                   number(view, "contentWidth"), number(view, "leftMargin"), number(view, "rightMargin"));
    }
}

void installFocusReveal() {
    static bool installed = false;
    if (installed || !qGuiApp) return;
    installed = true;
    QObject::connect(qGuiApp, &QGuiApplication::focusObjectChanged, qGuiApp, [](QObject* focused) {
        if (auto* item = qobject_cast<QQuickItem*>(focused)) revealItem(item);
    });
}

}  // namespace pellora::ui
