#pragma once
// The response cache of the metadata client: the newest `capacity` entries in memory (least
// recently stored or read evicted first) and, with a folder, one JSON file per key named by the
// SHA-256 of the key, written atomically. It stores and returns entries and never judges their
// age. No operation fails: a file that cannot be read, does not decode or belongs to another key is
// a miss, and failed writes are skipped. A service: its state belongs to its strand, and file work
// runs on its own thread ("pellora.mdcache"), one file operation at a time in call order.

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <asio/any_io_executor.hpp>
#include <asio/awaitable.hpp>

#include "base/Date.hpp"
#include "base/async/Service.hpp"

namespace pellora::core {

// One response body kept for one request.
struct CachedResponse {
    std::string key;
    std::string body;
    std::optional<std::string> etag;
    base::Date storedAt;
    base::Date expiresAt;

    friend bool operator==(const CachedResponse&, const CachedResponse&) = default;
};

// The file form: {"key", "body" (Base64), "etag" (left out when absent), "storedAt",
// "expiresAt" (seconds since 2001-01-01 UTC)}. Decoding accepts any member order and unknown
// members; it gives nothing for anything else.
std::string encodeCachedResponse(const CachedResponse& entry);
std::optional<CachedResponse> decodeCachedResponse(std::string_view text);

class MetadataCache : public base::Service<MetadataCache> {
public:
    // A capacity below 1 becomes 1. The folder is created with its parents; a failure is ignored.
    static std::shared_ptr<MetadataCache> create(const asio::any_io_executor& executor, std::int64_t capacity,
                                                 std::optional<std::filesystem::path> directory);
    ~MetadataCache();

    // From memory (which makes it the most recent), else from its file (then kept in memory).
    asio::awaitable<std::optional<CachedResponse>> entry(std::string key);
    asio::awaitable<void> store(CachedResponse entry);
    asio::awaitable<void> remove(std::string key);
    // Empties the memory and deletes every item of the folder whose extension is exactly "json".
    asio::awaitable<void> clear();
    asio::awaitable<std::int64_t> memoryCount();

    std::int64_t capacity() const noexcept { return m_capacity; }
    const std::optional<std::filesystem::path>& directory() const noexcept { return m_directory; }
    // The file name of a key: 64 lower-case hexadecimal digits and ".json".
    static std::string fileName(std::string_view key);

    struct FileThread;

private:
    MetadataCache(const asio::any_io_executor& executor, std::int64_t capacity,
                  std::optional<std::filesystem::path> directory);

    asio::awaitable<std::optional<CachedResponse>> entryOnStrand(std::string key);
    asio::awaitable<void> storeOnStrand(CachedResponse entry);
    asio::awaitable<void> removeOnStrand(std::string key);
    asio::awaitable<void> clearOnStrand();
    void insert(CachedResponse entry);

    struct Held {
        CachedResponse entry;
        std::uint64_t tick = 0;
    };

    const std::int64_t m_capacity;
    const std::optional<std::filesystem::path> m_directory;
    std::map<std::string, Held, std::less<>> m_entries;
    std::uint64_t m_tick = 0;
    std::unique_ptr<FileThread> m_files;
};

}  // namespace pellora::core
