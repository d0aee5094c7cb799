/*
 * Drives AppLifecycle with a fake event source and a virtual clock, so the purge delay is crossed
 * by advancing the scheduler instead of waiting. Signals go in through events, the purge callback
 * counts into purges, and the tests compare that count with imagesResident() and the visibility
 * handlers.
 */
#include <QSignalSpy>

#include <gtest/gtest.h>

#include "support/FakeLifecycleEvents.hpp"
#include "ui/Scheduler.hpp"
#include "ui/lifecycle/AppLifecycle.hpp"

using namespace pellora::ui;
using namespace std::chrono_literals;

namespace {
struct LifecycleFixture : ::testing::Test {
    pellora::test::FakeLifecycleEvents events;
    VirtualScheduler scheduler;
    int purges = 0;
    // Declared last, so events, scheduler and purges exist before it is built and outlive it.
    AppLifecycle lifecycle{events, scheduler, [this] { ++purges; }};
    LifecycleFixture() { lifecycle.start(); }
};
}  // namespace

TEST_F(LifecycleFixture, ResigningActivePurgesAfterFifteenSecondsUnlessTheAppComesBack) {
    Q_EMIT events.resignedActive();
    scheduler.advance(14s);
    Q_EMIT events.becameActive();
    scheduler.advance(10s);
    EXPECT_EQ(purges, 0);
    EXPECT_TRUE(lifecycle.imagesResident());

    Q_EMIT events.resignedActive();
    scheduler.advance(10s);
    Q_EMIT events.becameActive();
    Q_EMIT events.resignedActive();
    // The second resign starts a new delay: 24 s after the first one nothing is purged, and the
    // fifteenth second after the second one does it.
    scheduler.advance(14s);
    EXPECT_EQ(purges, 0);
    scheduler.advance(1s);
    EXPECT_EQ(purges, 1);
    EXPECT_FALSE(lifecycle.imagesResident());
    Q_EMIT events.unhidden();
    EXPECT_TRUE(lifecycle.imagesResident());
}

TEST_F(LifecycleFixture, HidingPurgesAtOnceAndCancelsTheDelayedPurge) {
    QSignalSpy resident(&lifecycle, &AppLifecycle::imagesResidentChanged);
    Q_EMIT events.resignedActive();
    Q_EMIT events.hidden();
    EXPECT_EQ(purges, 1);
    EXPECT_FALSE(lifecycle.imagesResident());
    scheduler.advance(30s);
    EXPECT_EQ(purges, 1);
    EXPECT_EQ(resident.count(), 1);
}

TEST_F(LifecycleFixture, MemoryPressurePurgesButKeepsImagesResident) {
    Q_EMIT events.memoryPressure();
    EXPECT_EQ(purges, 1);
    EXPECT_TRUE(lifecycle.imagesResident());
}

TEST_F(LifecycleFixture, VisibilityHandlersRunOncePerChange) {
    std::vector<bool> seen;
    lifecycle.onVisibilityChange([&](bool v) { seen.push_back(v); });
    events.setVisible(false);
    events.setVisible(false);
    EXPECT_EQ(seen, std::vector<bool>{false});
    std::vector<bool> late;
    lifecycle.onVisibilityChange([&](bool v) { late.push_back(v); });
    EXPECT_TRUE(late.empty());
    events.setVisible(true);
    EXPECT_EQ(seen, (std::vector<bool>{false, true}));
    EXPECT_EQ(late, std::vector<bool>{true});
    // The fixture has already called start(), so one purge here shows that a repeated call does
    // not handle each event twice.
    lifecycle.start();
    Q_EMIT events.memoryPressure();
    EXPECT_EQ(purges, 1);
}
