#pragma once
// The rules of the player's seek bar and its small value slider, which PlayerScrubber.qml and
// PlayerSlider.qml only draw: fractions, bar heights, labels, the hover bubble, the accessible
// value and adjustments, and the pointer sequences. A drag (a click is a drag of length 0) says
// scrubbing true at its first change, follows the pointer on screen only, and at release says
// scrubbing false and then asks for exactly one seek; a scrubber that may not seek sends nothing.
// The models never change their inputs: the owner seeks or sets the value and passes the new one
// back. Main thread only.

#include <optional>

#include <qqmlintegration.h>
#include <QObject>
#include <QString>
#include <QVariant>

namespace pellora::ui {

namespace scrubber {

struct Input {
    double position = 0;
    std::optional<double> duration;
    std::optional<double> bufferedAhead;
    bool isEnabled = true;
    std::optional<double> dragFraction;
    std::optional<double> hoverFraction;
    double width = 1;  // the measured track width, at least 1
};

struct Display {
    double shownFraction = 0;     // the played bar, knob and labels
    double bufferedFraction = 0;  // follows the position, never a drag
    bool engaged = false;         // a drag or hover fraction is present
    bool active = false;          // engaged, enabled and with a usable duration
    double barHeight = 5;
    QString elapsed;
    QString remaining;
    bool bubbleVisible = false;
    QString bubbleText;
    double bubbleCenterX = 0;  // kept 26 points inside the track's ends
    QString accessibleValue;
    bool adjustable = false;

    friend bool operator==(const Display&, const Display&) = default;
};

// A duration is usable when present and above 0.
bool usableDuration(const std::optional<double>& duration);
// Clamped to 0…1; not a number counts as 0.
double clampFraction(double value);
Display display(const Input& input);

}  // namespace scrubber

class PlayerScrubberModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(double position READ position WRITE setPosition NOTIFY positionChanged FINAL)
    // A number of seconds, or undefined while unknown.
    Q_PROPERTY(QVariant duration READ duration WRITE setDuration NOTIFY durationChanged FINAL)
    Q_PROPERTY(QVariant bufferedAhead READ bufferedAhead WRITE setBufferedAhead NOTIFY bufferedAheadChanged FINAL)
    Q_PROPERTY(bool isEnabled READ isEnabled WRITE setIsEnabled NOTIFY isEnabledChanged FINAL)
    Q_PROPERTY(double trackWidth READ trackWidth WRITE setTrackWidth NOTIFY trackWidthChanged FINAL)

    Q_PROPERTY(double shownFraction READ shownFraction NOTIFY shownFractionChanged FINAL)
    Q_PROPERTY(double bufferedFraction READ bufferedFraction NOTIFY bufferedFractionChanged FINAL)
    Q_PROPERTY(bool engaged READ engaged NOTIFY engagedChanged FINAL)
    Q_PROPERTY(bool active READ active NOTIFY activeChanged FINAL)
    Q_PROPERTY(double barHeight READ barHeight NOTIFY barHeightChanged FINAL)
    Q_PROPERTY(QString elapsedText READ elapsedText NOTIFY elapsedTextChanged FINAL)
    Q_PROPERTY(QString remainingText READ remainingText NOTIFY remainingTextChanged FINAL)
    Q_PROPERTY(bool bubbleVisible READ bubbleVisible NOTIFY bubbleVisibleChanged FINAL)
    Q_PROPERTY(QString bubbleText READ bubbleText NOTIFY bubbleTextChanged FINAL)
    Q_PROPERTY(double bubbleCenterX READ bubbleCenterX NOTIFY bubbleCenterXChanged FINAL)
    Q_PROPERTY(QString accessibleValue READ accessibleValue NOTIFY accessibleValueChanged FINAL)
    Q_PROPERTY(bool adjustable READ adjustable NOTIFY adjustableChanged FINAL)
    Q_PROPERTY(bool dragging READ dragging NOTIFY draggingChanged FINAL)

public:
    explicit PlayerScrubberModel(QObject* parent = nullptr);

    double position() const { return m_input.position; }
    void setPosition(double position);
    QVariant duration() const;
    void setDuration(const QVariant& duration);
    QVariant bufferedAhead() const;
    void setBufferedAhead(const QVariant& bufferedAhead);
    bool isEnabled() const { return m_input.isEnabled; }
    void setIsEnabled(bool enabled);
    double trackWidth() const { return m_input.width; }
    void setTrackWidth(double width);

