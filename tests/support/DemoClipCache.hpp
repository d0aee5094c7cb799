#pragma once
// The demo's generated clips shared by the test processes of one ctest run. Encoding the clips is
// most of a demo start, and every start with the same options makes the same clips, so the first
// process to start the demo with a set of options keeps them and the others begin from a copy, as a
// second launch of the application does. ctest names the folder in PELLORA_DEMO_CLIP_CACHE and empties
// it at the start of each run; without it every start makes its own clips.

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace pellora::test {

class DemoClipCache {
public:
    // Waits for the lock of `key`'s clips. When the cache holds them, copies them into `clips`
    // and lets the next process in; otherwise holds the lock until `keep` or the end of this object.
    DemoClipCache(const std::string& key, std::filesystem::path clips) : m_clips(std::move(clips)) {
        const char* root = std::getenv("PELLORA_DEMO_CLIP_CACHE");
        if (!root || !*root) return;
        namespace fs = std::filesystem;
        m_kept = fs::path(root) / key;
        std::error_code error;
        fs::create_directories(root, error);
        m_lock = ::open(fs::path(m_kept).concat(".lock").c_str(), O_CREAT | O_RDWR | O_CLOEXEC, 0600);
        if (m_lock < 0 || ::flock(m_lock, LOCK_EX) != 0) {
            release();
            return;
        }
        if (fs::is_directory(m_kept, error)) {
            fs::create_directories(m_clips, error);
            fs::copy(m_kept, m_clips, fs::copy_options::recursive | fs::copy_options::overwrite_existing, error);
            release();
        }
    }
    ~DemoClipCache() { release(); }
    DemoClipCache(const DemoClipCache&) = delete;
    DemoClipCache& operator=(const DemoClipCache&) = delete;

    // After a start that made the clips: keeps them for the processes that wait.
    void keep() {
        if (m_lock < 0) return;
        namespace fs = std::filesystem;
        std::error_code error;
        const fs::path partial = fs::path(m_kept).concat(".partial");
        fs::remove_all(partial, error);
        fs::create_directories(partial, error);
        fs::copy(m_clips, partial, fs::copy_options::recursive, error);
        if (!error) fs::rename(partial, m_kept, error);
        if (error) fs::remove_all(partial, error);
        release();
    }

private:
    void release() {
        if (m_lock >= 0) ::close(m_lock);
        m_lock = -1;
    }

    std::filesystem::path m_clips;
    std::filesystem::path m_kept;
    int m_lock = -1;
};

}  // namespace pellora::test
