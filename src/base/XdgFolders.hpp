#pragma once
// Where Pellora keeps its files, after the XDG base directory and user directory conventions:
// the database and secrets under $XDG_DATA_HOME/Pellora, caches under $XDG_CACHE_HOME/Pellora,
// preferences under $XDG_CONFIG_HOME/Pellora, and the default download folder "Pellora" in the
// user's videos folder. Plain values; currentXdgFolders() may be called from any thread.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace pellora::base {

struct XdgFolders {
    std::filesystem::path dataHome;    // $XDG_DATA_HOME, else ~/.local/share
    std::filesystem::path cacheHome;   // $XDG_CACHE_HOME, else ~/.cache
    std::filesystem::path configHome;  // $XDG_CONFIG_HOME, else ~/.config
    std::filesystem::path videos;      // XDG_VIDEOS_DIR of user-dirs.dirs, else ~/Videos

    // Read from the environment and $XDG_CONFIG_HOME/user-dirs.dirs; relative XDG_* values are
    // ignored, as the convention asks.
    static XdgFolders fromEnvironment();
    // Everything below one folder (data, cache, config, Videos): for tests and sandboxes.
    static XdgFolders under(const std::filesystem::path& root);

    std::filesystem::path pelloraData() const { return dataHome / "Pellora"; }
    std::filesystem::path pelloraCache() const { return cacheHome / "Pellora"; }
    std::filesystem::path pelloraConfig() const { return configHome / "Pellora"; }
    std::filesystem::path defaultDownloadFolder() const { return videos / "Pellora"; }

    friend bool operator==(const XdgFolders&, const XdgFolders&) = default;
};

// What an XDG base-directory variable may be used as, or none: the rules hold relative paths invalid,
// so a `…_DIRS` list keeps only its absolute entries and any other variable only an absolute path.
std::optional<std::string> validXdgValue(std::string_view name, std::string_view value);
// Takes the invalid values of the base-directory variables (XDG_DATA_HOME, XDG_CONFIG_HOME,
// XDG_STATE_HOME, XDG_CACHE_HOME, XDG_RUNTIME_DIR, XDG_DATA_DIRS, XDG_CONFIG_DIRS) out of this
// process's environment, so Qt, the libraries and the programs it starts fall back to the defaults
// as this process does. Changes the environment: call it first in main, before any thread starts.
void dropInvalidXdgValues();
// $XDG_RUNTIME_DIR when it is valid.
std::optional<std::filesystem::path> xdgRuntimeFolder();

// The folders this process uses: the override when one is set, otherwise fromEnvironment(). When
// PELLORA_TEST is set (every test binary sets it) and there is no override, a fresh folder under the
// system's temporary folder stands in, so no test touches the user's real files.
XdgFolders currentXdgFolders();
// Replaces the folders for the rest of the process (tests); none restores the default.
void overrideXdgFolders(std::optional<XdgFolders> folders);

}  // namespace pellora::base
