#include "base/SettingKeys.hpp"

#include <gtest/gtest.h>

#include "base/Preferences.hpp"
#include "support/PreferencesTestPeer.hpp"
#include "support/TempDir.hpp"

namespace pellora::base {
namespace {

TEST(SettingKeys, TypedReadsFallBackToTheTableDefault) {
    const test::TempDir dir;
    Preferences prefs(dir / "preferences.json", {"-library.posterWidth", "200", "-hasSeenWelcome", "YES"});
    // The one-run overlay is text; the table's type reads it.
    EXPECT_EQ(prefs.value(SettingKeys::libraryPosterWidth), 200.0);
    EXPECT_TRUE(prefs.value(SettingKeys::hasSeenWelcome));
    EXPECT_EQ(prefs.value(SettingKeys::settingsTab), "general");
    EXPECT_TRUE(prefs.value(SettingKeys::menuBarExtra));
    EXPECT_EQ(prefs.value(SettingKeys::recentSearches), "[]");
    EXPECT_EQ(prefs.value(SettingKeys::downloadFolder), std::nullopt);
    EXPECT_EQ(prefs.value(SettingKeys::playerVolume), std::nullopt);

    // A stored value the type can't read is the default, or absent for an optional preference.
    PreferencesTestPeer::set(prefs, SettingKeys::demoEpisodeSeconds.key, std::string("soon"));
    PreferencesTestPeer::set(prefs, SettingKeys::reduceMotion.key, std::string("maybe"));
    EXPECT_EQ(prefs.value(SettingKeys::demoEpisodeSeconds), 0.0);
    EXPECT_EQ(prefs.value(SettingKeys::reduceMotion), std::nullopt);

    prefs.set(SettingKeys::appearance, "dark");
    prefs.set(SettingKeys::playerVolume, 0.25);
    EXPECT_EQ(prefs.value(SettingKeys::appearance), "dark");
    EXPECT_EQ(prefs.value(SettingKeys::playerVolume), 0.25);
    prefs.remove(SettingKeys::appearance);
    prefs.remove(SettingKeys::playerVolume);
    EXPECT_EQ(prefs.value(SettingKeys::appearance), "system");
    EXPECT_EQ(prefs.value(SettingKeys::playerVolume), std::nullopt);
}

TEST(SettingKeys, EveryKeyIsFoundByItsText) {
    for (const SettingInfo& info : SettingKeys::all) {
        EXPECT_EQ(findSetting(info.key), &info) << info.key;
    }
    EXPECT_EQ(findSetting("settings.Tab"), nullptr);
    EXPECT_EQ(findSetting(""), nullptr);
}

}  // namespace
}  // namespace pellora::base
