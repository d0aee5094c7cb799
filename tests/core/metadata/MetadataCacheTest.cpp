/*
 * Tests a metadata cache that keeps a bounded number of entries in memory and, when given a
 * folder, one JSON file per entry on disk. A store fills both layers; a read tries memory first
 * and then falls back to the file, which brings the entry back into memory. Tests tell the layers
 * apart by deleting files behind the cache's back or by opening a second cache over the same
 * folder. The parser for Cache-Control headers and the file encoding are tested on their own,
 * without a cache.
 */
#include "core/metadata/MetadataCache.hpp"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <regex>

#include <gtest/gtest.h>
#include <asio/io_context.hpp>

#include <asio/co_spawn.hpp>
#include "base/Files.hpp"
#include "core/metadata/CacheControl.hpp"
#include "support/RunToEnd.hpp"
#include "support/TempDir.hpp"

namespace pellora::core {
namespace {

CachedResponse entryOf(std::string key, std::string body = "{}") {
    // Fixed dates keep entries comparable from run to run, and independent of the wall clock.
    const base::Date stored = base::kReferenceDate + std::chrono::seconds(1000);
    return CachedResponse{.key = std::move(key),
                          .body = std::move(body),
                          .etag = std::nullopt,
                          .storedAt = stored,
                          .expiresAt = stored + std::chrono::seconds(60)};
}

class MetadataCacheTest : public ::testing::Test {
protected:
    std::shared_ptr<MetadataCache> make(std::int64_t capacity, bool onDisk) {
        // Without a folder the cache lives in memory only, so an evicted entry is gone for good.
        return MetadataCache::create(context.get_executor(), capacity,
                                     onDisk ? std::optional<std::filesystem::path>(folder / "TMDB") : std::nullopt);
    }
    // File work completes on the cache's own thread; wait for it without sleeping.
    template <class T>
    T run(asio::awaitable<T> work) {
        return pellora::test::runToEnd(context, std::move(work), pellora::test::Waiting::forOtherThreads);
    }
    std::optional<CachedResponse> read(MetadataCache& cache, const std::string& key) { return run(cache.entry(key)); }

