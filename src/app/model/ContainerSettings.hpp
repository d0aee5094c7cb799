/*
 * Declares the settings interface's implementation over a shared container. The two plain getters
 * answer at once, while the rest are coroutines that do nothing until awaited, so the object must
 * still exist when one is first resumed. `AppServices` is only forward declared, which keeps its
 * header out of the files that include this one.
 */
#pragma once
// The service container's settings operations as the settings panes see them. Main thread.

#include <memory>

#include "app/model/SettingsServices.hpp"

namespace pellora::app {

class AppServices;

class ContainerSettings final : public SettingsServices {
public:
    explicit ContainerSettings(std::shared_ptr<AppServices> services);

    int indexerCount() const override;
    bool hasMetadataKey() const override;
    // Gives `nullopt` when reading the store throws, so the caller needs no handler for that.
    asio::awaitable<std::optional<std::string>> secret(std::string account) override;
    asio::awaitable<std::vector<core::Indexer>> indexers() override;
    asio::awaitable<void> refreshReadiness() override;
    asio::awaitable<void> saveMetadataKey(std::string key) override;
    asio::awaitable<ConnectionResult> testMetadataKey(std::string key) override;
    asio::awaitable<ConnectionResult> testIndexer(base::Url url, std::string apiKey,
                                                  std::optional<base::Url> flareSolverrURL) override;
    asio::awaitable<ConnectionResult> testProwlarr(base::Url url, std::string apiKey) override;
    asio::awaitable<ConnectionResult> testBuiltInProvider(core::Indexer row, std::string apiKey) override;
    asio::awaitable<void> addNewIndexer(core::Indexer row, std::string apiKey) override;
    asio::awaitable<void> saveConnection(core::Indexer row, base::Url url, std::string apiKey) override;
    asio::awaitable<void> setIndexerEnabled(base::Uuid id, bool enabled) override;
    asio::awaitable<void> setFlareSolverrURL(std::optional<base::Url> url, core::Indexer row) override;
    asio::awaitable<void> deleteIndexer(core::Indexer row) override;

private:
    // Shared ownership: a running operation may hold the container longer than this object does.
    std::shared_ptr<AppServices> m_services;
};

}  // namespace pellora::app
