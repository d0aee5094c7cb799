#pragma once
// Where Pellora keeps its files, after the XDG base directory and user directory conventions:
// the database and secrets under $XDG_DATA_HOME/Pellora, caches under $XDG_CACHE_HOME/Pellora,
// preferences under $XDG_CONFIG_HOME/Pellora, and the default download folder "Pellora" in the
// user's videos folder. Plain values; currentXdgFolders() may be called from any thread.

#include <filesystem>
#include <optional>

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

// The folders this process uses: the override when one is set, otherwise fromEnvironment(). When
// PELLORA_TEST is set (every test binary sets it) and there is no override, a fresh folder under the
// system's temporary folder stands in, so no test touches the user's real files.
XdgFolders currentXdgFolders();
// Replaces the folders for the rest of the process (tests); none restores the default.
void overrideXdgFolders(std::optional<XdgFolders> folders);

}  // namespace pellora::base