    asio::io_context context;
    test::TempDir folder;
};

TEST(CacheControl, DirectivesTable) {
    struct Row {
        std::optional<std::string_view> header;
        CacheDirectives expected;
    };
    // Directive names ignore case and surrounding blanks are trimmed, but blanks next to the
    // equals sign spoil the value. An unreadable max-age is skipped and does not wipe a good one:
    // "60" then "abc" keeps 60, and "abc" then "120" gives 120. Negative numbers are kept as they
    // are, and s-maxage does not count as max-age.
    const Row rows[] = {
        {std::nullopt, {}},
        {"max-age=3600", {.maxAge = 3600}},
        {"Max-Age=60, No-Store", {.maxAge = 60, .noStore = true}},
        {"max-age=60, max-age=abc", {.maxAge = 60}},
        {"max-age=abc, max-age=120", {.maxAge = 120}},
        {"no-cache", {.noCache = true}},
        {"no-cache, max-age=600", {.maxAge = 600, .noCache = true}},
        {"max-age = 60", {}},
        {"max-age= 60", {}},
        {",,private,", {}},
        {"", {}},
        {"max-age=-5", {.maxAge = -5}},
        {"max-age=inf, max-age=0x10, max-age=nan", {}},
        {"\tpublic ,  no-store\t, must-revalidate, s-maxage=9", {.noStore = true}},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(parseCacheControl(row.header), row.expected) << row.header.value_or("(none)");
    }
}

TEST(CacheControl, PolicyDefaults) {
    TMDBCachePolicy policy;
    // Listing the values by position pins the field order as well as the defaults.
    EXPECT_EQ(policy, (TMDBCachePolicy{86400, 3600, 3600, 600, 604800, 604800, 21600, 86400}));
    policy.search = 601;
    EXPECT_NE(policy, TMDBCachePolicy{});
}

TEST(CachedResponseFile, RoundTripsAndRefusesWhatItDidNotWrite) {
    // The explicit length of 9 is needed because the text starts with a zero byte, which would
    // otherwise end it at once. The bytes are not valid UTF-8 either, so the body has to survive
    // JSON in an encoded form.
    CachedResponse entry = entryOf("search/movie?language=en-US", std::string("\x00\xff/\"bytes", 9));
    entry.etag = "W/\"abc\"";
    EXPECT_EQ(decodeCachedResponse(encodeCachedResponse(entry)), entry);
    // The body is Base64, so "e30=" reads as "{}". Unknown members are ignored and a missing etag
    // is allowed.
    const auto noTag = decodeCachedResponse(R"({"key":"k","body":"e30=","storedAt":1.5,"expiresAt":2,"extra":true})");
    ASSERT_TRUE(noTag);
    EXPECT_FALSE(noTag->etag);
    EXPECT_EQ(noTag->body, "{}");
    EXPECT_FALSE(decodeCachedResponse("not json"));
    // These three lack a date, lack the Base64 padding, and give a number as the key; each refuses
    // the whole entry.
    EXPECT_FALSE(decodeCachedResponse(R"({"key":"k","body":"e30=","expiresAt":2})"));
    EXPECT_FALSE(decodeCachedResponse(R"({"key":"k","body":"e30","storedAt":1,"expiresAt":2})"));
    EXPECT_FALSE(decodeCachedResponse(R"({"key":1,"body":"e30=","storedAt":1,"expiresAt":2})"));
}

TEST(CachedResponseFile, NamesAreTheDigestOfTheKey) {
    const std::string a = MetadataCache::fileName("movie/550?language=en-US");
    const std::string b = MetadataCache::fileName("movie/551?language=en-US");
    // Hashing keeps the slashes and question marks of a key out of the file name, and the .json
    // ending is what clear looks for.
    EXPECT_TRUE(std::regex_match(a, std::regex("[0-9a-f]{64}\\.json")));
    EXPECT_NE(a.substr(0, 8), b.substr(0, 8));
    EXPECT_EQ(MetadataCache::fileName(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855.json");
}

TEST_F(MetadataCacheTest, ACapacityBelowOneHoldsOneEntry) {
    for (std::int64_t capacity : {0, -5}) {
        auto cache = make(capacity, false);
        // Zero and negative capacities are raised to 1, so storing B pushes A out.
        EXPECT_EQ(cache->capacity(), 1);
        run(cache->store(entryOf("A")));
        run(cache->store(entryOf("B")));
        EXPECT_EQ(run(cache->memoryCount()), 1);
        EXPECT_FALSE(read(*cache, "A"));
        EXPECT_TRUE(read(*cache, "B"));
    }
}

TEST_F(MetadataCacheTest, TheLeastRecentlyUsedEntryLeavesMemoryButNotTheDisk) {
    auto cache = make(2, true);
    run(cache->store(entryOf("A", "a")));
    run(cache->store(entryOf("B", "b")));
    // This read makes A more recent than B, so storing C evicts B.
    ASSERT_TRUE(read(*cache, "A"));
    run(cache->store(entryOf("C", "c")));
    EXPECT_EQ(run(cache->memoryCount()), 2);
    // B was evicted, but its file is still there: reading it reloads it and evicts A, the least
    // recent of A and C.
    EXPECT_TRUE(std::filesystem::exists(folder / "TMDB" / MetadataCache::fileName("B")));
    const auto b = read(*cache, "B");
    ASSERT_TRUE(b);
    EXPECT_EQ(b->body, "b");
    // With both files gone only memory can answer, which shows that A was evicted and C was kept.
    std::filesystem::remove(folder / "TMDB" / MetadataCache::fileName("A"));
    std::filesystem::remove(folder / "TMDB" / MetadataCache::fileName("C"));
    EXPECT_FALSE(read(*cache, "A"));
    EXPECT_TRUE(read(*cache, "C"));
}

TEST_F(MetadataCacheTest, ExpiredEntriesAreReturnedUnchanged) {
    auto cache = make(4, false);
    CachedResponse old = entryOf("K");
    old.expiresAt = base::kDistantPast;
    run(cache->store(old));
    // The cache hands out stale entries as stored; judging expiresAt is left to whoever asked.
    EXPECT_EQ(read(*cache, "K"), old);
}

TEST_F(MetadataCacheTest, AMemoryOnlyCacheForgetsOnRemoveAndClear) {
    auto cache = make(4, false);
    run(cache->store(entryOf("A")));
    run(cache->store(entryOf("B")));
    run(cache->remove("A"));
    EXPECT_FALSE(read(*cache, "A"));
    run(cache->clear());
    EXPECT_FALSE(read(*cache, "B"));
    EXPECT_EQ(run(cache->memoryCount()), 0);
}

TEST_F(MetadataCacheTest, DamagedAndForeignFilesAreMisses) {
    auto cache = make(4, true);
    const auto dir = folder / "TMDB";
    base::writeFileAtomically(dir / MetadataCache::fileName("broken"), "{not json");
    base::writeFileAtomically(dir / MetadataCache::fileName("undated"), R"({"key":"undated","body":"e30="})");
    // A well-formed entry filed under the wrong name: the key inside is compared with the one
    // asked for, so this is a miss.
    base::writeFileAtomically(dir / MetadataCache::fileName("mine"), encodeCachedResponse(entryOf("theirs")));
    EXPECT_FALSE(read(*cache, "broken"));
    EXPECT_FALSE(read(*cache, "undated"));
    EXPECT_FALSE(read(*cache, "mine"));
    EXPECT_FALSE(read(*cache, "absent"));
    // Reading never deletes; the next store overwrites.
    EXPECT_TRUE(std::filesystem::exists(dir / MetadataCache::fileName("mine")));
    run(cache->store(entryOf("mine", "fresh")));
    // A second cache starts with empty memory, so its answer must come from the overwritten file.
    auto other = make(4, true);
    EXPECT_EQ(read(*other, "mine")->body, "fresh");
}

TEST_F(MetadataCacheTest, AStoredEntryIsFoundByAFreshCacheOverTheSameFolder) {
    auto cache = make(4, true);
    CachedResponse entry = entryOf("configuration?", "{\"images\":{}}");
    entry.etag = "\"v1\"";
    run(cache->store(entry));
    auto later = make(4, true);
    // Opening a cache loads nothing; the file is read only when its key is asked for, after which
    // it counts towards memory.
    EXPECT_EQ(run(later->memoryCount()), 0);
    EXPECT_EQ(read(*later, "configuration?"), entry);
    EXPECT_EQ(run(later->memoryCount()), 1);
}

TEST_F(MetadataCacheTest, ClearDeletesOnlyJsonItems) {
    auto cache = make(4, true);
    const auto dir = folder / "TMDB";
    run(cache->store(entryOf("A")));
    base::writeFileAtomically(dir / "notes.txt", "keep");
    base::writeFileAtomically(dir / "UPPER.JSON", "keep");
    base::writeFileAtomically(dir / "x.json", "gone");
    // A folder with a matching name is removed along with its contents. The ending is matched by
    // exact case, so UPPER.JSON stays.
    std::filesystem::create_directories(dir / "folder.json" / "inside");
    run(cache->clear());
    EXPECT_FALSE(std::filesystem::exists(dir / MetadataCache::fileName("A")));
    EXPECT_FALSE(std::filesystem::exists(dir / "x.json"));
    EXPECT_FALSE(std::filesystem::exists(dir / "folder.json"));
    EXPECT_TRUE(std::filesystem::exists(dir / "notes.txt"));
    EXPECT_TRUE(std::filesystem::exists(dir / "UPPER.JSON"));
    EXPECT_FALSE(read(*cache, "A"));
}

}  // namespace
}  // namespace pellora::core
