/*
 * Carries each settings operation through to the shared `AppServices` container. Constructing the
 * object also relays the container's two readiness signals as its own. Operations on stored state
 * copy the container pointer into the coroutine and then await the container. The connection tests
 * use static functions of `AppServices`, so they work from their arguments alone and hand back the
 * settings panes' own result type. Reading a secret is the one operation that this code itself
 * moves to another executor.
 */
#include "app/model/ContainerSettings.hpp"

#include <utility>

#include "app/services/AppServices.hpp"
#include "base/async/Offload.hpp"
#include "core/records/SecretStore.hpp"
#include "core/records/SqlIndexerRepository.hpp"

namespace pellora::app {

namespace {

// Copies the verdict and its message out of the container's nested type, so callers of the
// settings interface need not know `AppServices`.
ConnectionResult converted(const AppServices::ConnectionResult& result) { return {result.ok, result.message}; }

}  // namespace

ContainerSettings::ContainerSettings(std::shared_ptr<AppServices> services) : m_services(std::move(services)) {
    // These connect signal to signal with this object as the context, so Qt drops them when either
    // end is destroyed.
    QObject::connect(m_services.get(), &AppServices::indexerCountChanged, this, &SettingsServices::indexerCountChanged);
    QObject::connect(m_services.get(), &AppServices::hasMetadataKeyChanged, this,
                     &SettingsServices::hasMetadataKeyChanged);
}

int ContainerSettings::indexerCount() const { return m_services->indexerCount(); }

bool ContainerSettings::hasMetadataKey() const { return m_services->hasMetadataKey(); }

asio::awaitable<std::optional<std::string>> ContainerSettings::secret(std::string account) {
    // The secrets file may be read from disk: not on the main thread.
    auto read = [secrets = m_services->secrets(), account = std::move(account)]() -> std::optional<std::string> {
        // A store that throws gives the caller `nullopt` instead of an exception, so an unreadable
        // store can't be told apart by a thrown error.
        try {
            return secrets->get(account);
        } catch (...) {
            return std::nullopt;
        }
    };
    const asio::any_io_executor executor = m_services->serviceExecutor();
    // The closure owns the account name and what `secrets()` returned, so the offloaded work never
    // touches this object.
    co_return co_await base::runOffloaded(executor, std::move(read));
}

asio::awaitable<std::vector<core::Indexer>> ContainerSettings::indexers() {
    // The local copy keeps the container alive until the await ends, even if this object is
    // destroyed meanwhile. The other operations that copy `m_services` do so for the same reason.
    const auto services = m_services;
    co_return co_await services->indexerRecords()->all();
}

asio::awaitable<void> ContainerSettings::refreshReadiness() {
    const auto services = m_services;
    co_await services->refreshReadiness();
}

asio::awaitable<void> ContainerSettings::saveMetadataKey(std::string key) {
    const auto services = m_services;
    co_await services->saveMetadataKey(std::move(key));
}

asio::awaitable<ConnectionResult> ContainerSettings::testMetadataKey(std::string key) {
    co_return converted(co_await AppServices::testMetadataKey(std::move(key)));
}

asio::awaitable<ConnectionResult> ContainerSettings::testIndexer(base::Url url, std::string apiKey,
                                                                 std::optional<base::Url> flareSolverrURL) {
    co_return converted(
        co_await AppServices::testIndexer(std::move(url), std::move(apiKey), std::move(flareSolverrURL)));
}

asio::awaitable<ConnectionResult> ContainerSettings::testProwlarr(base::Url url, std::string apiKey) {
    co_return converted(co_await AppServices::testProwlarr(std::move(url), std::move(apiKey)));
}

asio::awaitable<ConnectionResult> ContainerSettings::testBuiltInProvider(core::Indexer row, std::string apiKey) {
    co_return converted(co_await AppServices::testBuiltInProvider(std::move(row), std::move(apiKey)));
}

asio::awaitable<void> ContainerSettings::addNewIndexer(core::Indexer row, std::string apiKey) {
    const auto services = m_services;
    co_await services->addNewIndexer(std::move(row), std::move(apiKey));
}

asio::awaitable<void> ContainerSettings::saveConnection(core::Indexer row, base::Url url, std::string apiKey) {
    const auto services = m_services;
    co_await services->addIndexer(std::move(row), std::move(url), std::move(apiKey));
}

asio::awaitable<void> ContainerSettings::setIndexerEnabled(base::Uuid id, bool enabled) {
    const auto services = m_services;
    co_await services->setIndexerEnabled(id, enabled);
}

asio::awaitable<void> ContainerSettings::setFlareSolverrURL(std::optional<base::Url> url, core::Indexer row) {
    const auto services = m_services;
    co_await services->setFlareSolverrURL(std::move(url), std::move(row));
}

asio::awaitable<void> ContainerSettings::deleteIndexer(core::Indexer row) {
    const auto services = m_services;
    co_await services->deleteIndexer(std::move(row));
}

}  // namespace pellora::app
