/*
 * Builds the configuration records for the metadata, torrent, download and indexer services. Each
 * function returns a fresh record by value, so a caller may alter its copy without touching
 * another's. Where a record is not filled in here, the defaults of its type apply, and changing
 * those defaults changes the application.
 */
#include "app/services/ServiceConfigurations.hpp"

#include "base/Version.hpp"
#include "base/text/Text.hpp"

namespace pellora::app::ServiceConfigurations {

std::string userAgentVersion() { return std::string(base::applicationVersion()); }

core::TMDBClientConfiguration metadataClient(std::string_view storedSecret,
                                             std::shared_ptr<core::MetadataTransport> transport,
                                             std::optional<std::filesystem::path> cacheDirectory) {
    core::TMDBClientConfiguration configuration;
    // Trimmed first because the length decides the kind of credential: a 40-character key pasted
    // with a line break would otherwise count as longer.
    configuration.credential = core::TMDBCredential::fromSecret(base::trimWhitespaceAndNewlines(storedSecret));
    configuration.language = "en-US";
    configuration.transport = std::move(transport);
    configuration.cacheDirectory = std::move(cacheDirectory);
    configuration.memoryCacheCapacity = 256;
    // Read as seconds, these run from ten minutes for searches (600) to seven days for
    // configuration and genres (604800); season data gets six hours (21600).
    configuration.cachePolicy = core::TMDBCachePolicy{.details = 86400,
                                                      .trending = 3600,
                                                      .discover = 3600,
                                                      .search = 600,
                                                      .configuration = 604800,
                                                      .genres = 604800,
                                                      .season = 21600,
                                                      .find = 86400};
    configuration.maxRetries = 3;
    configuration.maxRetryWait = 30.0;
    return configuration;
}

torrent::SessionConfiguration torrentSession(bool isDemo) {
    torrent::SessionConfiguration configuration =
        isDemo ? torrent::SessionConfiguration::loopbackOnly(torrent::EncryptionMode::preferred)
               : torrent::SessionConfiguration::application();
    // Set after the mode is chosen, so it replaces whatever user agent either preset carries.
    configuration.userAgent = "Pellora/" + userAgentVersion();
    return configuration;
}

// Both records' defaults are the application's values.
engine::DownloadManagerConfiguration downloadManager() { return engine::DownloadManagerConfiguration{}; }

core::IndexerClientConfiguration searchClient() { return core::IndexerClientConfiguration{}; }

core::IndexerClientConfiguration testClient(bool prowlarr) {
    // Starts from the search client's record, so a setting changed there reaches the connection
    // tests too.
    core::IndexerClientConfiguration configuration = searchClient();
    configuration.maxAttempts = 1;
    if (prowlarr) configuration.prowlarrConcurrency = 1;
    return configuration;
}

}  // namespace pellora::app::ServiceConfigurations
