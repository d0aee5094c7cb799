/*
 * Builds the default indexer records in memory: one for each built-in provider from that
 * provider's own name, id and address, followed by three fixed servers. Ids come from the
 * implementation name, which lets the seeder recognise a stored record by id even after the user
 * renames it.
 */
#include "core/indexers/DefaultIndexerProviders.hpp"

#include <array>
#include <map>

#include "core/records/BuiltInProvider.hpp"

namespace pellora::core {

namespace {

// The TorLock site's Torznab feed; a configuration value.
constexpr std::string_view kTorLockFeed = "https://www.torlock.com/torznab/api";

// The name must be in the map, since at() throws for an unknown one; a new provider needs its own
// unused suffix here. "eztv" gets the id ending in "01".
base::Uuid fixedID(std::string_view implementation) {
    static const std::map<std::string_view, std::string_view> suffixes = {
        {"eztv", "01"},         {"limetorrents", "02"},   {"solidtorrents", "03"},
        {"thepiratebay", "04"}, {"torrentproject", "05"}, {"torrentscsv", "06"},
        {"jackett", "07"},      {"prowlarr", "08"},       {"torlock", "09"},
    };
    return *base::Uuid::parse("89d5c8d2-a530-4be9-a1c2-599afba301" + std::string(suffixes.at(implementation)));
}

Indexer makeRecord(std::string name, std::string implementation, std::string baseURL, bool enabled, bool withKey) {
    Indexer record;
    // The id is taken before the implementation string is moved away below, and the credential
    // reference depends on it in turn.
    record.id = fixedID(implementation);
    record.name = std::move(name);
    record.implementation = std::move(implementation);
    record.baseURL = std::move(baseURL);
    record.enabled = enabled;
    record.priority = 25;
    record.minimumSeeders = 0;
    if (withKey) record.credentialRef = indexerAPIKeyAccount(record.id);
    record.createdAt = base::currentDate();
    record.updatedAt = base::currentDate();
    return record;
}

}  // namespace

std::vector<Indexer> DefaultIndexerProviders::records() {
    std::vector<Indexer> records;
    for (auto provider : allBuiltInProviders) {
        records.push_back(makeRecord(std::string(name(provider)), std::string(id(provider)),
                                     defaultURL(provider).toString(), enabledByDefault(provider), false));
    }
    // Made once per process so their times stay put across reads.
    static const std::array<Indexer, 3> servers = {
        makeRecord("Jackett", "jackett", "http://127.0.0.1:9117/api/v2.0/indexers/all/results/torznab/api", false,
                   true),
        makeRecord("Prowlarr", "prowlarr", "http://127.0.0.1:9696", false, true),
        makeRecord("TorLock", "torlock", std::string(kTorLockFeed), true, false),
    };
    // The servers are copied out of the static array, so callers may change what they get.
    records.insert(records.end(), servers.begin(), servers.end());
    return records;
}

}  // namespace pellora::core
