#include "ui/design/Motion.hpp"

#include <cmath>
#include <numbers>

#include <QPointF>

namespace pellora::ui::motion {

namespace {

constexpr double kSettledWithin = 0.001;

// Distance from the target, starting at 1 with no velocity.
double displacement(Spring spring, double t) {
    const double omega = 2 * std::numbers::pi / spring.response;
    const double zeta = spring.dampingFraction;
    if (zeta >= 1) {
        // Critically damped (and, as an approximation, anything stiffer).
        return std::exp(-omega * t) * (1 + omega * t);
    }
    const double damped = omega * std::sqrt(1 - zeta * zeta);
    return std::exp(-zeta * omega * t) * (std::cos(damped * t) + zeta * omega / damped * std::sin(damped * t));
}

// The curve of a spring as a plain function of progress, which QEasingCurve's custom type needs.
// The spring is named by reference: clang 14 takes no floating-point template arguments.
template <const Spring& Which>
qreal springCurve(qreal progress) {
    if (progress <= 0) return 0;
    if (progress >= 1) return 1;
    static const double duration = settlingSeconds(Which);
    return springValue(Which, progress * duration);
}

template <const Spring& Which>
Animation springAnimation() {
    static const Animation animation = [] {
        QEasingCurve curve;
        curve.setCustomType(&springCurve<Which>);
        const double seconds = settlingSeconds(Which);
        return Animation{curve, static_cast<int>(std::lround(seconds * 1000))};
    }();
    return animation;
}

}  // namespace

double springValue(Spring spring, double seconds) {
    if (!(seconds > 0)) return 0;
    return 1 - displacement(spring, seconds);
}

double settlingSeconds(Spring spring) {
    // Walk back from well past the end to the last moment the spring is outside the band.
    const double step = spring.response / 2000;
    const double horizon = spring.response * 20;
    double t = horizon;
    while (t > 0 && std::abs(displacement(spring, t)) < kSettledWithin) t -= step;
    return t + step;
}

Animation snappy() { return springAnimation<kSnappy>(); }
Animation smooth() { return springAnimation<kSmooth>(); }
Animation bouncy() { return springAnimation<kBouncy>(); }

Animation fade() {
    // The CSS ease-out curve, cubic Bézier (0, 0) (0.58, 1) (1, 1).
    QEasingCurve curve(QEasingCurve::BezierSpline);
    curve.addCubicBezierSegment(QPointF(0.0, 0.0), QPointF(0.58, 1.0), QPointF(1.0, 1.0));
    return {curve, static_cast<int>(std::lround(kFadeSeconds * 1000))};
}

}  // namespace pellora::ui::motion
