#pragma once
// The indexer records a fresh installation starts with (the six built-in providers, a local Jackett
// and Prowlarr switched off, and TorLock's Torznab feed), and their one-time installation.

#include <string_view>
#include <unordered_set>
#include <vector>

#include <asio/awaitable.hpp>

#include "base/Preferences.hpp"
#include "base/SettingKeys.hpp"
#include "base/text/Text.hpp"
#include "core/records/Indexer.hpp"

namespace pellora::core {

namespace DefaultIndexerProviders {

// The nine default records in installation order, with fixed ids. Reading has no side effects.
std::vector<Indexer> records();

}  // namespace DefaultIndexerProviders

namespace DefaultIndexerProviderSeeder {

// Writes the default records that are missing (by id, or by name in any letter case) once per
// installation, and remembers that in `defaults`. True when the seeding ran now, false when it had
// run before (then the repository is not touched). A repository failure ends it with that error and
// leaves the flag unset, so the next start finishes the job. `Repository` offers awaitable `all()`
// and `upsert(const Indexer&)`. Runs on the caller's executor.
template <class Repository>
asio::awaitable<bool> installIfNeeded(Repository& repository, base::Preferences& defaults) {
    if (defaults.value(base::SettingKeys::defaultIndexersInstalled)) co_return false;
    const std::vector<Indexer> existing = co_await repository.all();
    std::unordered_set<base::Uuid> ids;
    std::unordered_set<std::string> names;
    for (const auto& indexer : existing) {
        ids.insert(indexer.id);
        names.insert(base::toLower(indexer.name));
    }
    for (const auto& record : DefaultIndexerProviders::records()) {
        auto lowered = base::toLower(record.name);
        if (ids.count(record.id) > 0 || names.count(lowered) > 0) continue;
        co_await repository.upsert(record);
        ids.insert(record.id);
        names.insert(std::move(lowered));
    }
    defaults.set(base::SettingKeys::defaultIndexersInstalled, true);
    co_return true;
}

}  // namespace DefaultIndexerProviderSeeder

}  // namespace pellora::core
