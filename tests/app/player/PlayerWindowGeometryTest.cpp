// The player window's first frame, its fit to a video and the aspect rule while resizing.
#include <gtest/gtest.h>

#include "app/player/PlayerWindowGeometry.hpp"

namespace pellora::app::geometry {
namespace {

// The width is 62% of the screen's, held to 800–1480, and the height is 9/16 of it, rounded: 1440
// gives 892.8 by 502, 1280 gives 793.6 and is raised to 800, 2388 gives 1480.56 and is cut to
// 1480. With no screen the result equals that of a 1440x900 one.
TEST(PlayerWindowGeometry, FirstFrameIsSixtyTwoPercentOfTheScreenWithinItsBounds) {
    EXPECT_EQ(initialContentRect(QRectF(0, 0, 1440, 900)), QRectF(273.6, 199, 892.8, 502));
    EXPECT_EQ(initialContentRect(std::nullopt), QRectF(273.6, 199, 892.8, 502));
    EXPECT_EQ(initialContentRect(QRectF(0, 0, 1280, 800)).size(), QSizeF(800, 450));
    EXPECT_EQ(initialContentRect(QRectF(0, 0, 2388, 1300)).size(), QSizeF(1480, 833));
    EXPECT_EQ(initialContentRect(QRectF(0, 0, 5000, 2000)).size(), QSizeF(1480, 833));
}

TEST(PlayerWindowGeometry, OnlySaneVideoSizesGiveAnAspect) {
    EXPECT_NEAR(*videoAspect(1920, 1080), 16.0 / 9.0, 1e-12);
    EXPECT_EQ(videoAspect(0, 1080), std::nullopt);
    EXPECT_EQ(videoAspect(1920, -1), std::nullopt);
    EXPECT_EQ(videoAspect(100, 1000), std::nullopt);   // 0.1
    EXPECT_EQ(videoAspect(6000, 1000), std::nullopt);  // 6
    EXPECT_EQ(videoAspect(std::nan(""), 10), std::nullopt);
}

TEST(PlayerWindowGeometry, FittingFollowsTheVideoWithinTheScreen) {
    const QRectF screen(0, 0, 1440, 900);
    const QRectF window(273.6, 199, 892.8, 502);
    struct Case {
        double width, height;
        QRectF current;
        QSizeF expected;
    };
    // The width of the current window is kept and the height follows, both rounded: 892.8 / (1920
    // / 804) = 373.9 gives 374. The height limit wins over the 640 minimum, so the portrait video
    // ends up 473 wide.
    const Case cases[] = {
        {1920, 804, window, {893, 374}},
        {1080, 1920, window, {473, 840}},                      // height limited to 900 − 60
        {1920, 1080, QRectF(0, 0, 1480, 833), {1400, 788}},    // width limited to 1440 − 40
        {1920, 1080, QRectF(100, 100, 500, 300), {640, 360}},  // never narrower than 640
    };
    for (const auto& c : cases) {
        const QRectF frame = fittedFrame(*videoAspect(c.width, c.height), c.current, screen);
        EXPECT_EQ(frame.size(), c.expected) << c.width << "x" << c.height;
        EXPECT_TRUE(screen.contains(frame)) << c.width << "x" << c.height;
    }
    // Centred on the old frame where that fits.
    const QRectF frame = fittedFrame(1920.0 / 804, window, screen);
    EXPECT_NEAR(frame.center().x(), window.center().x(), 0.5);
    EXPECT_NEAR(frame.center().y(), window.center().y(), 0.5);
    // A window near the edge is pushed back inside.
    EXPECT_EQ(fittedFrame(16.0 / 9, QRectF(1200, 700, 800, 450), screen).bottomRight(), QPointF(1440, 900));
}

// The arguments are the proposed size, the current size and the aspect. In the first case the
// width moved by 200 and the height by 10, so the height becomes 1000 / 2.
TEST(PlayerWindowGeometry, ResizingKeepsTheAspectWithTheSideThatMovedLeading) {
    const double aspect = 2.0;
    EXPECT_EQ(constrainedToAspect({1000, 410}, {800, 400}, aspect), QSizeF(1000, 500));
    EXPECT_EQ(constrainedToAspect({810, 600}, {800, 400}, aspect), QSizeF(1200, 600));
    // 300 is raised to the minimum width of 480.
    EXPECT_EQ(constrainedToAspect({300, 150}, {800, 400}, aspect), QSizeF(480, 240));
    // 500x100 already fits the aspect but is too low; height 200 then needs width 1000.
    EXPECT_EQ(constrainedToAspect({500, 100}, {800, 400}, 5.0), QSizeF(1000, 200));
}

}  // namespace
}  // namespace pellora::app::geometry
