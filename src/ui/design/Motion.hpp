#pragma once
// The animations of the design system. A spring (response, damping fraction) is the step response
// of a damped oscillator; as a QEasingCurve it runs for the time the oscillator takes to settle, and
// its curve is the oscillator's position over that time (overshoot included). `fade` is the
// standard ease-out curve. Pure values; any thread.

#include <QEasingCurve>

namespace pellora::ui::motion {

struct Spring {
    double response;         // seconds: the period of the undamped oscillation
    double dampingFraction;  // 1 is critically damped, below 1 overshoots
};

inline constexpr Spring kSnappy{0.22, 0.85};
inline constexpr Spring kSmooth{0.38, 1.0};
inline constexpr Spring kBouncy{0.42, 0.72};
inline constexpr double kFadeSeconds = 0.18;

// The spring's position at `seconds` after the start, moving from 0 to 1.
double springValue(Spring spring, double seconds);
// The time after which the spring stays within a thousandth of its target.
double settlingSeconds(Spring spring);

struct Animation {
    QEasingCurve curve;
    int durationMs;
};

// The curves of the named animations; each starts at 0 and ends exactly at 1.
Animation snappy();
Animation smooth();
Animation bouncy();
Animation fade();

}  // namespace pellora::ui::motion
