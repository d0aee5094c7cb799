/*
 * Tests a point against a capsule by its distance from the capsule's middle segment; a mask
 * without an item contains no point.
 */
#include "ui/components/CapsuleMask.hpp"
#include "ui/NotifyingSetter.hpp"

#include <algorithm>
#include <cmath>

namespace pellora::ui {

bool capsuleContains(double width, double height, QPointF point) {
    if (width <= 0 || height <= 0) return false;
    const double x = point.x();
    const double y = point.y();
    if (x < 0 || y < 0 || x > width || y > height) return false;
    const double r = std::min(width, height) / 2;
    // The nearest point of the capsule's straight middle segment.
    const double cx = std::clamp(x, r, width - r);
    // In a 100 × 40 frame r is 20 and the segment runs from (20, 20) to (80, 20); the point (2, 2)
    // is about 25.5 away and misses.
    const double cy = std::clamp(y, r, height - r);
    return std::hypot(x - cx, y - cy) <= r;
}

void CapsuleMask::setItem(QQuickItem* item) { setNotifying(this, m_item, item, &CapsuleMask::itemChanged); }

bool CapsuleMask::contains(const QPointF& point) const {
    if (!m_item) return false;
    return capsuleContains(m_item->width(), m_item->height(), point);
}

}  // namespace pellora::ui
