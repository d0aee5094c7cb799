/*
 * Checks how the XDG folders are worked out from environment variables and the user-dirs.dirs
 * file, and which values count as invalid. Tests that change variables do so through a scoped
 * helper that restores them, since the environment is shared by the whole process. Folders that
 * tests write to or compare against are mostly temporary ones. The last test replaces the
 * process-wide folders and has to clear that override itself.
 */
#include "base/XdgFolders.hpp"

#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "support/TempDir.hpp"

namespace pellora::base {
namespace {

// Sets environment variables for one test and puts the old values back.
class ScopedEnvironment {
public:
    // Records the present value before changing it; a null value removes the variable. The old
    // text is copied into a string because setenv or unsetenv may invalidate the pointer from
    // getenv.
    void set(const char* name, const char* value) {
        const char* old = std::getenv(name);
        m_saved.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
        if (value) {
            ::setenv(name, value, 1);
        } else {
            ::unsetenv(name);
        }
    }
    // Goes backwards so that a name set twice ends with its oldest value. If XDG_RUNTIME_DIR is
    // set to "run" and later to "/run/user/7", the second entry is undone first and the first
    // entry then brings back what was there before the test.
    ~ScopedEnvironment() {
        for (auto it = m_saved.rbegin(); it != m_saved.rend(); ++it) {
            if (it->second) {
                ::setenv(it->first.c_str(), it->second->c_str(), 1);
            } else {
                ::unsetenv(it->first.c_str());
            }
        }
    }

private:
    // An empty optional means the variable was not set, which differs from being set to an empty
    // string.
    std::vector<std::pair<std::string, std::optional<std::string>>> m_saved;
};

TEST(XdgFolders, DefaultsBelowHomeAndIgnoresRelativeValues) {
    const test::TempDir home;
    // Declared after the temporary folder and so destroyed before it: HOME is restored before that
    // folder's object goes away.
    ScopedEnvironment env;
    env.set("HOME", home.path().c_str());
    // Unset, relative and empty are the three cases that must each fall back to the default below
    // HOME.
    env.set("XDG_DATA_HOME", nullptr);
    env.set("XDG_CACHE_HOME", "relative/cache");
    env.set("XDG_CONFIG_HOME", "");
    const auto folders = XdgFolders::fromEnvironment();
    EXPECT_EQ(folders.dataHome, home / ".local/share");
    EXPECT_EQ(folders.cacheHome, home / ".cache");
    EXPECT_EQ(folders.configHome, home / ".config");
    EXPECT_EQ(folders.videos, home / "Videos");
    EXPECT_EQ(folders.pelloraData(), home / ".local/share/Pellora");
    EXPECT_EQ(folders.pelloraCache(), home / ".cache/Pellora");
    EXPECT_EQ(folders.pelloraConfig(), home / ".config/Pellora");
    EXPECT_EQ(folders.defaultDownloadFolder(), home / "Videos/Pellora");
}

TEST(XdgFolders, RelativeValuesAreInvalid) {
    const struct Case {
        const char* name;
        const char* value;
        // The value expected to remain after filtering; nullopt when nothing valid is left.
        std::optional<std::string> valid;
    } cases[] = {
        {"XDG_DATA_HOME", "/home/ana/.local/share", "/home/ana/.local/share"},
        {"XDG_CONFIG_HOME", "config", std::nullopt},
        {"XDG_CACHE_HOME", "./cache", std::nullopt},
        {"XDG_STATE_HOME", "~/.local/state", std::nullopt},
        {"XDG_RUNTIME_DIR", "", std::nullopt},
        {"XDG_RUNTIME_DIR", "/run/user/1000", "/run/user/1000"},
        // A list keeps its absolute entries in order.
        {"XDG_DATA_DIRS", "/usr/local/share:share:/usr/share", "/usr/local/share:/usr/share"},
        {"XDG_CONFIG_DIRS", "::/etc/xdg:", "/etc/xdg"},
        {"XDG_CONFIG_DIRS", "etc/xdg:../xdg", std::nullopt},
        {"XDG_DATA_DIRS", "/usr/share", "/usr/share"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + "=" + c.value);
        EXPECT_EQ(validXdgValue(c.name, c.value), c.valid);
    }
}

// What the process hands Qt and the programs it starts after the invalid values are gone.
TEST(XdgFolders, InvalidValuesLeaveTheEnvironment) {
    ScopedEnvironment env;
    env.set("XDG_CACHE_HOME", "relative/cache");
    env.set("XDG_CONFIG_HOME", "/abs/config");
    env.set("XDG_RUNTIME_DIR", "run");
    env.set("XDG_DATA_DIRS", "share:/usr/share");
    env.set("XDG_CONFIG_DIRS", "xdg");
    env.set("XDG_STATE_HOME", nullptr);
    // Works on the real process environment, so the results are read back with getenv. A list
    // variable is rewritten to its absolute entries, and is removed when none remain.
    dropInvalidXdgValues();
    const auto value = [](const char* name) {
        const char* found = std::getenv(name);
        return found ? std::optional<std::string>(found) : std::nullopt;
    };
    EXPECT_EQ(value("XDG_CACHE_HOME"), std::nullopt);
    EXPECT_EQ(value("XDG_CONFIG_HOME"), "/abs/config");
    EXPECT_EQ(value("XDG_RUNTIME_DIR"), std::nullopt);
    EXPECT_EQ(value("XDG_DATA_DIRS"), "/usr/share");
    EXPECT_EQ(value("XDG_CONFIG_DIRS"), std::nullopt);
    EXPECT_EQ(value("XDG_STATE_HOME"), std::nullopt);
    EXPECT_EQ(xdgRuntimeFolder(), std::nullopt);
    env.set("XDG_RUNTIME_DIR", "/run/user/7");
    EXPECT_EQ(xdgRuntimeFolder(), std::filesystem::path("/run/user/7"));
}

TEST(XdgFolders, ReadsEnvironmentAndUserDirs) {
    const test::TempDir home;
    ScopedEnvironment env;
    env.set("HOME", home.path().c_str());
    env.set("XDG_DATA_HOME", (home / "d").c_str());
    env.set("XDG_CACHE_HOME", (home / "c").c_str());
    env.set("XDG_CONFIG_HOME", (home / "conf").c_str());
    // An ofstream does not create missing folders, so without this the file would silently not be
    // written.
    std::filesystem::create_directories(home / "conf");
    const auto writeUserDirs = [&](const std::string& content) {
        // The temporary stream truncates the old content and closes at the end of the statement,
        // so the next read sees the complete new file.
        std::ofstream(home / "conf" / "user-dirs.dirs") << content;
    };

    // The videos entry must be found behind a comment and another key, with $HOME replaced by the
    // temporary folder.
    writeUserDirs("# written by xdg-user-dirs-update\nXDG_MUSIC_DIR=\"$HOME/Musik\"\nXDG_VIDEOS_DIR=\"$HOME/Filme\"\n");
    auto folders = XdgFolders::fromEnvironment();
    EXPECT_EQ(folders.dataHome, home / "d");
    EXPECT_EQ(folders.cacheHome, home / "c");
    EXPECT_EQ(folders.configHome, home / "conf");
    EXPECT_EQ(folders.videos, home / "Filme");

    writeUserDirs("XDG_VIDEOS_DIR=\"/media/Eigene Videos\"\n");
    EXPECT_EQ(XdgFolders::fromEnvironment().videos, "/media/Eigene Videos");

    // A relative entry is ignored and the default Videos folder is used again.
    writeUserDirs("XDG_VIDEOS_DIR=relative\n");
    EXPECT_EQ(XdgFolders::fromEnvironment().videos, home / "Videos");
}

TEST(XdgFolders, OverrideForTests) {
    // Test binaries never see the real folders, even without an override.
    EXPECT_NE(currentXdgFolders(), XdgFolders::fromEnvironment());
    const test::TempDir root;
    overrideXdgFolders(XdgFolders::under(root.path()));
    EXPECT_EQ(currentXdgFolders().pelloraConfig(), root / "config/Pellora");
    EXPECT_EQ(currentXdgFolders().defaultDownloadFolder(), root / "Videos/Pellora");
    // The override is process-wide state and would otherwise still point into this test's
    // temporary folder afterwards.
    overrideXdgFolders(std::nullopt);
}

}  // namespace
}  // namespace pellora::base
