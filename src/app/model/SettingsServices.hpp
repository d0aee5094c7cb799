#pragma once
// What the settings panes and sheets ask of the service container: the stored indexer rows and
// their keys, the metadata key, the connection tests and the writes that keep the indexer search
// and the release automation in step. The container implements it; pane tests run it over a real
// container, the pictures over sample rows. Main thread only: every operation is called and
// resumes there, the signals are emitted there; the connection tests run elsewhere.

#include <optional>
#include <string>
#include <vector>

#include <qqmlintegration.h>
#include <QObject>

#include <asio/awaitable.hpp>

#include "base/Url.hpp"
#include "base/Uuid.hpp"
#include "core/records/Indexer.hpp"

namespace pellora::app {

// The outcome of a connection test, and of a saved key: whether it worked and complete sentences.
struct ConnectionResult {
    bool ok = false;
    std::string message;

    friend bool operator==(const ConnectionResult&, const ConnectionResult&) = default;
};

class SettingsServices : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The settings operations of a service container")

public:
    using QObject::QObject;

    // The number of enabled rows, and whether a metadata key is stored (always, on the fixtures).
    virtual int indexerCount() const = 0;
    virtual bool hasMetadataKey() const = 0;

    // The secret under an account; none when absent or unreadable. Never fails.
    virtual asio::awaitable<std::optional<std::string>> secret(std::string account) = 0;
    // Every stored row, by priority then name; throws the database's error.
    virtual asio::awaitable<std::vector<core::Indexer>> indexers() = 0;
    // Recounts the enabled rows and rechecks the metadata key. Never fails.
    virtual asio::awaitable<void> refreshReadiness() = 0;

    // Stores the metadata key trimmed (blank: removed); throws the store's error.
    virtual asio::awaitable<void> saveMetadataKey(std::string key) = 0;

    // Never fail: every outcome is a result.
    virtual asio::awaitable<ConnectionResult> testMetadataKey(std::string key) = 0;
    virtual asio::awaitable<ConnectionResult> testIndexer(base::Url url, std::string apiKey,
                                                          std::optional<base::Url> flareSolverrURL) = 0;
    virtual asio::awaitable<ConnectionResult> testProwlarr(base::Url url, std::string apiKey) = 0;
    virtual asio::awaitable<ConnectionResult> testBuiltInProvider(core::Indexer row, std::string apiKey) = 0;

    // A new row and its key; a refused row leaves no key behind and its error is passed on.
    virtual asio::awaitable<void> addNewIndexer(core::Indexer row, std::string apiKey) = 0;
    // A stored connection's address and key, which also turns it on; throws when refused.
    virtual asio::awaitable<void> saveConnection(core::Indexer row, base::Url url, std::string apiKey) = 0;
    // Never fail: a refused write shows as the stored state after the pane's reload.
    virtual asio::awaitable<void> setIndexerEnabled(base::Uuid id, bool enabled) = 0;
    virtual asio::awaitable<void> setFlareSolverrURL(std::optional<base::Url> url, core::Indexer row) = 0;
    virtual asio::awaitable<void> deleteIndexer(core::Indexer row) = 0;

Q_SIGNALS:
    void indexerCountChanged();
    void hasMetadataKeyChanged();
};

}  // namespace pellora::app
