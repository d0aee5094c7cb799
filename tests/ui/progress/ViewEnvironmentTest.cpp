/*
 * Checks how progress seeded into a tracker reaches LiveFraction values, and how
 * FollowsLiveProgress items add to the tracker's consumer count. Both are tied to the tracker
 * through the shared ViewEnvironment instance, not by a pointer handed to them, so the fixture
 * installs its tracker there before a test body runs. The value tests seed progress and read it
 * back; the last test changes visibility, activity and parents and reads the count after each
 * change.
 */
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include "ui/MainExecutor.hpp"
#include "ui/progress/DownloadTracker.hpp"
#include "ui/progress/ViewEnvironment.hpp"
#include "ui/support/FakeLibrary.hpp"

using namespace pellora::ui;

namespace {

struct LiveFixture : ::testing::Test {
    std::shared_ptr<pellora::test::FakeLibrary> library = std::make_shared<pellora::test::FakeLibrary>();
    std::unique_ptr<DownloadTracker> tracker = std::make_unique<DownloadTracker>(library, nullptr);

    LiveFixture() { ViewEnvironment::instance().setTracker(tracker.get()); }
    // The destructor body runs before the members are destroyed, so the shared environment lets go
    // of the tracker while it still exists, and the next test does not find a stale one.
    ~LiveFixture() override { ViewEnvironment::instance().setTracker(nullptr); }
};

}  // namespace

// The live value wins over the fallback once a box exists; a rate change is no news to a ring.
TEST_F(LiveFixture, FractionFollowsTheBoxElseTheFallback) {
    LiveFraction fraction;
    fraction.setProgressId(QStringLiteral("a"));
    EXPECT_FALSE(fraction.value().isValid());
    fraction.setFallback(0.3);
    EXPECT_DOUBLE_EQ(fraction.value().toDouble(), 0.3);
    EXPECT_FALSE(fraction.live());

    QSignalSpy changed(&fraction, &LiveFraction::valueChanged);
    // A value for another id sends no signal, as the fraction follows only "a".
    tracker->seed({{QStringLiteral("b"), 0.9, {}, {}}});
    EXPECT_EQ(changed.count(), 0);
    tracker->seed({{QStringLiteral("a"), 0.42, {}, {}}});
    EXPECT_TRUE(fraction.live());
    EXPECT_DOUBLE_EQ(fraction.value().toDouble(), 0.42);
    EXPECT_EQ(changed.count(), 1);
    tracker->seed({{QStringLiteral("a"), 0.42, {}, 5000.0}});
    EXPECT_EQ(changed.count(), 1);
    tracker->seed({{QStringLiteral("a"), 0.5, {}, 5000.0}});
    EXPECT_DOUBLE_EQ(fraction.value().toDouble(), 0.5);
    // The new fallback is stored but hidden by the live 0.5; it shows below once the tracker is
    // taken away.
    fraction.setFallback(0.1);
    EXPECT_DOUBLE_EQ(fraction.value().toDouble(), 0.5);

    // Without a tracker in the environment only the fallback is left.
    ViewEnvironment::instance().setTracker(nullptr);
    EXPECT_FALSE(fraction.live());
    EXPECT_DOUBLE_EQ(fraction.value().toDouble(), 0.1);
    fraction.setFallback(QVariant());
    EXPECT_FALSE(fraction.value().isValid());
}

TEST_F(LiveFixture, AGoneTrackerLeavesTheFallback) {
    LiveFraction fraction;
    fraction.setProgressId(QStringLiteral("a"));
    fraction.setFallback(0.2);
    tracker->seed({{QStringLiteral("a"), 0.7, {}, {}}});
    EXPECT_DOUBLE_EQ(fraction.value().toDouble(), 0.7);
    tracker.reset();
    EXPECT_DOUBLE_EQ(fraction.value().toDouble(), 0.2);
    EXPECT_EQ(ViewEnvironment::instance().tracker(), nullptr);
}

// A marked screen counts as a consumer while it is effectively visible in a window.
TEST_F(LiveFixture, MarkedScreensAreConsumersWhileOnScreen) {
    QQuickWindow window;
    auto* screen = new QQuickItem(window.contentItem());
    auto* mark = new FollowsLiveProgress();
    mark->setParentItem(screen);
    auto* other = new FollowsLiveProgress();
    other->setParentItem(window.contentItem());
    EXPECT_EQ(tracker->consumers(), 2);
    screen->setVisible(false);
    EXPECT_EQ(tracker->consumers(), 1);
    EXPECT_FALSE(mark->acquired());
    screen->setVisible(true);
    EXPECT_EQ(tracker->consumers(), 2);
    other->setActive(false);
    EXPECT_EQ(tracker->consumers(), 1);
    mark->setParentItem(nullptr);  // off screen
    EXPECT_EQ(tracker->consumers(), 0);
    mark->setParentItem(screen);
    EXPECT_EQ(tracker->consumers(), 1);
    // Deleting an item clears the visual parent of its children, so mark leaves the window too and
    // the count falls from 1 to 0.
    delete screen;
    EXPECT_EQ(tracker->consumers(), 0);
    MainContext::drain();
    EXPECT_EQ(library->open(), 0);
}