    double shownFraction() const { return m_display.shownFraction; }
    double bufferedFraction() const { return m_display.bufferedFraction; }
    bool engaged() const { return m_display.engaged; }
    bool active() const { return m_display.active; }
    double barHeight() const { return m_display.barHeight; }
    QString elapsedText() const { return m_display.elapsed; }
    QString remainingText() const { return m_display.remaining; }
    bool bubbleVisible() const { return m_display.bubbleVisible; }
    QString bubbleText() const { return m_display.bubbleText; }
    double bubbleCenterX() const { return m_display.bubbleCenterX; }
    QString accessibleValue() const { return m_display.accessibleValue; }
    bool adjustable() const { return m_display.adjustable; }
    bool dragging() const { return m_dragging; }

    // Pointer positions in the track's own coordinates.
    Q_INVOKABLE void hoverMoved(double x);
    Q_INVOKABLE void hoverExited();
    Q_INVOKABLE void dragChanged(double x);
    Q_INVOKABLE void dragEnded(double x);
    // The pointer was taken away mid-drag: the drag ends without a seek.
    Q_INVOKABLE void dragCancelled();
    // Assistive technology: ten seconds on or back.
    Q_INVOKABLE void increment();
    Q_INVOKABLE void decrement();

Q_SIGNALS:
    void positionChanged();
    void durationChanged();
    void bufferedAheadChanged();
    void isEnabledChanged();
    void trackWidthChanged();
    void shownFractionChanged();
    void bufferedFractionChanged();
    void engagedChanged();
    void activeChanged();
    void barHeightChanged();
    void elapsedTextChanged();
    void remainingTextChanged();
    void bubbleVisibleChanged();
    void bubbleTextChanged();
    void bubbleCenterXChanged();
    void accessibleValueChanged();
    void adjustableChanged();
    void draggingChanged();

    void scrubbing(bool scrubbing);
    void seekRequested(double seconds);

private:
    bool canSeek() const;
    void refresh();

    scrubber::Input m_input;
    scrubber::Display m_display;
    bool m_dragging = false;
};

namespace slider {

struct Display {
    bool active = false;
    double barHeight = 4;
    double fillWidth = 0;   // no upper limit
    double knobCenter = 0;  // from the leading edge
    QString accessibleValue;

    friend bool operator==(const Display&, const Display&) = default;
};

Display display(double value, double width, bool hovering, bool dragging);

}  // namespace slider

class PlayerSliderModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(double value READ value WRITE setValue NOTIFY valueChanged FINAL)
    Q_PROPERTY(double trackWidth READ trackWidth WRITE setTrackWidth NOTIFY trackWidthChanged FINAL)
    Q_PROPERTY(bool hovering READ hovering WRITE setHovering NOTIFY hoveringChanged FINAL)
    Q_PROPERTY(bool dragging READ dragging NOTIFY draggingChanged FINAL)

    Q_PROPERTY(bool active READ active NOTIFY activeChanged FINAL)
    Q_PROPERTY(double barHeight READ barHeight NOTIFY barHeightChanged FINAL)
    Q_PROPERTY(double fillWidth READ fillWidth NOTIFY fillWidthChanged FINAL)
    Q_PROPERTY(double knobCenter READ knobCenter NOTIFY knobCenterChanged FINAL)
    Q_PROPERTY(QString accessibleValue READ accessibleValue NOTIFY accessibleValueChanged FINAL)

public:
    explicit PlayerSliderModel(QObject* parent = nullptr);

    double value() const { return m_value; }
    void setValue(double value);
    double trackWidth() const { return m_width; }
    void setTrackWidth(double width);
    bool hovering() const { return m_hovering; }
    void setHovering(bool hovering);
    bool dragging() const { return m_dragging; }

    bool active() const { return m_display.active; }
    double barHeight() const { return m_display.barHeight; }
    double fillWidth() const { return m_display.fillWidth; }
    double knobCenter() const { return m_display.knobCenter; }
    QString accessibleValue() const { return m_display.accessibleValue; }

    // Every change of a drag (its first one included) asks for the value under the pointer.
    Q_INVOKABLE void dragChanged(double x);
    Q_INVOKABLE void dragEnded();
    Q_INVOKABLE void increment();
    Q_INVOKABLE void decrement();

Q_SIGNALS:
    void valueChanged();
    void trackWidthChanged();
    void hoveringChanged();
    void draggingChanged();
    void activeChanged();
    void barHeightChanged();
    void fillWidthChanged();
    void knobCenterChanged();
    void accessibleValueChanged();

    void changeRequested(double value);

private:
    void setDragging(bool dragging);
    void refresh();

    double m_value = 0;
    double m_width = 1;
    bool m_hovering = false;
    bool m_dragging = false;
    slider::Display m_display;
};

}  // namespace pellora::ui
