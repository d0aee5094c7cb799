/*
 * Checks the design constants against each other and the motion curves against the mathematics
 * behind them. Measures are mostly compared by order or equality, so a value can be retuned
 * without touching the tests as long as the relations hold. Fonts are checked against the text
 * style they are built from. Springs are sampled along their easing curve and must agree with the
 * duration computed from the same spring.
 */
#include <cmath>

#include <gtest/gtest.h>

#include "ui/design/Motion.hpp"
#include "ui/design/Tokens.hpp"

using namespace pellora::ui;

TEST(Tokens, NamedMeasuresMatchTheirEquals) {
    EXPECT_EQ(tokens::aspectRatio::still, tokens::aspectRatio::backdrop);
    EXPECT_EQ(tokens::radius::artwork, tokens::radius::m);
    EXPECT_LT(tokens::spacing::l, tokens::spacing::gutter);
    EXPECT_LT(tokens::spacing::gutter, tokens::spacing::xl);
}

TEST(Tokens, TypographyIsInterInTheStylesWeights) {
    struct Row {
        QFont font;
        tokens::TextStyle style;
        QFont::Weight weight;
    };
    const Row rows[] = {
        {tokens::typography::heroTitle(), tokens::TextStyle::largeTitle, QFont::Bold},
        {tokens::typography::pageTitle(), tokens::TextStyle::title, QFont::Bold},
        {tokens::typography::sectionTitle(), tokens::TextStyle::title3, QFont::DemiBold},
        {tokens::typography::cardTitle(), tokens::TextStyle::subheadline, QFont::Medium},
        {tokens::typography::cardSubtitle(), tokens::TextStyle::caption, QFont::Normal},
        {tokens::typography::badge(), tokens::TextStyle::caption2, QFont::Bold},
        {tokens::typography::numeric(), tokens::TextStyle::body, QFont::Normal},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(row.font.family(), QStringLiteral("Inter"));
        // QFont takes whole pixels, so the style's size is cut to an integer before it is
        // compared.
        EXPECT_EQ(row.font.pixelSize(), static_cast<int>(tokens::textStyle(row.style).pixelSize));
        EXPECT_EQ(row.font.weight(), row.weight);
    }
    // Each style is at least as large as the next smaller one.
    EXPECT_GT(tokens::textStyle(tokens::TextStyle::largeTitle).pixelSize,
              tokens::textStyle(tokens::TextStyle::title).pixelSize);
    EXPECT_GT(tokens::textStyle(tokens::TextStyle::body).pixelSize,
              tokens::textStyle(tokens::TextStyle::caption2).pixelSize);
}

// A spring is turned into an easing curve over its settling time. For kSmooth, with a response of
// 0.38, that is 9.233 × 0.38 / 2π, about 0.558 s. The factor 9.233 is where (1 + x)e^-x has fallen
// to a thousandth.
TEST(Motion, SpringsStartAtZeroSettleAtOneAndOvershootOnlyBelowCriticalDamping) {
    struct Row {
        motion::Spring spring;
        motion::Animation animation;
        bool overshoots;
    };
    const Row rows[] = {
        {motion::kSnappy, motion::snappy(), true},
        {motion::kSmooth, motion::smooth(), false},
        {motion::kBouncy, motion::bouncy(), true},
    };
    for (const Row& row : rows) {
        const QEasingCurve& curve = row.animation.curve;
        // The ends are compared exactly: a curve that stopped at 0.999 would leave a small jump
        // when the animation ends.
        EXPECT_EQ(curve.valueForProgress(0), 0);
        EXPECT_EQ(curve.valueForProgress(1), 1);
        EXPECT_EQ(row.animation.durationMs, std::lround(motion::settlingSeconds(row.spring) * 1000));
        double peak = 0;
        // Samples in steps of a thousandth, fine enough not to step over the peak of a spring.
        for (int i = 0; i <= 1000; ++i) {
            const double v = curve.valueForProgress(i / 1000.0);
            peak = std::max(peak, v);
        }
        // Passing the target by up to a thousandth is within the settling tolerance and does not
        // count as overshoot.
        EXPECT_EQ(peak > 1.001, row.overshoots) << row.spring.response;
        // Settled: the last stretch stays within a thousandth of the target.
        for (int i = 990; i < 1000; ++i) EXPECT_NEAR(curve.valueForProgress(i / 1000.0), 1.0, 0.0011);
    }
    // A critically damped spring settles at about 9.23 / ω (ω = 2π / response).
    EXPECT_NEAR(motion::settlingSeconds(motion::kSmooth), 9.233 * 0.38 / (2 * M_PI), 0.002);
    EXPECT_LT(motion::snappy().durationMs, motion::smooth().durationMs);
}

TEST(Motion, FadeIsTheEaseOutCurve) {
    const motion::Animation fade = motion::fade();
    EXPECT_EQ(fade.durationMs, 180);
    // The curve is solved numerically, so its ends are compared with a tolerance, unlike those of
    // the springs.
    EXPECT_NEAR(fade.curve.valueForProgress(0), 0, 1e-9);
    EXPECT_NEAR(fade.curve.valueForProgress(1), 1, 1e-9);
    // Ease-out, cubic-bezier(0, 0, 0.58, 1): about 0.69 of the way at half the time.
    EXPECT_NEAR(fade.curve.valueForProgress(0.5), 0.69, 0.02);
    // Being ahead of the straight line early on is what tells an ease-out from a linear or ease-in
    // curve.
    EXPECT_GT(fade.curve.valueForProgress(0.25), 0.25);
}
