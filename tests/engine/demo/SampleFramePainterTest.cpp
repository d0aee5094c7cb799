/*
 * Tests a painter that draws numbered video frames into a BGRA buffer owned by the caller. The
 * time code and colour helpers are checked against worked values; the drawing is checked by
 * painting whole frames and then probing pixels or comparing all bytes. The specs share one set of
 * defaults, so two pictures differ only through the size, text or frame number that a test
 * changes.
 */
#include "engine/demo/SampleFramePainter.hpp"

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace pellora::engine {
namespace {

using SampleVideoGenerator::Spec;

// The duration and rate amount to 240 frames, but the tests pass their own frame counts to
// paint(), such as 50, 10 or 1.
Spec specOfSize(int width, int height) {
    return Spec{.title = "Pellora Test Pattern",
                .subtitle = "S01E01 \u00B7 Episode 1",
                .duration = 10,
                .width = width,
                .height = height,
                .framesPerSecond = 24,
                .hue = 0.58,
                .bitsPerSecond = 2500000};
}

// A painted BGRA picture, top row first.
struct Picture {
    int width;
    int height;
    std::vector<std::uint8_t> bytes;

    // Rows are packed without padding, 4 bytes a pixel: at width 192, column 2 of row 105 starts
    // at (105 * 192 + 2) * 4 = 80648. Nothing checks the range, and the pointer is valid only as
    // long as the picture's bytes are.
    const std::uint8_t* at(int col, int row) const {
        return &bytes[(static_cast<std::size_t>(row) * static_cast<std::size_t>(width) +
                       static_cast<std::size_t>(col)) *
                      4];
    }
};

Picture paint(const Spec& spec, long long index, long long frameCount) {
    Picture picture{
        spec.width, spec.height,
        std::vector<std::uint8_t>(static_cast<std::size_t>(spec.width) * static_cast<std::size_t>(spec.height) * 4)};
    // A new painter for each call, so no state carries over from one frame to the next. The last
    // argument below is the row stride in bytes.
    SampleFramePainter painter(spec);
    painter.paint(index, frameCount, picture.bytes.data(), spec.width * 4);
    return picture;
}

// The threshold leaves room for blending at the marker's edges; alpha is not looked at.
bool isMarkerWhite(const std::uint8_t* bgra) { return bgra[0] > 220 && bgra[1] > 220 && bgra[2] > 220; }

TEST(SampleFramePainter, FormatsTheTimeCodeLocaleFree) {
    struct Case {
        double seconds;
        const char* text;
    };
    // Minutes do not roll over into hours, so 6000 s gives 100:00.0, and the half tenth in 600.25
    // is not rounded up.
    for (const Case& c : {Case{0, "00:00.0"}, Case{36.0 / 24.0, "00:01.5"}, Case{65, "01:05.0"}, Case{59.5, "00:59.5"},
                          Case{600.25, "10:00.2"}, Case{6000, "100:00.0"}}) {
        EXPECT_EQ(SampleFramePainter::timeCode(c.seconds), c.text) << c.seconds;
    }
}

TEST(SampleFramePainter, ConvertsHsvBySector) {
    struct Case {
        double hue;
        RgbColour rgb;
    };
    // Saturation 0.55 and value 0.5: chroma 0.275, the smallest component 0.225.
    for (const Case& c : {Case{0, {0.5, 0.225, 0.225}}, Case{1.0 / 6, {0.5, 0.5, 0.225}}, Case{0.5, {0.225, 0.5, 0.5}},
                          Case{0.75, {0.3625, 0.225, 0.5}}, Case{1, {0.5, 0.225, 0.225}}}) {
        // Hue 0.75 lies at 0.75 * 6 = 4.5, halfway from blue to magenta, so red is 0.225 + 0.275 /
        // 2 = 0.3625. Hue 1 wraps round to the red of hue 0.
        const RgbColour rgb = SampleFramePainter::hsv(c.hue, 0.55, 0.5);
        EXPECT_NEAR(rgb.red, c.rgb.red, 1e-9) << c.hue;
        EXPECT_NEAR(rgb.green, c.rgb.green, 1e-9) << c.hue;
        EXPECT_NEAR(rgb.blue, c.rgb.blue, 1e-9) << c.hue;
    }
}

TEST(SampleFramePainter, SweepMarkerCrossesFromLeftEdgeToRightEdge) {
    const Spec spec = specOfSize(192, 108);
    const int row = spec.height - 3;  // near the bottom, below the captions
    const Picture first = paint(spec, 0, 50);
    EXPECT_TRUE(isMarkerWhite(first.at(2, row)));
    EXPECT_FALSE(isMarkerWhite(first.at(spec.width - 3, row)));

    const Picture last = paint(spec, 49, 50);
    EXPECT_FALSE(isMarkerWhite(last.at(2, row)));
    EXPECT_TRUE(isMarkerWhite(last.at(spec.width - 3, row)));

    // With one frame there is no span to sweep: dividing by the frame count less one would divide
    // by zero. The marker is expected at the left edge.
    const Picture single = paint(spec, 0, 1);
    EXPECT_TRUE(isMarkerWhite(single.at(2, row)));
}

TEST(SampleFramePainter, BouncingSquareIsFiftySixPixelsAtEverySize) {
    for (const auto& [width, height] : {std::pair{640, 360}, std::pair{1280, 720}}) {
        const Spec spec = specOfSize(width, height);
        const Picture picture = paint(spec, 0, 10);  // t = 0: the square rests at y = 0.1 x height
        const double left = 0.12 * width;
        const double bottom = 0.1 * height;
        // The square's bottom is measured upwards from the picture's lower edge, while rows count
        // down from the top. At 640x360 the bottom is 36, so the middle row is 360 - 36 - 28 =
        // 296.
        const int middleRow = static_cast<int>(height - bottom - 28);
        const int middleCol = static_cast<int>(left + 28);
        // Coverage of each pixel by the square, read from the blue channel (the square has 26, the
        // background beside it far more).
        auto covered = [&](int col, int row, const std::uint8_t* background) {
            return (background[0] - picture.at(col, row)[0]) / static_cast<double>(background[0] - 26);
        };
        double across = 0;
        const std::uint8_t* rowBackground = picture.at(static_cast<int>(left) - 10, middleRow);
        // Summing coverage measures the width even when the edges fall between pixels. At width
        // 640 the square spans 76.8 to 132.8: 0.2 of one column, 55 whole ones and 0.8 of the last
        // add up to 56.
        for (int col = static_cast<int>(left) - 4; col < static_cast<int>(left) + 62; ++col) {
            across += covered(col, middleRow, rowBackground);
        }
        double down = 0;
        for (int row = static_cast<int>(height - bottom) - 62; row < static_cast<int>(height - bottom) + 4; ++row) {
            // The background is sampled afresh in each row, so a shade that changes down the
            // picture does not distort the sum.
            down += covered(middleCol, row, picture.at(static_cast<int>(left) - 10, row));
        }
        EXPECT_NEAR(across, 56, 0.6) << width << "x" << height;
        EXPECT_NEAR(down, 56, 0.6) << width << "x" << height;
    }
}

TEST(SampleFramePainter, DrawsTheTitleInUpperCaseAndTheSubtitleAsGiven) {
    Spec lower = specOfSize(320, 180);
    lower.title = "pellora test pattern";
    Spec upper = lower;
    upper.title = "PELLORA TEST PATTERN";
    EXPECT_EQ(paint(lower, 3, 10).bytes, paint(upper, 3, 10).bytes);

    Spec shouted = lower;
    // Only the case of the subtitle differs, so the pictures would match if it were upper-cased
    // like the title.
    shouted.subtitle = "S01E01 \u00B7 EPISODE 1";
    EXPECT_NE(paint(lower, 3, 10).bytes, paint(shouted, 3, 10).bytes);
}

TEST(SampleFramePainter, CaptionsChangeWithTheFrameAndStayInsideTinyPictures) {
    const Spec spec = specOfSize(320, 180);
    // Whole frames are compared, so any part that moves with the frame can make them differ, not
    // just the captions.
    EXPECT_NE(paint(spec, 1, 10).bytes, paint(spec, 2, 10).bytes);

    const Picture tiny = paint(specOfSize(2, 2), 0, 1);
    EXPECT_EQ(tiny.bytes.size(), 16u);
    // The buffer starts out zeroed, so an alpha of 255 in the last pixel shows that painting
    // reached the end.
    EXPECT_EQ(tiny.at(1, 1)[3], 255);
}

}  // namespace
}  // namespace pellora::engine
