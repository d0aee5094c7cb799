#include <memory>

#include <QSignalSpy>

#include <gtest/gtest.h>

#include "base/SettingKeys.hpp"
#include "support/TempDir.hpp"
#include "ui/design/Accessibility.hpp"

using namespace pellora;
using ui::AccessibilitySettings;

TEST(Accessibility, PreferenceOverridesTheDesktopAndChangesApplyLive) {
    test::TempDir dir;
    auto preferences = std::make_shared<base::Preferences>(dir / "preferences.json");
    AccessibilitySettings settings(preferences, false);
    EXPECT_FALSE(settings.reduceMotion());
    EXPECT_FALSE(settings.reduceTransparency());

    QSignalSpy motion(&settings, &AccessibilitySettings::reduceMotionChanged);
    QSignalSpy transparency(&settings, &AccessibilitySettings::reduceTransparencyChanged);
    settings.setDesktopValues(true, std::nullopt);
    EXPECT_TRUE(settings.reduceMotion());
    EXPECT_EQ(motion.count(), 1);
    settings.setDesktopValues(true, std::nullopt);  // no change, no signal
    EXPECT_EQ(motion.count(), 1);

    // The preference wins over the desktop in both directions, and is heard without a restart.
    preferences->set(base::SettingKeys::reduceMotion, false);
    preferences->set(base::SettingKeys::reduceTransparency, true);
    QCoreApplication::processEvents();
    EXPECT_FALSE(settings.reduceMotion());
    EXPECT_TRUE(settings.reduceTransparency());
    EXPECT_EQ(transparency.count(), 1);
    settings.setDesktopValues(true, false);
    EXPECT_FALSE(settings.reduceMotion());
    EXPECT_TRUE(settings.reduceTransparency());

    // Removing the override returns to what the desktop says.
    preferences->remove(base::SettingKeys::reduceMotion);
    QCoreApplication::processEvents();
    EXPECT_TRUE(settings.reduceMotion());
}

TEST(Accessibility, CommandLineOverlayPinsTheValues) {
    test::TempDir dir;
    auto preferences = std::make_shared<base::Preferences>(
        dir / "preferences.json",
        std::vector<std::string>{"-accessibility.reduceMotion", "YES", "-accessibility.reduceTransparency", "NO"});
    AccessibilitySettings settings(preferences, false);
    settings.setDesktopValues(false, true);
    EXPECT_TRUE(settings.reduceMotion());
    EXPECT_FALSE(settings.reduceTransparency());
}
