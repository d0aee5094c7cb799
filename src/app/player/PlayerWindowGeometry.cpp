/*
 * Computes the player window's frames in plain double arithmetic, keeping nothing between calls.
 * fittedFrame and constrainedToAspect divide by the aspect without checking it, so they need a
 * positive one, such as videoAspect returns.
 */
#include "app/player/PlayerWindowGeometry.hpp"

#include <algorithm>
#include <cmath>

namespace pellora::app::geometry {

QRectF initialContentRect(const std::optional<QRectF>& visibleFrame) {
    const QRectF frame = visibleFrame.value_or(QRectF(0, 0, 1440, 900));
    // A 1440 wide frame gives 892.8, and the height below becomes 502 from 502.2; only the height
    // is rounded.
    const double width = std::min(std::max(frame.width() * 0.62, 800.0), 1480.0);
    const double height = std::round(width * 9 * 0.0625);
    const QPointF centre = frame.center();
    return {centre.x() - width * 0.5, centre.y() - 0.5 * height, width, height};
}

std::optional<double> videoAspect(double width, double height) {
    // Written as negated comparisons so that NaN, which fails them, is refused too.
    if (!(width > 0) || !(height > 0)) return std::nullopt;
    const double aspect = width / height;
    if (!std::isfinite(aspect) || !(aspect > 0.2 && aspect < 6)) return std::nullopt;
    return aspect;
}

QRectF fittedFrame(double aspect, const QRectF& current, const QRectF& screenArea) {
    double w = std::max(640.0, current.width());
    double h = w / aspect;
    const double maxH = screenArea.height() - 60;
    // h is still too tall here; the else branch below brings it down to maxH.
    if (maxH < h) w = aspect * maxH;
    if (w > screenArea.width() - 40) {
        w = screenArea.width() - 40;
        h = w / aspect;
    } else {
        h = std::min(maxH, h);
    }
    w = std::round(w);
    h = std::round(h);
    const QPointF centre = current.center();
    double x = centre.x() - w * 0.5;
    double y = centre.y() - h * 0.5;
    x = std::min(screenArea.right() - w, std::max(x, screenArea.left()));
    y = std::min(screenArea.bottom() - h, std::max(y, screenArea.top()));
    return {x, y, w, h};
}

QSizeF constrainedToAspect(const QSizeF& proposed, const QSizeF& previous, double aspect) {
    const double dw = std::abs(proposed.width() - previous.width()) / std::max(1.0, previous.width());
    const double dh = std::abs(proposed.height() - previous.height()) / std::max(1.0, previous.height());
    double w = proposed.width();
    double h = proposed.height();
    if (dw >= dh) {
        h = w / aspect;
    } else {
        w = h * aspect;
    }
    // One factor scales both sides, so the ratio survives the minimum: at 16:9, 400 × 225 grows by
    // 1.2 to 480 × 270.
    const double grow = std::max({1.0, kMinimumWidth / w, kMinimumHeight / h});
    return {std::round(w * grow), std::round(h * grow)};
}

}  // namespace pellora::app::geometry
