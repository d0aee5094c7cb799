// Clicks over the video: a single click waits for the double-click interval, double and triple
// clicks act at their releases, a drag is never a click.
#include <gtest/gtest.h>

#include "app/player/ClickGestures.hpp"

namespace pellora::app {
namespace {

using namespace std::chrono_literals;

// Presses, drags and releases go into a ClickGestures whose two callbacks only count, so a test
// reads what the gestures were taken for from clicks and doubleClicks. Time is virtual, and a
// single click shows up only once the scheduler has been advanced past the interval.
class ClickGesturesTest : public ::testing::Test {
protected:
    ClickGesturesTest() {
        gestures.onClick = [this] { ++clicks; };
        gestures.onDoubleClick = [this] { ++doubleClicks; };
    }
    void click(QPointF at = {10, 10}) {
        gestures.press(at);
        gestures.release();
    }

    std::shared_ptr<ui::VirtualScheduler> scheduler = std::make_shared<ui::VirtualScheduler>();
    std::chrono::milliseconds interval = 400ms;
    // The scheduler must be declared before this member, which takes it during construction. The
    // interval is passed as a function, so a test can change it midway.
    ClickGestures gestures{scheduler, [this] { return interval; }, 5};
    int clicks = 0;
    int doubleClicks = 0;
};

TEST_F(ClickGesturesTest, ASingleClickActsAfterTheIntervalAndNotBefore) {
    click();
    scheduler->advance(399ms);
    EXPECT_EQ(clicks, 0);
    scheduler->advance(1ms);
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(doubleClicks, 0);
}

TEST_F(ClickGesturesTest, DoubleAndTripleClicksActAtOnceAndSuppressTheSingleClick) {
    click();
    scheduler->advance(100ms);
    click();
    EXPECT_EQ(doubleClicks, 1);
    scheduler->advance(100ms);
    // The third click comes 100ms after the second and pairs with it, so three clicks give two
    // double clicks.
    click();
    EXPECT_EQ(doubleClicks, 2);
    scheduler->advance(2s);
    EXPECT_EQ(clicks, 0);
}

TEST_F(ClickGesturesTest, ClicksFurtherApartThanTheIntervalOrTheDistanceAreSingleClicks) {
    click();
    scheduler->advance(500ms);
    click();
    scheduler->advance(500ms);
    EXPECT_EQ(clicks, 2);
    // These two are only 50ms apart but 90 units apart across, so both count singly and the total
    // goes from 2 to 4.
    click({10, 10});
    scheduler->advance(50ms);
    click({100, 10});
    scheduler->advance(500ms);
    EXPECT_EQ(clicks, 4);
    EXPECT_EQ(doubleClicks, 0);
}

TEST_F(ClickGesturesTest, ADragMovesTheWindowOnlyOutsideFullScreenAndIsNeverAClick) {
    gestures.press({10, 10});
    EXPECT_TRUE(gestures.drag(true));
    EXPECT_FALSE(gestures.drag(true));  // already under way
    gestures.release();
    // A full second is well past the 400ms interval, so a click left waiting would have been
    // counted by now.
    scheduler->advance(1s);
    EXPECT_EQ(clicks, 0);

    // In full screen nothing drags, so the release is a click.
    gestures.press({10, 10});
    EXPECT_FALSE(gestures.drag(false));
    gestures.release();
    scheduler->advance(1s);
    EXPECT_EQ(clicks, 1);
}

TEST_F(ClickGesturesTest, APendingClickCallsTheActionInPlaceWhenItRunsAndReadsTheIntervalEachTime) {
    click();
    int replaced = 0;
    // The action is swapped after the release but before the 400ms are over, and the new one runs,
    // so onClick is read when the wait ends and not when the click is made.
    gestures.onClick = [&] { ++replaced; };
    scheduler->advance(400ms);
    EXPECT_EQ(replaced, 1);
    interval = 200ms;
    click();
    scheduler->advance(200ms);
    EXPECT_EQ(replaced, 2);
}

}  // namespace
}  // namespace pellora::app
