/*
 * Works out what the seek bar and the slider draw, and turns drags and steps into requests. Each
 * setter or pointer handler changes an input and leads to refresh, which computes a whole display
 * value with a pure function and then copies over the fields that differ, each with its own
 * signal. Neither model moves its own position or value: it emits seekRequested or
 * changeRequested, and the result has to come back through setPosition or setValue.
 */
#include "ui/player/PlayerScrubberModel.hpp"
#include "ui/NotifyingSetter.hpp"

#include <algorithm>
#include <cmath>

#include "ui/Formatters.hpp"
#include "ui/Localized.hpp"
#include "ui/QmlNumbers.hpp"
#include "ui/player/PlayerValues.hpp"

namespace pellora::ui {

namespace {

// Widths below 1 and NaN become 1, so the pointer handlers can divide by the width without meeting
// zero.
double measuredWidth(double width) { return std::isnan(width) ? 1 : std::max(1.0, width); }

// Compares before it writes, and tells the field's own signal only on a change.
template <typename Owner, typename T>
void update(Owner* owner, T& field, const T& value, void (Owner::*signal)()) {
    if (field == value) return;
    field = value;
    (owner->*signal)();
}

}  // namespace

namespace scrubber {

// Absent, zero, negative and NaN durations all fail here, since NaN > 0 is false. display divides
// only after this test.
bool usableDuration(const std::optional<double>& duration) { return duration && *duration > 0; }

double clampFraction(double value) {
    // std::clamp would hand NaN back, as every comparison with it is false, so it is caught first.
    if (std::isnan(value)) return 0;
    return std::clamp(value, 0.0, 1.0);
}

Display display(const Input& in) {
    Display d;
    const bool usable = usableDuration(in.duration);
    const double duration = usable ? *in.duration : 0;
    const double played = usable ? clampFraction(in.position / duration) : 0;
    d.shownFraction = in.dragFraction ? *in.dragFraction : played;
    if (usable) {
        const double ahead = (in.position + in.bufferedAhead.value_or(0)) / duration;
        // bufferedAhead counts from the position: 60 s played and 30 s ahead of 120 s give 0.75.
        // The buffer never falls behind the played part, and a NaN sum loses to played because
        // std::max keeps its first argument when the comparison is false.
        d.bufferedFraction = std::min(1.0, std::max(played, ahead));
    }
    // engaged tells only that a pointer is there; active also needs an enabled bar with a usable
    // duration, and it alone thickens the bar.
    d.engaged = in.dragFraction || in.hoverFraction;
    d.active = d.engaged && in.isEnabled && usable;
    d.barHeight = d.active ? 8 : 5;
    // The position itself outside a drag: a fraction times the duration can land just below a whole
    // second (754 / 2580 × 2580), and the two labels must add up to the duration.
    const double shownTime = !usable                   ? in.position
                             : in.dragFraction         ? *in.dragFraction * duration
                             : std::isnan(in.position) ? 0.0
                                                       : std::clamp(in.position, 0.0, duration);
    d.elapsed = playerTime::clock(shownTime);
    d.remaining = usable ? playerTime::remaining(duration - shownTime) : QStringLiteral("--:--");

    // A drag outranks a hover, so the bubble stays with the dragged point even if the hover
    // fraction differs.
    const std::optional<double> pointer = in.dragFraction ? in.dragFraction : in.hoverFraction;
    d.bubbleVisible = in.isEnabled && usable && pointer;
    if (d.bubbleVisible) {
        d.bubbleText = playerTime::clock(duration * *pointer);
        // Keeps the centre 26 from both ends: on a width of 400, fraction 0.01 moves from 4 to 26
        // and fraction 1 from 400 to 374. Below a width of 52 the bounds cross and the right one
        // wins, 40 giving 14; std::clamp does not allow crossed bounds.
        d.bubbleCenterX = std::min(in.width - 26, std::max(26.0, *pointer * in.width));
    }
    // Spoken from the position and not from the drag, so during a drag it can differ from the
    // elapsed label.
    d.accessibleValue = usable
                            ? localized("%1 of %2").arg(playerTime::spoken(in.position), playerTime::spoken(duration))
                            : playerTime::spoken(in.position);
    d.adjustable = in.isEnabled && usable;
    return d;
}

}  // namespace scrubber

PlayerScrubberModel::PlayerScrubberModel(QObject* parent) : QObject(parent) { refresh(); }

// The signal for the input goes out before refresh, so a slot on positionChanged still reads the
// previous labels and fractions. The other scrubber setters keep the same order.
void PlayerScrubberModel::setPosition(double position) {
    if (m_input.position == position) return;
    m_input.position = position;
    Q_EMIT positionChanged();
    refresh();
}

QVariant PlayerScrubberModel::duration() const { return variantOf(m_input.duration); }

void PlayerScrubberModel::setDuration(const QVariant& duration) {
    const auto value = optionalNumber(duration);
    // Going from absent to 0 counts as a change and is announced, though neither can be seeked in.
    if (m_input.duration == value) return;
    m_input.duration = value;
    Q_EMIT durationChanged();
    refresh();
}

QVariant PlayerScrubberModel::bufferedAhead() const { return variantOf(m_input.bufferedAhead); }

void PlayerScrubberModel::setBufferedAhead(const QVariant& bufferedAhead) {
    const auto value = optionalNumber(bufferedAhead);
    if (m_input.bufferedAhead == value) return;
    m_input.bufferedAhead = value;
    Q_EMIT bufferedAheadChanged();
    refresh();
}

void PlayerScrubberModel::setIsEnabled(bool enabled) {
    if (m_input.isEnabled == enabled) return;
    m_input.isEnabled = enabled;
    Q_EMIT isEnabledChanged();
    refresh();
}

// Compared after the floor, so a change from 0 to 0.5 announces nothing. Hover and drag are held
// as fractions, so they stay valid when the track is resized.
void PlayerScrubberModel::setTrackWidth(double width) {
    const double value = measuredWidth(width);
    if (m_input.width == value) return;
    m_input.width = value;
    Q_EMIT trackWidthChanged();
    refresh();
}

// Callers rely on this before they dereference the duration.
bool PlayerScrubberModel::canSeek() const { return m_input.isEnabled && scrubber::usableDuration(m_input.duration); }

void PlayerScrubberModel::hoverMoved(double x) {
    // A pointer outside the track is clamped to its ends. While seeking is impossible the hover is
    // dropped, not kept for later.
    m_input.hoverFraction = canSeek() ? std::optional(scrubber::clampFraction(x / m_input.width)) : std::nullopt;
    refresh();
}

void PlayerScrubberModel::hoverExited() {
    m_input.hoverFraction.reset();
    refresh();
}

void PlayerScrubberModel::dragChanged(double x) {
    if (!canSeek()) return;
    // An empty dragFraction marks the first move, so scrubbing(true) is sent once per drag, before
    // the fraction is stored.
    if (!m_input.dragFraction) Q_EMIT scrubbing(true);
    m_input.dragFraction = scrubber::clampFraction(x / m_input.width);
    refresh();
}

void PlayerScrubberModel::dragEnded(double x) {
    if (!canSeek()) {
        // The scrubber stopped taking seeks during the drag: end the scrub it began, seek nowhere.
        dragCancelled();
        return;
    }
    // Uses the duration as it is at release: x 100 on a width of 400 with 200 s asks for 50 s.
    const double target = *m_input.duration * scrubber::clampFraction(x / m_input.width);
    // The drag is cleared and the display refreshed before the signals, so listeners find the drag
    // over. The end of the scrub is told before the seek.
    m_input.dragFraction.reset();
    refresh();
    Q_EMIT scrubbing(false);
    Q_EMIT seekRequested(target);
}

void PlayerScrubberModel::dragCancelled() {
    // Without a drag nothing is sent, so a cancel cannot end a scrub that never began.
    if (!m_input.dragFraction) return;
    m_input.dragFraction.reset();
    refresh();
    Q_EMIT scrubbing(false);
}

// Steps by 10 and stops at the end: from 2575 of 2580 the request is 2580. decrement stops at 0 in
// the same way.
void PlayerScrubberModel::increment() {
    if (!canSeek()) return;
    Q_EMIT seekRequested(std::min(m_input.position + 10, *m_input.duration));
}

void PlayerScrubberModel::decrement() {
    if (!canSeek()) return;
    Q_EMIT seekRequested(std::max(m_input.position - 10, 0.0));
}

void PlayerScrubberModel::refresh() {
    const scrubber::Display next = scrubber::display(m_input);
    using M = PlayerScrubberModel;
    // Fields are written one by one, so a slot on an early signal can still read old values of
    // later fields. dragging comes last, after the display has settled.
    update(this, m_display.shownFraction, next.shownFraction, &M::shownFractionChanged);
    update(this, m_display.bufferedFraction, next.bufferedFraction, &M::bufferedFractionChanged);
    update(this, m_display.engaged, next.engaged, &M::engagedChanged);
    update(this, m_display.active, next.active, &M::activeChanged);
    update(this, m_display.barHeight, next.barHeight, &M::barHeightChanged);
    update(this, m_display.elapsed, next.elapsed, &M::elapsedTextChanged);
    update(this, m_display.remaining, next.remaining, &M::remainingTextChanged);
    update(this, m_display.bubbleVisible, next.bubbleVisible, &M::bubbleVisibleChanged);
    update(this, m_display.bubbleText, next.bubbleText, &M::bubbleTextChanged);
    update(this, m_display.bubbleCenterX, next.bubbleCenterX, &M::bubbleCenterXChanged);
    update(this, m_display.accessibleValue, next.accessibleValue, &M::accessibleValueChanged);
    update(this, m_display.adjustable, next.adjustable, &M::adjustableChanged);
    update(this, m_dragging, m_input.dragFraction.has_value(), &M::draggingChanged);
}

namespace slider {

// A value of 0.5 on a width of 200 puts both fill and knob at 100. Only the fill is floored at 0;
// the knob follows the value as given.
Display display(double value, double width, bool hovering, bool dragging) {
    Display d;
    d.active = hovering || dragging;
    d.barHeight = d.active ? 6 : 4;
    d.fillWidth = std::max(0.0, value * width);
    d.knobCenter = value * width;
    d.accessibleValue = formatters::percent(value);
    return d;
}

}  // namespace slider

PlayerSliderModel::PlayerSliderModel(QObject* parent) : QObject(parent) { refresh(); }

void PlayerSliderModel::setValue(double value) {
    if (!setNotifying(this, m_value, value, &PlayerSliderModel::valueChanged)) return;
    refresh();
}

void PlayerSliderModel::setTrackWidth(double width) {
    const double value = measuredWidth(width);
    if (m_width == value) return;
    m_width = value;
    Q_EMIT trackWidthChanged();
    refresh();
}

void PlayerSliderModel::setHovering(bool hovering) {
    if (!setNotifying(this, m_hovering, hovering, &PlayerSliderModel::hoveringChanged)) return;
    refresh();
}

void PlayerSliderModel::setDragging(bool dragging) {
    if (!setNotifying(this, m_dragging, dragging, &PlayerSliderModel::draggingChanged)) return;
    refresh();
}

// Unlike the scrubber, this sends a request on every move: x 150 on a width of 200 asks for 0.75.
// The fill stays put until the owner calls setValue.
void PlayerSliderModel::dragChanged(double x) {
    setDragging(true);
    Q_EMIT changeRequested(scrubber::clampFraction(x / m_width));
}

// Sends no request, as the last move has already asked for its value.
void PlayerSliderModel::dragEnded() { setDragging(false); }

// Stops at 1, so 0.95 asks for 1.0; decrement stops at 0.
void PlayerSliderModel::increment() { Q_EMIT changeRequested(std::min(m_value + 0.1, 1.0)); }

void PlayerSliderModel::decrement() { Q_EMIT changeRequested(std::max(m_value - 0.1, 0.0)); }

void PlayerSliderModel::refresh() {
    const slider::Display next = slider::display(m_value, m_width, m_hovering, m_dragging);
    using M = PlayerSliderModel;
    update(this, m_display.active, next.active, &M::activeChanged);
    update(this, m_display.barHeight, next.barHeight, &M::barHeightChanged);
    update(this, m_display.fillWidth, next.fillWidth, &M::fillWidthChanged);
    update(this, m_display.knobCenter, next.knobCenter, &M::knobCenterChanged);
    update(this, m_display.accessibleValue, next.accessibleValue, &M::accessibleValueChanged);
}

}  // namespace pellora::ui
