/*
 * Drives the scrubber and slider models directly with pointer positions and checks what they show
 * and what they ask of their owner. The scrubber keeps the playback position apart from the
 * dragged one: a drag changes the display, and only the release asks for a seek. The slider asks
 * for a new value on each drag step instead. Neither applies its own request, so the tests call
 * setPosition or setValue where the owner would answer. Track width and duration must be set
 * first, because they turn a point on the track into a time.
 */
#include <string>
#include <vector>

#include <QSignalSpy>

#include <gtest/gtest.h>

#include "support/TestConstants.hpp"
#include "ui/player/PlayerScrubberModel.hpp"

using namespace pellora::ui;

namespace {

using pellora::test::kNaN;

// Records what the scrubber tells its owner, in order: "scrub:1", "scrub:0", "seek:25".
struct Recorder {
    // The lambdas hold this object's address, so a Recorder must not be copied or moved, and the
    // model must not signal after it is gone. Declaring it after the model, as the tests do, ends
    // it first.
    explicit Recorder(PlayerScrubberModel& model) {
        QObject::connect(&model, &PlayerScrubberModel::scrubbing, &model,
                         [this](bool on) { events.push_back(on ? "scrub:1" : "scrub:0"); });
        // QString::number writes whole values without decimals, so 25.0 is recorded as "seek:25".
        QObject::connect(&model, &PlayerScrubberModel::seekRequested, &model,
                         [this](double t) { events.push_back("seek:" + QString::number(t).toStdString()); });
    }
    std::vector<std::string> events;
};

// A 200-point track over 100 seconds, playing at 30 s with 20 s buffered.
void playing(PlayerScrubberModel& model) {
    // At 200 points for 100 seconds each point is half a second: x = 50 means 25 s and x = 120
    // means 60 s. The buffer reaches 30 + 20 = 50 s, half the track.
    model.setTrackWidth(200);
    model.setDuration(100.0);
    model.setPosition(30);
    model.setBufferedAhead(20.0);
}

}  // namespace

TEST(PlayerScrubber, WithoutAUsableDurationShowsThePositionAndTakesNoInput) {
    // Unset, zero, negative and NaN must all count as no duration; dividing by any of them would
    // give a useless fraction.
    for (const QVariant& duration : {QVariant(), QVariant(0.0), QVariant(-5.0), QVariant(kNaN)}) {
        PlayerScrubberModel model;
        Recorder recorder(model);
        model.setTrackWidth(200);
        model.setPosition(75);
        model.setBufferedAhead(10.0);
        model.setDuration(duration);
        EXPECT_EQ(model.elapsedText(), QStringLiteral("1:15"));
        EXPECT_EQ(model.remainingText(), QStringLiteral("--:--"));
        EXPECT_EQ(model.shownFraction(), 0);
        EXPECT_EQ(model.bufferedFraction(), 0);
        // These points would fall in the middle of the track if there were a duration, so the
        // silence below is due to the missing duration and not to clamping.
        model.hoverMoved(100);
        model.dragChanged(100);
        model.dragEnded(100);
        model.increment();
        model.decrement();
        EXPECT_FALSE(model.bubbleVisible());
        EXPECT_FALSE(model.active());
        EXPECT_EQ(model.barHeight(), 5);
        EXPECT_FALSE(model.adjustable());
        EXPECT_EQ(model.accessibleValue(), QStringLiteral("1 minute, 15 seconds"));
        // Not even a closing "scrub:0" may be sent, since no scrub ever began.
        EXPECT_TRUE(recorder.events.empty());
    }
}

