#pragma once
// A stored indexer (table "indexer"): what the user entered for one search source, the account of
// its API key in the secret store, and the counters that disable a failing source for a while.
// A plain value; searching uses the IndexerDefinition derived from it.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/Date.hpp"
#include "base/Json.hpp"
#include "base/Url.hpp"
#include "base/Uuid.hpp"
#include "core/records/IndexerDefinition.hpp"

namespace pellora::core {

struct Indexer {
    base::Uuid id;
    std::string name;
    // "torznab", "prowlarr", or the value of a default or built-in source, carried through.
    std::string implementation;
    // The address as entered; for Torznab the full feed address including its path.
    std::string baseURL;
    std::optional<std::string> flareSolverrURL;
    bool enabled = true;
    std::int64_t priority = 0;
    std::int64_t minimumSeeders = 0;
    std::vector<std::int64_t> categories;
    // The secret-store account of the API key; never the key.
    std::optional<std::string> credentialRef;
    std::int64_t failureCount = 0;
    std::optional<base::Date> disabledUntil;
    std::optional<base::Date> lastSuccessAt;
    base::Date createdAt{};
    base::Date updatedAt{};

    // A new Torznab source, enabled, with its key's account and both times set to now.
    static Indexer torznab(std::string name, const base::Url& torznabURL, std::int64_t priority,
                           std::int64_t minimumSeeders, const std::optional<base::Url>& flareSolverrURL, base::Uuid id);
    // A new Prowlarr source: as above with implementation "prowlarr", no solver, minimum seeders 1.
    static Indexer prowlarr(std::string name, const base::Url& prowlarrURL, std::int64_t priority, base::Uuid id);

    // The searchable form, absent when the address is not an http or https URL with a host.
    std::optional<IndexerDefinition> definition(base::Date now = base::currentDate()) const;

    friend bool operator==(const Indexer&, const Indexer&) = default;
};

// The join record attaching a library tag to an indexer (table "indexerTag").
struct IndexerTag {
    base::Uuid indexerId;
    base::Uuid tagId;

    friend bool operator==(const IndexerTag&, const IndexerTag&) = default;
};

void readJson(const base::JsonReader& in, Indexer& out);
void writeJson(base::JsonWriter& out, const Indexer& value);
void readJson(const base::JsonReader& in, IndexerTag& out);
void writeJson(base::JsonWriter& out, const IndexerTag& value);

}  // namespace pellora::core
