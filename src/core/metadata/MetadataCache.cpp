/*
 * Caches responses in a map bounded by least recent use and, when a directory is given, in one
 * JSON file per key. Public operations move to the service's strand, where the map and the tick
 * counter are used, and hand file work to a single separate thread that they await. Eviction drops
 * only the copy in memory, so a later entry() can load it back from its file. Expiry times are
 * stored and returned but not compared with the clock here.
 */
#include "core/metadata/MetadataCache.hpp"

#include <algorithm>
#include <system_error>
#include <utility>
#include <vector>

#include <asio/post.hpp>
#include <asio/thread_pool.hpp>

#include "base/Digest.hpp"
#include "base/Files.hpp"
#include "base/Json.hpp"
#include "base/NamedThread.hpp"
#include "base/async/Offload.hpp"

namespace pellora::core {

// With a single thread, file jobs run one at a time in the order they were posted, so a write and
// a later removal of the same file can't change places.
struct MetadataCache::FileThread {
    asio::thread_pool pool{1};

    FileThread() {
        asio::post(pool, [] { base::nameCurrentThread("pellora.mdcache"); });
    }
    // Joining without stopping first lets jobs already queued finish; the pool's own destructor
    // would stop it and could drop them.
    ~FileThread() { pool.join(); }
    asio::any_io_executor executor() { return pool.get_executor(); }
};

namespace {

// A file that can't be read counts as a miss, just like one that doesn't exist.
std::optional<std::string> readEntryFile(const std::filesystem::path& path) {
    try {
        return base::readFileIfExists(path);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

}  // namespace

std::string encodeCachedResponse(const CachedResponse& entry) {
    base::JsonDocument document;
    base::JsonWriter out = document.writer();
    out.member("key", entry.key);
    // The body may hold arbitrary bytes, which a JSON string can't carry, so it is written as
    // base64.
    out.member("body", base::base64Encode(entry.body));
    out.optionalMember("etag", entry.etag);
    out.member("storedAt", base::referenceSeconds(entry.storedAt));
    out.member("expiresAt", base::referenceSeconds(entry.expiresAt));
    return document.text();
}

// Gives nothing for malformed JSON, a missing required member, bad base64 or a time that can't be
// converted, so a damaged file becomes a cache miss.
std::optional<CachedResponse> decodeCachedResponse(std::string_view text) {
    try {
        const base::JsonDocument document = base::JsonDocument::parse(text);
        const base::JsonReader in = document.reader();
        CachedResponse entry;
        entry.key = in.required<std::string>("key");
        auto body = base::base64Decode(in.required<std::string>("body"));
        if (!body) return std::nullopt;
        entry.body = std::move(*body);
        entry.etag = in.optional<std::string>("etag");
        const auto storedAt = base::dateFromReferenceSeconds(in.required<double>("storedAt"));
        const auto expiresAt = base::dateFromReferenceSeconds(in.required<double>("expiresAt"));
        if (!storedAt || !expiresAt) return std::nullopt;
        entry.storedAt = *storedAt;
        entry.expiresAt = *expiresAt;
        return entry;
    } catch (const base::JsonError&) {
        return std::nullopt;
    }
}

// Capacity is raised to at least 1, since with 0 insert() would evict the entry it had just added.
// A directory that can't be created is ignored, and the cache still works from memory.
MetadataCache::MetadataCache(const asio::any_io_executor& executor, std::int64_t capacity,
                             std::optional<std::filesystem::path> directory)
    : Service(executor),
      m_capacity(std::max<std::int64_t>(1, capacity)),
      m_directory(std::move(directory)),
      m_files(std::make_unique<FileThread>()) {
    if (m_directory) {
        std::error_code ignored;
        std::filesystem::create_directories(*m_directory, ignored);
    }
}

// Defined here because destroying the unique_ptr needs the complete FileThread type.
MetadataCache::~MetadataCache() = default;

std::shared_ptr<MetadataCache> MetadataCache::create(const asio::any_io_executor& executor, std::int64_t capacity,
                                                     std::optional<std::filesystem::path> directory) {
    return std::shared_ptr<MetadataCache>(new MetadataCache(executor, capacity, std::move(directory)));
}

// Hashing turns a key of any length, slashes included, into 64 hex digits that suit a file name.
std::string MetadataCache::fileName(std::string_view key) { return base::sha256Hex(key) + ".json"; }

// Adds or replaces an entry and stamps it with the newest tick, so it is never the one evicted.
// With capacity 2, storing A (tick 1) and B (2), reading A (3) and storing C (4) evicts B. Finding
// the oldest scans the whole map.
void MetadataCache::insert(CachedResponse entry) {
    std::string key = entry.key;
    auto& held = m_entries[std::move(key)];
    held.entry = std::move(entry);
    held.tick = ++m_tick;
    while (static_cast<std::int64_t>(m_entries.size()) > m_capacity) {
        const auto oldest = std::min_element(m_entries.begin(), m_entries.end(), [](const auto& a, const auto& b) {
            return a.second.tick < b.second.tick;
        });
        m_entries.erase(oldest);
    }
}

asio::awaitable<std::optional<CachedResponse>> MetadataCache::entry(std::string key) {
    return runOnStrand(entryOnStrand(std::move(key)));
}

asio::awaitable<std::optional<CachedResponse>> MetadataCache::entryOnStrand(std::string key) {
    if (const auto found = m_entries.find(key); found != m_entries.end()) {
        // A read counts as use and protects the entry from eviction.
        found->second.tick = ++m_tick;
        co_return found->second.entry;
    }
    if (!m_directory) co_return std::nullopt;
    const std::filesystem::path path = *m_directory / fileName(key);
    auto read = [path] { return readEntryFile(path); };
    const std::optional<std::string> text = co_await base::runOffloaded(m_files->executor(), std::move(read));
    if (!text) co_return std::nullopt;
    std::optional<CachedResponse> decoded = decodeCachedResponse(*text);
    // The key stored inside the file must match, so a file holding another key's response is never
    // returned.
    if (!decoded || decoded->key != key) co_return std::nullopt;
    // A store of the same key while the file was read wins over the older file.
    if (const auto found = m_entries.find(key); found != m_entries.end()) {
        found->second.tick = ++m_tick;
        co_return found->second.entry;
    }
    insert(*decoded);
    co_return decoded;
}

asio::awaitable<void> MetadataCache::store(CachedResponse entry) {
    return runOnStrand(storeOnStrand(std::move(entry)));
}

asio::awaitable<void> MetadataCache::storeOnStrand(CachedResponse entry) {
    std::optional<std::string> text;
    if (m_directory) {
        // Encoding comes before the entry is moved into the map. If it fails, `text` stays empty
        // and the entry is kept in memory only.
        try {
            text = encodeCachedResponse(entry);
        } catch (const std::exception&) {
        }
    }
    const std::string key = entry.key;
    // Memory is updated before the file is written, so readers can find the entry while the write
    // is pending.
    insert(std::move(entry));
    if (!text) co_return;
    auto write = [path = *m_directory / fileName(key), text = std::move(*text)] {
        try {
            base::writeFileAtomically(path, text);
        } catch (const std::exception&) {
        }
    };
    // The caller resumes once the write has been tried; a failed write is not reported.
    co_await base::runOffloaded(m_files->executor(), std::move(write));
}

asio::awaitable<void> MetadataCache::remove(std::string key) { return runOnStrand(removeOnStrand(std::move(key))); }

asio::awaitable<void> MetadataCache::removeOnStrand(std::string key) {
    // The copy in memory goes first, then the file; a file that is missing or can't be deleted is
    // ignored.
    m_entries.erase(key);
    if (!m_directory) co_return;
    auto erase = [path = *m_directory / fileName(key)] {
        std::error_code ignored;
        std::filesystem::remove(path, ignored);
    };
    co_await base::runOffloaded(m_files->executor(), std::move(erase));
}

asio::awaitable<void> MetadataCache::clear() { return runOnStrand(clearOnStrand()); }

asio::awaitable<void> MetadataCache::clearOnStrand() {
    m_entries.clear();
    if (!m_directory) co_return;
    auto sweep = [folder = *m_directory] {
        std::error_code error;
        // Paths are gathered before anything is deleted, because whether a directory iterator
        // notices changes made during the scan is unspecified. A scan error ends the gathering,
        // and what was found so far is still removed. Files without the ".json" extension stay.
        std::vector<std::filesystem::path> doomed;
        for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
            if (it->path().extension() == ".json") doomed.push_back(it->path());
        }
        for (const auto& path : doomed) {
            std::error_code ignored;
            std::filesystem::remove_all(path, ignored);
        }
    };
    co_await base::runOffloaded(m_files->executor(), std::move(sweep));
}

// Counts on the strand, as the map may be changing there; entries that exist only as files are not
// included.
asio::awaitable<std::int64_t> MetadataCache::memoryCount() {
    auto count = [this] { return static_cast<std::int64_t>(m_entries.size()); };
    co_return co_await callOnStrand(count);
}

}  // namespace pellora::core