TEST(PlayerScrubber, FractionsLabelsAndBufferedBar) {
    struct Row {
        double position;
        QVariant buffered;
        double shown;
        double bufferedFraction;
        const char* elapsed;
        const char* remaining;
    };
    // The buffered end is position plus buffer, held between the playhead and the full width: 30 +
    // 20 gives 0.5, and 90 + 60 is cut to 1.0. The position is held to 0 to 100 before it is
    // shown. The time left starts with U+2212, the minus sign, not with a hyphen.
    const Row rows[] = {
        {30, QVariant(20.0), 0.3, 0.5, "0:30", "\u22121:10"},
        {30, QVariant(), 0.3, 0.3, "0:30", "\u22121:10"},  // no buffer: ends with the played bar
        {30, QVariant(0.0), 0.3, 0.3, "0:30", "\u22121:10"},
        {30, QVariant(-10.0), 0.3, 0.3, "0:30", "\u22121:10"},  // never behind the playhead
        {90, QVariant(60.0), 0.9, 1.0, "1:30", "\u22120:10"},   // past the end: full width
        {130, QVariant(), 1.0, 1.0, "1:40", "\u22120:00"},      // beyond the duration
        {-4, QVariant(), 0.0, 0.0, "0:00", "\u22121:40"},
        {29.2, QVariant(), 0.292, 0.292, "0:29", "\u22121:11"},  // the time left rounds up
    };
    for (const Row& row : rows) {
        PlayerScrubberModel model;
        model.setTrackWidth(200);
        model.setDuration(100.0);
        model.setPosition(row.position);
        model.setBufferedAhead(row.buffered);
        EXPECT_NEAR(model.shownFraction(), row.shown, 1e-12) << row.position;
        EXPECT_NEAR(model.bufferedFraction(), row.bufferedFraction, 1e-12) << row.position;
        EXPECT_EQ(model.elapsedText(), QString::fromUtf8(row.elapsed)) << row.position;
        EXPECT_EQ(model.remainingText(), QString::fromUtf8(row.remaining)) << row.position;
    }
}

TEST(PlayerScrubber, TheElapsedTimeIsThePositionItselfAndBothLabelsAddUpToTheDuration) {
    // Elapsed time is cut down and remaining time rounded up, which keeps the sum whole. At
    // 753.999 s the first label says 753 s (12:33) and the 1826.001 s left become 1827, together
    // 2580.
    const std::pair<double, const char*> rows[] = {{754, "12:34"}, {753.999, "12:33"}, {1290, "21:30"}};
    for (const auto& [position, elapsed] : rows) {
        PlayerScrubberModel model;
        model.setTrackWidth(600);
        model.setDuration(2580.0);
        model.setPosition(position);
        EXPECT_EQ(model.elapsedText(), QString::fromUtf8(elapsed)) << position;
        // Takes a copy so it can strip the minus sign. It reads minutes and seconds only, which is
        // enough because 2580 seconds are 43 minutes.
        const auto seconds = [](QString text) {
            text.remove(u'\u2212');
            const auto parts = text.split(u':');
            return parts.at(0).toInt() * 60 + parts.at(1).toInt();
        };
        EXPECT_EQ(seconds(model.elapsedText()) + seconds(model.remainingText()), 2580) << position;
    }
}

TEST(PlayerScrubber, AClickSaysScrubbingTrueThenFalseThenSeeksOnce) {
    PlayerScrubberModel model;
    playing(model);
    Recorder recorder(model);
    // The first dragChanged begins the scrub, so a plain press already thickens the bar from 5 to
    // 8, but no seek is sent yet.
    model.dragChanged(50);
    EXPECT_EQ(recorder.events, (std::vector<std::string>{"scrub:1"}));
    EXPECT_TRUE(model.active());
    EXPECT_EQ(model.barHeight(), 8);
    model.dragEnded(50);
    // The scrub must be closed before the seek goes out; an owner that handles them in order is no
    // longer scrubbing when it seeks. 50 of 200 points is 25 s.
    EXPECT_EQ(recorder.events, (std::vector<std::string>{"scrub:1", "scrub:0", "seek:25"}));
    // Until the owner reports the new position the bar shows the old one again.
    EXPECT_NEAR(model.shownFraction(), 0.3, 1e-12);
    EXPECT_FALSE(model.dragging());
}

