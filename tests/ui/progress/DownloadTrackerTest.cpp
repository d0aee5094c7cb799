/*
 * Checks how a tracker shares one progress stream of the library among its consumers and turns the
 * batches into one ProgressBox per download. The stream is open only while there is a consumer and
 * the app is visible. Opening, reading and closing run as work queued on the main context, so a
 * test must call settle() after acquiring, releasing, pushing or changing visibility before it
 * checks the result.
 */
#include <QSignalSpy>

#include <gtest/gtest.h>

#include "support/FakeLifecycleEvents.hpp"
#include "ui/MainExecutor.hpp"
#include "ui/Scheduler.hpp"
#include "ui/lifecycle/AppLifecycle.hpp"
#include "ui/progress/DownloadTracker.hpp"
#include "ui/support/FakeLibrary.hpp"

using namespace pellora::ui;

namespace {

// The member order matters: the lifecycle refers to the events and the scheduler, and the tracker
// gets the lifecycle's address. Being declared last, the tracker is destroyed first.
struct TrackerFixture : ::testing::Test {
    std::shared_ptr<pellora::test::FakeLibrary> library = std::make_shared<pellora::test::FakeLibrary>();
    pellora::test::FakeLifecycleEvents events;
    VirtualScheduler scheduler;
    int purges = 0;
    AppLifecycle lifecycle{events, scheduler, [this] { ++purges; }};
    std::unique_ptr<DownloadTracker> tracker = std::make_unique<DownloadTracker>(library, &lifecycle);

    TrackerFixture() { lifecycle.start(); }
    void settle() { MainContext::drain(); }
};

ProgressUpdate update(const char* id, double fraction, std::optional<double> eta = std::nullopt,
                      std::optional<double> rate = std::nullopt) {
    return {QString::fromUtf8(id), fraction, eta, rate};
}

}  // namespace

TEST_F(TrackerFixture, ConsumersShareOneStreamAndTheLastReleaseEndsIt) {
    tracker->acquire();
    tracker->acquire();
    settle();
    // made() counts the streams ever opened, open() those open now. Two consumers have led to one
    // stream.
    EXPECT_EQ(library->made(), 1);
    tracker->release();
    settle();
    EXPECT_EQ(library->open(), 1);
    tracker->release();
    settle();
    EXPECT_EQ(library->open(), 0);
    // One release too many. The count must stay at 0; if it fell to -1, the next acquire would
    // only bring it back to 0 and no second stream would open.
    tracker->release();
    EXPECT_EQ(tracker->consumers(), 0);
    tracker->acquire();
    settle();
    EXPECT_EQ(library->made(), 2);
}

TEST_F(TrackerFixture, FollowsOnlyWhileVisible) {
    events.setVisible(false);
    // The consumer is counted while hidden, but its stream waits until the app is visible.
    tracker->acquire();
    settle();
    EXPECT_EQ(library->made(), 0);
    events.setVisible(true);
    settle();
    EXPECT_EQ(library->made(), 1);
    events.setVisible(false);
    settle();
    EXPECT_EQ(library->open(), 0);
    events.setVisible(true);
    settle();
    EXPECT_EQ(library->made(), 2);
    // With no consumer left, going hidden and visible again must not reopen a stream, so the total
    // stays at 2.
    tracker->release();
    events.setVisible(false);
    events.setVisible(true);
    settle();
    EXPECT_EQ(library->made(), 2);
}

TEST_F(TrackerFixture, BatchesNotifyOnlyTheFieldsThatChanged) {
    tracker->acquire();
    settle();
    EXPECT_EQ(tracker->box(QStringLiteral("a")), nullptr);
    QSignalSpy generation(tracker.get(), &DownloadTracker::boxGenerationChanged);
    library->push({update("a", 0.1, 30.0, 1000.0), update("b", 0.2)});
    settle();
    // The generation rises once for each new box, not once per batch: "a" and "b" are both new
    // here. Later batches for known ids leave it at 2.
    EXPECT_EQ(generation.count(), 2);
    ProgressBox* a = tracker->box(QStringLiteral("a"));
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->fraction(), 0.1);

    QSignalSpy fraction(a, &ProgressBox::fractionChanged);
    QSignalSpy eta(a, &ProgressBox::etaSecondsChanged);
    QSignalSpy rate(a, &ProgressBox::bytesPerSecondChanged);
    library->push({update("a", 0.1, 30.0, 1000.0), update("b", 0.2)});
    settle();
    EXPECT_EQ(fraction.count() + eta.count() + rate.count(), 0);
    EXPECT_EQ(generation.count(), 2);

    library->push({update("a", 0.1, 30.0, 2000.0)});
    settle();
    EXPECT_EQ(rate.count(), 1);
    EXPECT_EQ(fraction.count() + eta.count(), 0);

    // An absent estimate clears it; a NaN fraction always counts as a change.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Both updates come in one batch. The fraction is announced twice because NaN differs even
    // from itself, the estimate only once because the second update finds it already cleared.
    library->push({update("a", nan, std::nullopt, 2000.0), update("a", nan, std::nullopt, 2000.0)});
    settle();
    EXPECT_EQ(eta.count(), 1);
    EXPECT_FALSE(a->etaSeconds());
    EXPECT_EQ(fraction.count(), 2);

    // A download that stops appearing keeps its last values.
    library->push({update("b", 0.3)});
    settle();
    EXPECT_TRUE(std::isnan(tracker->box(QStringLiteral("a"))->fraction()));
}

TEST_F(TrackerFixture, SeedWorksWhileIdle) {
    // Two updates for one id make a single box, and the later value wins. No settle() is needed,
    // since seeding takes effect during the call.
    tracker->seed({update("x", 0.5), update("x", 0.6)});
    EXPECT_EQ(tracker->boxGeneration(), 1);
    EXPECT_EQ(tracker->box(QStringLiteral("x"))->fraction(), 0.6);
    EXPECT_EQ(library->made(), 0);
}

TEST_F(TrackerFixture, TheReadingTaskStopsWhenTheTrackerGoes) {
    tracker->acquire();
    settle();
    library->push({update("a", 0.1)});
    // The pushed update has not been read yet when the tracker is destroyed, so settle() runs the
    // remaining work without it. That work has to end by closing the stream.
    tracker.reset();
    settle();
    EXPECT_EQ(library->open(), 0);
}
