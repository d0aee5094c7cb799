#pragma once
// The configuration records the service container builds its services with: plain functions of
// their few inputs, so each value is written once and can be checked on its own. Any thread.

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/search/IndexerClientConfiguration.hpp"
#include "core/tmdb/TMDBClient.hpp"
#include "engine/downloads/DownloadManagerConfiguration.hpp"
#include "torrent/SessionConfiguration.hpp"

namespace pellora::app::ServiceConfigurations {

// The account key under which the fixture client is cached, and the placeholder key it carries.
inline constexpr std::string_view kFixtureClientKey = "__fixtures__";
inline constexpr std::string_view kFixtureCredential = "offline-stub";

// The application's version for the user agent: the version the build declares.
std::string userAgentVersion();

// The metadata client for a credential: an API key up to 40 characters after trimming, a
// read-access token from 41 on. No cache folder keeps the cache in memory.
core::TMDBClientConfiguration metadataClient(std::string_view storedSecret,
                                             std::shared_ptr<core::MetadataTransport> transport,
                                             std::optional<std::filesystem::path> cacheDirectory);

// The torrent session: every discovery on in live mode, loopback only in demo mode; both carry
// the user agent "Pellora/<version>".
torrent::SessionConfiguration torrentSession(bool isDemo);

engine::DownloadManagerConfiguration downloadManager();

// The clients of the search coordinator, and of the one-shot connection tests (one attempt, and
// for a Prowlarr test one search at a time).
core::IndexerClientConfiguration searchClient();
core::IndexerClientConfiguration testClient(bool prowlarr);

}  // namespace pellora::app::ServiceConfigurations