TEST(PlayerScrubber, ADragMovesTheDisplayOnlyAndSeeksAtRelease) {
    PlayerScrubberModel model;
    playing(model);
    Recorder recorder(model);
    const QString valueBefore = model.accessibleValue();
    model.dragChanged(20);
    // A second move within the same drag sends nothing more: the final event list has a single
    // "scrub:1".
    model.dragChanged(120);
    EXPECT_NEAR(model.shownFraction(), 0.6, 1e-12);
    EXPECT_EQ(model.elapsedText(), QStringLiteral("1:00"));
    EXPECT_EQ(model.remainingText(), QStringLiteral("\u22120:40"));
    EXPECT_EQ(model.bubbleText(), QStringLiteral("1:00"));
    // The buffered bar and the spoken value keep following the position.
    EXPECT_NEAR(model.bufferedFraction(), 0.5, 1e-12);
    EXPECT_EQ(model.accessibleValue(), valueBefore);
    model.dragChanged(900);  // off the right end
    EXPECT_EQ(model.shownFraction(), 1);
    // The release uses its own position, not the last one dragged to. That was the right end, yet
    // -40 is clamped to 0 and the seek goes to 0, not 100.
    model.dragEnded(-40);  // released off the left end
    EXPECT_EQ(recorder.events, (std::vector<std::string>{"scrub:1", "scrub:0", "seek:0"}));
}

TEST(PlayerScrubber, DisabledSendsNothing) {
    PlayerScrubberModel model;
    playing(model);
    model.setIsEnabled(false);
    Recorder recorder(model);
    model.hoverMoved(100);
    model.dragChanged(100);
    model.dragEnded(100);
    model.increment();
    model.decrement();
    EXPECT_TRUE(recorder.events.empty());
    EXPECT_FALSE(model.bubbleVisible());
    EXPECT_EQ(model.barHeight(), 5);
    // Disabling stops input only; the position and buffer are still drawn.
    EXPECT_NEAR(model.shownFraction(), 0.3, 1e-12);
    EXPECT_NEAR(model.bufferedFraction(), 0.5, 1e-12);
}

TEST(PlayerScrubber, ADragThatLosesItsSeekEndsTheScrubWithoutSeeking) {
    PlayerScrubberModel model;
    playing(model);
    Recorder recorder(model);
    model.dragChanged(100);
    // Disabled in the middle of a drag. The owner was told that scrubbing began, so it must also
    // be told that it ended, or it would stay in that state. The seek is dropped.
    model.setIsEnabled(false);
    model.dragEnded(100);
    EXPECT_EQ(recorder.events, (std::vector<std::string>{"scrub:1", "scrub:0"}));
    EXPECT_FALSE(model.dragging());

    model.setIsEnabled(true);
    recorder.events.clear();
    model.dragChanged(100);
    // A cancelled drag is closed in the same way, again without a seek.
    model.dragCancelled();
    EXPECT_EQ(recorder.events, (std::vector<std::string>{"scrub:1", "scrub:0"}));
}

TEST(PlayerScrubber, HoverBubbleStaysInsideTheTrack) {
    PlayerScrubberModel model;
    playing(model);
    model.setTrackWidth(300);
    // The bubble's centre keeps 26 points from either end: on this 300-point track it ranges from
    // 26 to 274. In between it follows the pointer exactly, as at 150.
    const std::pair<double, double> rows[] = {{0, 26}, {10, 26}, {150, 150}, {290, 274}, {400, 274}};
    for (const auto& [x, centre] : rows) {
        model.hoverMoved(x);
        EXPECT_TRUE(model.bubbleVisible());
        EXPECT_EQ(model.bubbleCenterX(), centre) << x;
    }
    EXPECT_TRUE(model.engaged());
    model.hoverExited();
    EXPECT_FALSE(model.bubbleVisible());
    EXPECT_FALSE(model.engaged());
    // A drag wins over the hover for the bubble.
    model.hoverMoved(30);
    // The drag at 150 of 300 points is 50 s; the hover at 30 would have read 0:10.
    model.dragChanged(150);
    EXPECT_EQ(model.bubbleText(), QStringLiteral("0:50"));
}

