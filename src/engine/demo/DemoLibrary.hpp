#pragma once
// What demo mode puts into its database so that it looks like a library a user has set up: the
// preset quality profiles, the demo series (one season of three episodes) and the demo film, the
// demo indexer pointing at the fixture Torznab server, and that indexer's key in the secret store.
// The names and ids here are the ones the demo swarm seeds and the fixture indexer accepts.
//
// Installation is idempotent: titles already present (live, same kind and external id) are
// reused; the indexer row and the key are written again. It holds no state and may be awaited
// from any executor.

#include <cstdint>
#include <string>
#include <string_view>

#include <asio/awaitable.hpp>

#include "base/Date.hpp"
#include "base/SettingKeys.hpp"
#include "base/Url.hpp"
#include "base/Uuid.hpp"
#include "core/library/SeasonDraft.hpp"
#include "core/library/Title.hpp"
#include "core/records/AppDatabase.hpp"
#include "core/records/SecretStore.hpp"

namespace pellora::engine::DemoLibrary {

inline constexpr std::string_view seriesName = "Pellora Test Pattern";
inline constexpr std::string_view movieName = "Pellora Demo Reel";
inline constexpr std::int64_t seriesTVDBID = 99000001;
inline constexpr std::int64_t movieTMDBID = 99000002;
inline constexpr std::string_view indexerName = "Demo indexer (local)";
// The key the fixture indexer asks for unless demo mode's settings name another.
inline constexpr std::string_view defaultApiKey = base::SettingKeys::demoApiKey.fallback;

// 70656C6C-D3AD-4000-8000-000000000001.
const base::Uuid& indexerID();

struct InstalledTitles {
    core::Title series;
    core::Title movie;
};

// Writes the preset quality profiles, the series and the film into `database`, each step in its own
// transaction; the first failure is thrown unchanged and what was written before it stays. Needs no
// swarm, so the library can show the titles while the swarm is still starting.
asio::awaitable<InstalledTitles> installTitles(core::AppDatabase database);

// `installTitles`, then the indexer row and its key in `secrets`; failures as there.
asio::awaitable<InstalledTitles> install(core::AppDatabase database, core::SecretStore& secrets,
                                         const base::Url& torznabURL, const std::string& apiKey);

// The series' one season: episodes 1 to 3 airing a week apart from 5 January 2026, each at
// midnight in the machine's time zone.
core::SeasonDraft seriesSeason();

}  // namespace pellora::engine::DemoLibrary
