/*
 * Wraps child items into rows. Adding or removing a child, a change in its implicit size or
 * visibility, a new spacing or a new width moves nothing directly but calls polish(), so several
 * changes before a frame lead to one updatePolish(). That pass measures the visible children, lets
 * flowPlacement() compute the positions, then applies them and publishes the implicit size.
 */
#include "ui/components/FlowLayout.hpp"

#include <algorithm>

namespace pellora::ui {

FlowPlacement flowPlacement(const std::vector<QSizeF>& children, double width, double spacing) {
    const bool bounded = width >= 0;
    FlowPlacement placement;
    double x = 0;
    double y = 0;
    double rowHeight = 0;
    for (const QSizeF& child : children) {
        // The x > 0 test keeps an oversized first child on its row instead of leaving an empty row
        // above it. With width 100, spacing 8 and three children 40 wide, the second ends at 88
        // and stays; the third would end at 136 and wraps to x 0.
        if (bounded && x > 0 && x + child.width() > width) {
            y += rowHeight + spacing;
            x = 0;
            rowHeight = 0;
        }
        placement.positions.emplace_back(x, y);
        x += child.width() + spacing;
        rowHeight = std::max(rowHeight, child.height());
    }
    placement.size = QSizeF(bounded ? width : x, y + rowHeight);
    return placement;
}

FlowLayout::FlowLayout(QQuickItem* parent) : QQuickItem(parent) {}

void FlowLayout::setSpacing(double spacing) {
    if (m_spacing == spacing) return;
    m_spacing = spacing;
    Q_EMIT spacingChanged();
    polish();
}

void FlowLayout::watch(QQuickItem* child) {
    for (auto signal :
         {&QQuickItem::implicitWidthChanged, &QQuickItem::implicitHeightChanged, &QQuickItem::visibleChanged})
        QObject::connect(child, signal, this, [this] { polish(); });
}

void FlowLayout::itemChange(ItemChange change, const ItemChangeData& value) {
    if (change == ItemChildAddedChange && value.item) watch(value.item);
    if (change == ItemChildAddedChange || change == ItemChildRemovedChange) polish();
    QQuickItem::itemChange(change, value);
}

void FlowLayout::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) {
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    // Height is ignored: it has no part in the wrapping, and the polish pass can itself change it
    // through the implicit size.
    if (newGeometry.width() != oldGeometry.width()) polish();
}

void FlowLayout::updatePolish() {
    std::vector<QQuickItem*> shown;
    std::vector<QSizeF> sizes;
    for (QQuickItem* child : childItems()) {
        // A Repeater sits among the items it makes but is not one of them.
        if (!child->isVisible() || child->inherits("QQuickRepeater")) continue;
        shown.push_back(child);
        sizes.emplace_back(child->implicitWidth(), child->implicitHeight());
    }
    // An unset width follows the implicit width, so using it here would feed the last result back
    // in as the wrapping limit.
    const double proposed = widthValid() ? width() : -1;
    const FlowPlacement placement = flowPlacement(sizes, proposed, m_spacing);
    for (std::size_t i = 0; i < shown.size(); ++i) {
        shown[i]->setPosition(placement.positions[i]);
        shown[i]->setSize(sizes[i]);
    }
    setImplicitSize(placement.size.width(), placement.size.height());
}

}  // namespace pellora::ui
