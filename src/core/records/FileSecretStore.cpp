/*
 * Keeps secrets by account in memory and mirrors the whole map as one JSON object in an owner-only
 * file. The constructor loads that file; if loading throws, the store starts empty and the next
 * write first moves the old file aside. Reads come from memory, then from the optional fallback
 * store, whose non-empty answers are copied in. Every edit goes through change(), which updates
 * memory before the disk.
 */
#include "core/records/FileSecretStore.hpp"

#include <cerrno>
#include <chrono>
#include <cstring>

#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>

#include "base/Error.hpp"
#include "base/Files.hpp"
#include "base/Json.hpp"
#include "base/XdgFolders.hpp"

namespace pellora::core {

namespace {

std::string encode(const std::map<std::string, std::string>& storage) {
    // Compact; the solidus escaped as the files written by earlier versions have it.
    const std::string compact = base::toJsonText(storage);
    std::string out;
    out.reserve(compact.size() + 8);
    for (const char c : compact) {
        // In JSON a slash can occur only inside a string, where \/ is a valid escape, so "a/b"
        // becomes "a\/b" and still parses to the same value.
        if (c == '/') out += '\\';
        out += c;
    }
    return out;
}

std::string damagedSuffix() {
    const auto now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    std::tm utc{};
    ::gmtime_r(&now, &utc);
    return fmt::format(".damaged-{:04}{:02}{:02}T{:02}{:02}{:02}Z", utc.tm_year + 1900, utc.tm_mon + 1, utc.tm_mday,
                       utc.tm_hour, utc.tm_min, utc.tm_sec);
}

}  // namespace

FileSecretStore::FileSecretStore(std::filesystem::path file, std::shared_ptr<SecretStore> fallback, FileWriter writer)
    : m_file(std::move(file)),
      m_fallback(std::move(fallback)),
      m_writer(writer ? std::move(writer) : FileWriter([](const std::filesystem::path& path, const std::string& bytes) {
          base::writeFileAtomically(path, bytes, 0600);
      })) {
    std::error_code ec;
    // A status that cannot be determined is not not_found, so it counts as existing; the read is
    // then tried, and if it throws the file is marked damaged instead of being taken for absent.
    const bool exists = std::filesystem::symlink_status(m_file, ec).type() != std::filesystem::file_type::not_found;
    if (!exists) return;
    try {
        const auto text = base::readFileIfExists(m_file);
        if (!text) return;
        m_storage = base::fromJsonText<std::map<std::string, std::string>>(*text);
    } catch (const std::exception&) {
        m_storage.clear();
        m_damaged = true;
    }
}

std::filesystem::path FileSecretStore::defaultURL() { return base::currentXdgFolders().pelloraData() / "secrets.json"; }

std::optional<std::string> FileSecretStore::get(const std::string& account) {
    {
        std::lock_guard lock(m_mutex);
        const auto found = m_storage.find(account);
        if (found != m_storage.end()) return found->second;
    }
    if (!m_fallback) return std::nullopt;
    auto secret = m_fallback->get(account);
    if (!secret || secret->empty()) return std::nullopt;
    try {
        change([&](auto& storage) { storage[account] = *secret; });
    } catch (const SecretStoreError&) {
        // The secret stays in memory for this run; the next change writes it.
    }
    return secret;
}

void FileSecretStore::set(const std::string& secret, const std::string& account) {
    change([&](auto& storage) { storage[account] = secret; });
}

void FileSecretStore::remove(const std::string& account) {
    change([&](auto& storage) { storage.erase(account); });
}

void FileSecretStore::change(const std::function<void(std::map<std::string, std::string>&)>& edit) {
    // Held across edit and write, so snapshots reach the disk in the order they were made and an
    // older one cannot replace a newer. m_mutex covers only the map, so readers do not wait for
    // the disk.
    std::lock_guard writing(m_writeMutex);
    std::map<std::string, std::string> snapshot;
    {
        std::lock_guard lock(m_mutex);
        edit(m_storage);
        snapshot = m_storage;
    }
    writeLocked(snapshot);
}

void FileSecretStore::writeLocked(const std::map<std::string, std::string>& storage) {
    const std::string bytes = encode(storage);
    const std::filesystem::path folder = m_file.has_parent_path() ? m_file.parent_path() : ".";
    // Folders it creates are owner-only; one that exists is left as it is (it may be shared or
    // another user's, and the file itself is written 0600).
    try {
        base::createOwnerOnlyFolders(folder);
    } catch (const base::FileError& error) {
        throw SecretStoreError::fileError(error.technicalDetail());
    }
    // Moving the unreadable file away keeps its content from being overwritten. The flag is
    // cleared only after the rename, so a failed one is tried again at the next write; ENOENT
    // means nothing is left to keep.
    if (m_damaged) {
        const std::filesystem::path aside = m_file.string() + damagedSuffix();
        if (::rename(m_file.c_str(), aside.c_str()) != 0 && errno != ENOENT)
            throw SecretStoreError::fileError(
                fmt::format("rename {}: {}", m_file.string(), base::systemErrorText(errno)));
        ::chmod(aside.c_str(), 0600);
        m_damaged = false;
    }
    try {
        // Created 0600 from the start, synced, renamed over the old file, folder synced.
        m_writer(m_file, bytes);
    } catch (const base::Error& error) {
        throw SecretStoreError::fileError(error.technicalDetail());
    }
    // Enforces the mode for a caller-supplied writer too, which may not set it.
    if (::chmod(m_file.c_str(), 0600) != 0)
        throw SecretStoreError::fileError(fmt::format("chmod {}: {}", m_file.string(), base::systemErrorText(errno)));
}

}  // namespace pellora::core
