// The running download's texts shared by the activity row and the title page: the readiness
// threshold, the "ready in" estimate, and samples that are not finite or negative.
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "app/display/DownloadStatusText.hpp"

using namespace pellora::app;

namespace {

// NaN compares false with every number, so a range check by comparison alone can let it through.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

TEST(DownloadStatusTextTest, ReadyInFollowsThePaceToTheThreshold) {
    // The share still missing up to 0.04 is divided by the share still missing overall, then
    // multiplied by the remaining time: 0.04 / 1 * 1000 = 40, and 0.02 / 0.98 * 490 = 10. At the
    // threshold nothing is left to wait for.
    EXPECT_DOUBLE_EQ(readyInSeconds(0, 1000), 40);
    EXPECT_NEAR(readyInSeconds(0.02, 490), 10, 1e-9);
    EXPECT_EQ(readyInSeconds(0.04, 490), 0);
    // Close to done the divisor is held at 0.01 rather than reaching zero.
    EXPECT_NEAR(readyInSeconds(0, 0), 0, 1e-12);
}

TEST(DownloadStatusTextTest, ThresholdDecidesTheWording) {
    // Just below the 0.04 threshold, so the wording still promises readiness.
    const auto below = downloadStatusText({.fraction = 0.039, .etaSeconds = 600, .bytesPerSecond = 1.5e6});
    EXPECT_FALSE(below.readyToWatch);
    EXPECT_EQ(below.headline, QString::fromUtf8("Downloading \u00B7 almost ready to watch"));
    EXPECT_TRUE(below.activityLine.startsWith(QStringLiteral("Ready to watch in ")))
        << below.activityLine.toStdString();

    // The threshold itself counts as ready. 720 seconds become 12 minutes, and speed uses decimal
    // megabytes. The activity line puts the time before the percentage, the detail after it.
    const auto at = downloadStatusText({.fraction = 0.04, .etaSeconds = 720, .bytesPerSecond = 1.5e6});
    EXPECT_TRUE(at.readyToWatch);
    EXPECT_EQ(at.headline, QString::fromUtf8("Downloading \u00B7 ready to watch now"));
    EXPECT_EQ(at.activityLine, QString::fromUtf8("Ready to watch  \u00B7  ~12 min left  \u00B7  4%  \u00B7  1.5 MB/s"));
    EXPECT_EQ(at.detail, QString::fromUtf8("4%  \u00B7  ~12 min left  \u00B7  1.5 MB/s"));
}

TEST(DownloadStatusTextTest, DetailShowsOnlyWhatIsKnown) {
    // An unknown part is left out together with its separator.
    EXPECT_EQ(downloadStatusText({.fraction = 0.5}).detail, QStringLiteral("50%"));
    EXPECT_EQ(downloadStatusText({.fraction = 0.5, .etaSeconds = 30}).detail,
              QString::fromUtf8("50%  \u00B7  under a minute left"));
    // Without a speed the activity line ends with the percentage; an unknown time counts as none.
    EXPECT_EQ(downloadStatusText({.fraction = 0}).activityLine,
              QString::fromUtf8("Ready to watch in under a minute  \u00B7  0%"));
}

TEST(DownloadStatusTextTest, SamplesThatAreNotFiniteOrNegativeNeverReachTheText) {
    struct Case {
        DownloadProgress progress;
        double fraction;
        const char* detail;
    };
    // NaN and negative fractions become 0, and those above 1, infinity included, become 1. A time
    // or speed that is negative or not finite is treated as unknown and left out.
    const Case cases[] = {
        {{.fraction = kNaN}, 0, "0%"},
        {{.fraction = -0.5}, 0, "0%"},
        {{.fraction = 1.7}, 1, "100%"},
        {{.fraction = kInf}, 1, "100%"},
        {{.fraction = 0.5, .etaSeconds = kNaN, .bytesPerSecond = kInf}, 0.5, "50%"},
        {{.fraction = 0.5, .etaSeconds = -20, .bytesPerSecond = -1}, 0.5, "50%"},
    };
    for (const auto& c : cases) {
        const auto status = downloadStatusText(c.progress);
        EXPECT_EQ(status.fraction, c.fraction);
        EXPECT_EQ(status.detail, QString::fromUtf8(c.detail));
        EXPECT_FALSE(status.activityLine.contains(QStringLiteral("nan"), Qt::CaseInsensitive));
        // The wording itself contains no hyphen, so one here would be the sign of a negative
        // number.
        EXPECT_FALSE(status.activityLine.contains(u'-'));
    }
    // NaN counts as 0, which lies below the threshold.
    EXPECT_FALSE(downloadStatusText({.fraction = kNaN}).readyToWatch);
}

TEST(DownloadStatusTextTest, ActivityTimeFallsBackToTheItemsTotal) {
    // A usable time wins over the estimate, which would be 500 here. Without one, the remaining
    // share of the total is used: 0.75 * 1000 = 750.
    EXPECT_EQ(activityEtaSeconds(90, 0.5, 1000), 90);
    EXPECT_EQ(activityEtaSeconds(std::nullopt, 0.25, 1000), 750);
    EXPECT_EQ(activityEtaSeconds(kNaN, 0.25, 1000), 750);
    // With no usable total either, the result is 0, which the texts treat as unknown.
    EXPECT_EQ(activityEtaSeconds(std::nullopt, 0.25, std::nullopt), 0);
    EXPECT_EQ(activityEtaSeconds(std::nullopt, kNaN, -5), 0);
}

}  // namespace
