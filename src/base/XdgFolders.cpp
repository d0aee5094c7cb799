/*
 * Works out the data, cache, configuration and video folders for this process. A stored override
 * wins; otherwise the environment, the password database and user-dirs.dirs are consulted, with
 * defaults below the home folder. validXdgValue is the one rule for both the lookups and the
 * clean-up of the environment, so they agree on what counts as set. The override sits behind a
 * mutex, but the environment has no such guard, so the clean-up has to come before other threads.
 */
#include "base/XdgFolders.hpp"

#include <cstdlib>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include <pwd.h>
#include <unistd.h>

#include <fmt/format.h>

#include "base/Files.hpp"

namespace pellora::base {

namespace {

std::filesystem::path homeFolder() {
    if (const char* home = std::getenv("HOME"); home != nullptr && home[0] == '/') return home;
    // getpwuid_r, not getpwuid: this may run on any thread, and getpwuid shares one record.
    passwd record{};
    passwd* entry = nullptr;
    std::vector<char> buffer(16384);
    // A user without an entry also returns 0, with entry left null. The strings of a found entry
    // live in buffer, so the returned path must copy pw_dir before buffer goes.
    if (::getpwuid_r(::getuid(), &record, buffer.data(), buffer.size(), &entry) == 0 && entry != nullptr &&
        entry->pw_dir != nullptr) {
        return entry->pw_dir;
    }
    return "/";
}

std::optional<std::string> validFromEnvironment(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr) return std::nullopt;
    return validXdgValue(name, value);
}

std::filesystem::path absoluteFromEnvironment(const char* name, const std::filesystem::path& fallback) {
    if (auto value = validFromEnvironment(name)) return *std::move(value);
    return fallback;
}

// The result is a view into the argument and must not outlive it.
std::string_view trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) text.remove_suffix(1);
    return text;
}

// The XDG_VIDEOS_DIR line of user-dirs.dirs: a quoted "$HOME/…" or absolute path.
std::optional<std::filesystem::path> videosFromUserDirs(const std::filesystem::path& configHome,
                                                        const std::filesystem::path& home) {
    std::optional<std::string> content;
    try {
        content = readFileIfExists(configHome / "user-dirs.dirs");
    } catch (const FileError&) {
        // An unreadable file counts as a missing one, so the caller uses its default.
        return std::nullopt;
    }
    if (!content) return std::nullopt;
    // Later usable lines overwrite this, so the last one wins; unusable lines leave it alone.
    std::optional<std::filesystem::path> result;
    std::string_view rest = *content;
    while (!rest.empty()) {
        const auto end = rest.find('\n');
        const std::string_view line = trimmed(rest.substr(0, end));
        rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 1);
        constexpr std::string_view kKey = "XDG_VIDEOS_DIR=";
        if (!line.starts_with(kKey)) continue;
        std::string_view value = line.substr(kKey.size());
        // The size test stops a lone quote from passing as both ends, which would make size() - 2
        // wrap around.
        if (value.size() < 2 || value.front() != '"' || value.back() != '"') continue;
        value = value.substr(1, value.size() - 2);
        std::string unescaped;
        for (std::size_t i = 0; i < value.size(); ++i) {
            // A backslash yields the character after it, and one at the very end stays as it is.
            if (value[i] == '\\' && i + 1 < value.size()) ++i;
            unescaped.push_back(value[i]);
        }
        if (unescaped.starts_with("$HOME")) {
            // The tail must be empty or start with a slash, so "$HOMES/x" is ignored.
            const std::string_view tail = std::string_view(unescaped).substr(5);
            if (tail.empty()) {
                result = home;
            } else if (tail.front() == '/') {
                // The slash is cut off because joining an absolute path would replace home:
                // "$HOME/Films" with home /home/u gives /home/u/Films.
                result = home / std::filesystem::path(tail.substr(1));
            }
        } else if (unescaped.starts_with("/")) {
            result = unescaped;
        }
    }
    return result;
}

struct OverrideState {
    std::mutex mutex;
    std::optional<XdgFolders> folders;
};

OverrideState& overrideState() {
    static OverrideState state;
    return state;
}

}  // namespace

std::optional<std::string> validXdgValue(std::string_view name, std::string_view value) {
    if (!name.ends_with("_DIRS")) {
        if (!value.starts_with('/')) return std::nullopt;
        return std::string(value);
    }
    std::string kept;
    while (true) {
        const auto end = value.find(':');
        const std::string_view entry = value.substr(0, end);
        // Empty and relative entries are skipped: "/a:b::/c" becomes "/a:/c".
        if (entry.starts_with('/')) {
            if (!kept.empty()) kept.push_back(':');
            kept.append(entry);
        }
        if (end == std::string_view::npos) break;
        value.remove_prefix(end + 1);
    }
    // A list with nothing left counts as unset, so callers use the default instead of an empty
    // list.
    if (kept.empty()) return std::nullopt;
    return kept;
}

void dropInvalidXdgValues() {
    for (const char* name : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_STATE_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR",
                             "XDG_DATA_DIRS", "XDG_CONFIG_DIRS"}) {
        const char* value = std::getenv(name);
        if (value == nullptr) continue;
        const auto valid = validXdgValue(name, value);
        if (!valid) {
            ::unsetenv(name);  // NOLINT(concurrency-mt-unsafe): runs before any other thread
        } else if (*valid != value) {
            ::setenv(name, valid->c_str(), 1);  // NOLINT(concurrency-mt-unsafe): as above
        }
    }
}

std::optional<std::filesystem::path> xdgRuntimeFolder() {
    if (auto value = validFromEnvironment("XDG_RUNTIME_DIR")) return *std::move(value);
    return std::nullopt;
}

XdgFolders XdgFolders::fromEnvironment() {
    const std::filesystem::path home = homeFolder();
    XdgFolders folders;
    folders.dataHome = absoluteFromEnvironment("XDG_DATA_HOME", home / ".local" / "share");
    folders.cacheHome = absoluteFromEnvironment("XDG_CACHE_HOME", home / ".cache");
    folders.configHome = absoluteFromEnvironment("XDG_CONFIG_HOME", home / ".config");
    // Needs configHome settled first, since user-dirs.dirs is looked up there.
    folders.videos = videosFromUserDirs(folders.configHome, home).value_or(home / "Videos");
    return folders;
}

XdgFolders XdgFolders::under(const std::filesystem::path& root) {
    // The values follow the field order of XdgFolders; all are paths, so a swap would still
    // compile.
    return XdgFolders{root / "data", root / "cache", root / "config", root / "Videos"};
}

XdgFolders currentXdgFolders() {
    OverrideState& state = overrideState();
    std::lock_guard lock(state.mutex);
    if (state.folders) return *state.folders;
    if (std::getenv("PELLORA_TEST") != nullptr) {
        // Stored as the override, so later calls in this process get the same folder without
        // looking at PELLORA_TEST again.
        state.folders =
            XdgFolders::under(std::filesystem::temp_directory_path() / fmt::format("pellora-test-{}", ::getpid()));
        return *state.folders;
    }
    // Not stored, so each such call reads the environment and user-dirs.dirs afresh.
    return XdgFolders::fromEnvironment();
}

void overrideXdgFolders(std::optional<XdgFolders> folders) {
    OverrideState& state = overrideState();
    std::lock_guard lock(state.mutex);
    // Passing none also forgets a stored test folder, and the next call chooses again.
    state.folders = std::move(folders);
}

}  // namespace pellora::base
