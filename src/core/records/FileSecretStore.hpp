#pragma once
// The secret store of normal operation: a private JSON object of account → secret in
// "secrets.json" beside the database. The whole file is held in memory and read once; every change
// rewrites it atomically (mode 0600, folder 0700). A file that exists but cannot be read or decoded
// is moved aside as "secrets.json.damaged-<time>" before the first rewrite, so its keys can still be
// recovered by hand. Any thread may call it.

#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "core/records/SecretStore.hpp"

namespace pellora::core {

class FileSecretStore final : public SecretStore {
public:
    // Loads `file`; never fails. `fallback` is asked for accounts the file lacks, and what it
    // knows is copied into the file.
    explicit FileSecretStore(std::filesystem::path file, std::shared_ptr<SecretStore> fallback = nullptr);

    // $XDG_DATA_HOME/Pellora/secrets.json, next to the database.
    static std::filesystem::path defaultURL();

    std::optional<std::string> get(const std::string& account) override;
    void set(const std::string& secret, const std::string& account) override;
    void remove(const std::string& account) override;

    const std::filesystem::path& file() const noexcept { return m_file; }

private:
    // Called with m_mutex held; throws SecretStoreError::fileError.
    void writeLocked();

    std::filesystem::path m_file;
    std::shared_ptr<SecretStore> m_fallback;
    std::mutex m_mutex;  // guards the map and orders the rewrites after it
    std::map<std::string, std::string> m_storage;
    bool m_damaged = false;  // the file on disk is not ours to overwrite until it has been moved aside
};

}  // namespace pellora::core
