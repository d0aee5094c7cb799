#pragma once
// The validated, in-memory configuration of one indexer as searching uses it, and its request budget.
// Built from a stored Indexer record; never stored itself. Plain values.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/Json.hpp"
#include "base/Url.hpp"
#include "base/Uuid.hpp"

namespace pellora::core {

// A token bucket: `burst` requests back to back, one token regained per `minInterval` seconds.
struct IndexerRateLimit {
    double minInterval = 0;
    std::int64_t burst = 1;

    IndexerRateLimit() = default;
    // A negative or not-a-number interval becomes 0, a burst below 1 becomes 1.
    IndexerRateLimit(double minInterval, std::int64_t burst);

    // One request per second, two back to back.
    static IndexerRateLimit defaultLimit() { return {1.0, 2}; }
    static IndexerRateLimit unlimited() { return {0, 1}; }

    friend bool operator==(const IndexerRateLimit&, const IndexerRateLimit&) = default;
};

struct IndexerDefinition {
    base::Uuid id;
    std::string name;
    // The protocol or provider, as stored ("torznab", "prowlarr", a built-in provider id …).
    std::string implementation;
    // Without its path for Torznab indexers; the whole address for Prowlarr.
    base::Url baseURL;
    std::string apiPath;
    std::optional<base::Url> flareSolverrURL;
    bool enabled = true;
    std::int64_t priority = 0;
    std::vector<std::int64_t> categories;
    std::int64_t minimumSeeders = 0;
    IndexerRateLimit rateLimit;
    std::vector<std::string> tags;

    IndexerDefinition() = default;
    // Takes the base address before the implementation; a negative minimum becomes 0.
    IndexerDefinition(base::Uuid id, std::string name, base::Url baseURL, std::string implementation,
                      std::string apiPath, std::optional<base::Url> flareSolverrURL, bool enabled,
                      std::int64_t priority, std::vector<std::int64_t> categories, std::int64_t minimumSeeders,
                      IndexerRateLimit rateLimit, std::vector<std::string> tags);

    // The secret-store account of the indexer's API key: "indexer.<lower-case id>.apikey".
    std::string apiKeyAccount() const;

    friend bool operator==(const IndexerDefinition&, const IndexerDefinition&) = default;
};

// The account under which the secret store keeps an indexer's API key.
std::string indexerAPIKeyAccount(const base::Uuid& id);

void readJson(const base::JsonReader& in, IndexerRateLimit& out);
void writeJson(base::JsonWriter& out, const IndexerRateLimit& value);
// Decoding stores the values as they are (no clamping).
void readJson(const base::JsonReader& in, IndexerDefinition& out);
void writeJson(base::JsonWriter& out, const IndexerDefinition& value);

}  // namespace pellora::core
