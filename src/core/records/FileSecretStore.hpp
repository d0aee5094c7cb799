#pragma once
// The secret store of normal operation: a private JSON object of account → secret in
// "secrets.json" beside the database. The whole file is held in memory and read once; every change
// rewrites it atomically (mode 0600, folder 0700). A file that exists but cannot be read or decoded
// is moved aside as "secrets.json.damaged-<time>" before the first rewrite, so its keys can still be
// recovered by hand. Any thread may call it; a read never waits for a rewrite in progress.

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "core/records/SecretStore.hpp"

namespace pellora::core {

class FileSecretStore final : public SecretStore {
public:
    // Replaces the file with new bytes, created 0600, synced; throws base::Error.
    using FileWriter = std::function<void(const std::filesystem::path& file, const std::string& bytes)>;

    // Loads `file`; never fails. `fallback` is asked for accounts the file lacks, and what it
    // knows is copied into the file. `writer` defaults to an atomic replace.
    explicit FileSecretStore(std::filesystem::path file, std::shared_ptr<SecretStore> fallback = nullptr,
                             FileWriter writer = {});

    // $XDG_DATA_HOME/Pellora/secrets.json, next to the database.
    static std::filesystem::path defaultURL();

    std::optional<std::string> get(const std::string& account) override;
    void set(const std::string& secret, const std::string& account) override;
    void remove(const std::string& account) override;

    const std::filesystem::path& file() const noexcept { return m_file; }

private:
    // Changes the map, then rewrites the file with it; throws SecretStoreError::fileError.
    void change(const std::function<void(std::map<std::string, std::string>&)>& edit);
    // Called with m_writeMutex held; throws SecretStoreError::fileError.
    void writeLocked(const std::map<std::string, std::string>& storage);

    std::filesystem::path m_file;
    std::shared_ptr<SecretStore> m_fallback;
    FileWriter m_writer;
    std::mutex m_writeMutex;  // orders the rewrites; held while the disk works
    std::mutex m_mutex;       // guards the map alone, for a moment at a time
    std::map<std::string, std::string> m_storage;
    bool m_damaged = false;  // the file on disk is not ours to overwrite until it has been moved aside (m_writeMutex)
};

}  // namespace pellora::core
