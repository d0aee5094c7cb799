#pragma once
// Every preference the application reads or writes, with its type, default and range, in one
// closed table, in three parts: the user's settings, view state, and the application's own. Code
// names a preference only through these constants (Preferences reads and writes nothing else); the
// QML `Preference` finds them by key text through findSetting().

#include <string_view>

#include "base/Setting.hpp"

namespace pellora::base::SettingKeys {

// ---- the user's settings: what the settings window and the welcome guide choose ----

// The download and library root, a path; absent (or empty) is the "Pellora" folder in the videos folder.
inline constexpr OptionalSetting<std::string> downloadFolder{"downloadFolder"};
// The name of the quality preset new titles get; absent (or no preset's name) is Balanced.
inline constexpr OptionalSetting<std::string> defaultQualityPreset{"defaultQualityPreset"};
// The theme (ui::AppearanceChoice: "system", "light", "dark"), the advanced sections of every pane,
// and two switches that are only stored.
inline constexpr Setting<std::string> appearance{"appearance", "system"};
inline constexpr Setting<bool> showAdvancedSettings{"showAdvancedSettings", false};
inline constexpr Setting<bool> launchAtLogin{"launchAtLogin", false};
inline constexpr Setting<bool> menuBarExtra{"menuBarExtra", true};
// Overrides of the desktop's Reduce Motion and Reduce Transparency; absent follows the desktop.
inline constexpr OptionalSetting<bool> reduceMotion{"accessibility.reduceMotion"};
inline constexpr OptionalSetting<bool> reduceTransparency{"accessibility.reduceTransparency"};

// ---- view state: where the windows were left, kept across launches ----

// The pane the settings window shows ("general", "library", "metadata", "indexers", "downloads",
// "streaming", "playback", "subtitles").
inline constexpr Setting<std::string> settingsTab{"settings.tab", "general"};
// The poster width of the library grid and search, and the recent searches as a JSON array of
// texts, newest first.
inline constexpr Setting<double> libraryPosterWidth{"library.posterWidth", 160, {.lowest = 110, .highest = 260}};
inline constexpr Setting<std::string> recentSearches{"search.recent", "[]"};
// The player's last volume, 0…1, and its window's last frame ("x y width height").
inline constexpr OptionalSetting<double> playerVolume{"player.volume"};
inline constexpr OptionalSetting<std::string> playerWindowFrame{"PelloraPlayerWindow"};

// ---- the application's own: start-up modes and one-time jobs ----

// Start-up modes: the simulated catalogue, the fixture services, the offline demo.
inline constexpr Setting<bool> mockData{"mockData", false};
inline constexpr Setting<bool> tmdbFixtures{"tmdbFixtures", false};
inline constexpr Setting<bool> demoSwarm{"demoSwarm", false};
// Seconds of each generated demo episode; 0 leaves the demo clips at their standard length.
inline constexpr Setting<double> demoEpisodeSeconds{"demoEpisodeSeconds", 0};
// The image service's base address, its "/t/p/" included; absent (or empty) is TMDB's own. Fixture
// mode draws the artwork of its documents only when the images come from an address set here.
inline constexpr OptionalSetting<std::string> tmdbImageBaseURL{"tmdbImageBaseURL"};
// The demo indexer's API key; an empty value reads as the default too.
inline constexpr Setting<std::string> demoApiKey{"demoApiKey", "pellora-demo-key"};
// The sidebar destination and the title page opened at launch.
inline constexpr OptionalSetting<std::string> initialScreen{"initialScreen"};
inline constexpr OptionalSetting<std::string> initialDetail{"initialDetail"};
// One-time jobs already done: the welcome guide, the default indexer rows, the move of the legacy
// keyring's secrets.
inline constexpr Setting<bool> hasSeenWelcome{"hasSeenWelcome", false};
inline constexpr Setting<bool> defaultIndexersInstalled{"indexers.defaultProvidersInstalled.v1", false};
inline constexpr Setting<bool> keychainSecretsMigrated{"PelloraMigratedKeychainSecrets", false};

inline constexpr SettingInfo all[] = {
    // the user's settings
    downloadFolder,
    defaultQualityPreset,
    appearance,
    showAdvancedSettings,
    launchAtLogin,
    menuBarExtra,
    reduceMotion,
    reduceTransparency,
    // view state
    settingsTab,
    libraryPosterWidth,
    recentSearches,
    playerVolume,
    playerWindowFrame,
    // the application's own
    mockData,
    tmdbFixtures,
    demoSwarm,
    demoEpisodeSeconds,
    tmdbImageBaseURL,
    demoApiKey,
    initialScreen,
    initialDetail,
    hasSeenWelcome,
    defaultIndexersInstalled,
    keychainSecretsMigrated,
};

}  // namespace pellora::base::SettingKeys

namespace pellora::base {

// The table's entry for a key text, or null for a key the table lacks.
constexpr const SettingInfo* findSetting(std::string_view key) {
    for (const SettingInfo& info : SettingKeys::all) {
        if (info.key == key) return &info;
    }
    return nullptr;
}

namespace detail {
constexpr bool settingKeysAreUnique() {
    for (const SettingInfo& info : SettingKeys::all) {
        if (findSetting(info.key) != &info) return false;
    }
    return true;
}
static_assert(settingKeysAreUnique(), "a preference key is in the table twice");
}  // namespace detail

}  // namespace pellora::base