TEST(PlayerScrubber, AssistiveAdjustmentsSeekTenSecondsWithinTheTitle) {
    PlayerScrubberModel model;
    playing(model);
    Recorder recorder(model);
    // Each step starts from the position set just before it. 95 + 10 is cut to 100, 5 - 10 is
    // raised to 0, and 50 + 10 gives 60 with no limit in play.
    model.setPosition(95);
    model.increment();
    model.setPosition(5);
    model.decrement();
    model.setPosition(50);
    model.increment();
    EXPECT_EQ(recorder.events, (std::vector<std::string>{"seek:100", "seek:0", "seek:60"}));
    // The spoken value still says 50 seconds after the request for 60, because the owner has not
    // reported a new position.
    EXPECT_EQ(model.accessibleValue(), QStringLiteral("50 seconds of 1 minute, 40 seconds"));
}

TEST(PlayerScrubber, NotifiesOnlyOnChange) {
    PlayerScrubberModel model;
    playing(model);
    QSignalSpy position(&model, &PlayerScrubberModel::positionChanged);
    QSignalSpy elapsed(&model, &PlayerScrubberModel::elapsedTextChanged);
    QSignalSpy fraction(&model, &PlayerScrubberModel::shownFractionChanged);
    model.setPosition(30);
    EXPECT_EQ(position.count(), 0);
    // The fraction goes from 0.3 to 0.304 and is announced, while the label stays at 0:30 and is
    // not.
    model.setPosition(30.4);  // same second on the clock
    EXPECT_EQ(position.count(), 1);
    EXPECT_EQ(fraction.count(), 1);
    EXPECT_EQ(elapsed.count(), 0);
    model.setTrackWidth(0);  // measured as 1
    EXPECT_EQ(model.trackWidth(), 1);
}

TEST(PlayerSlider, ClicksAndDragsAskForTheValueUnderThePointer) {
    PlayerSliderModel slider;
    slider.setTrackWidth(84);
    std::vector<double> asked;
    QObject::connect(&slider, &PlayerSliderModel::changeRequested, &slider, [&](double v) { asked.push_back(v); });
    // 21 of 84 points asks for 0.25 at once, without waiting for the release.
    slider.dragChanged(21);
    EXPECT_TRUE(slider.dragging());
    EXPECT_TRUE(slider.active());
    EXPECT_EQ(slider.barHeight(), 6);
    slider.dragChanged(42);
    slider.dragChanged(200);
    slider.dragChanged(-5);
    // Takes no position and asks for nothing more, so the four drag steps give exactly four
    // requests. The last two, at 200 and -5, were clamped to 1 and 0.
    slider.dragEnded();
    EXPECT_EQ(asked, (std::vector<double>{0.25, 0.5, 1, 0}));
    EXPECT_FALSE(slider.active());
    // It never moves by itself.
    EXPECT_EQ(slider.value(), 0);
}

TEST(PlayerSlider, GeometryAndAssistiveSteps) {
    PlayerSliderModel slider;
    slider.setTrackWidth(84);
    EXPECT_EQ(slider.fillWidth(), 0);
    EXPECT_EQ(slider.knobCenter(), 0);
    slider.setValue(1);
    EXPECT_EQ(slider.fillWidth(), 84);
    EXPECT_EQ(slider.knobCenter(), 84);
    EXPECT_EQ(slider.accessibleValue(), QStringLiteral("100%"));
    // Hovering alone makes the slider active, with no drag under way.
    slider.setHovering(true);
    EXPECT_TRUE(slider.active());

    std::vector<double> asked;
    QObject::connect(&slider, &PlayerSliderModel::changeRequested, &slider, [&](double v) { asked.push_back(v); });
    // A step is 0.1 of the range, kept within 0 and 1: 0.95 goes to 1 and 0.05 to 0. The value is
    // set anew each time because a request does not change it.
    slider.setValue(0.95);
    slider.increment();
    slider.setValue(0.05);
    slider.decrement();
    slider.setValue(0.4);
    slider.increment();
    ASSERT_EQ(asked.size(), 3u);
    EXPECT_EQ(asked[0], 1);
    EXPECT_EQ(asked[1], 0);
    // Adding 0.1 to 0.4 may round, so this is compared with a tolerance; the clamped results are
    // exact.
    EXPECT_NEAR(asked[2], 0.5, 1e-12);
}
