#pragma once
// Settings operations for the pictures: the default indexer rows and one added by hand (or none),
// tests that answer at once (an address holding "fail" fails, one holding "slow" never ends) and
// saves that succeed unless the name is "Taken". Nothing is stored. Main thread.

#include <memory>
#include <vector>

#include <qqmlintegration.h>

#include "app/model/SettingsServices.hpp"

namespace pellora::previews {

class SampleSettings : public pellora::app::SettingsServices {
    Q_OBJECT
    QML_ELEMENT
    // No rows at all: the empty state.
    Q_PROPERTY(bool empty READ empty WRITE setEmpty NOTIFY emptyChanged)
public:
    explicit SampleSettings(QObject* parent = nullptr);

    bool empty() const { return m_empty; }
    void setEmpty(bool empty);

    int indexerCount() const override;
    bool hasMetadataKey() const override { return true; }
    asio::awaitable<std::optional<std::string>> secret(std::string account) override;
    asio::awaitable<std::vector<core::Indexer>> indexers() override;
    asio::awaitable<void> refreshReadiness() override { co_return; }
    asio::awaitable<void> saveMetadataKey(std::string key) override;
    asio::awaitable<app::ConnectionResult> testMetadataKey(std::string key) override;
    asio::awaitable<app::ConnectionResult> testIndexer(base::Url url, std::string apiKey,
                                                       std::optional<base::Url> flareSolverrURL) override;
    asio::awaitable<app::ConnectionResult> testProwlarr(base::Url url, std::string apiKey) override;
    asio::awaitable<app::ConnectionResult> testBuiltInProvider(core::Indexer row, std::string apiKey) override;
    asio::awaitable<void> addNewIndexer(core::Indexer row, std::string apiKey) override;
    asio::awaitable<void> saveConnection(core::Indexer row, base::Url url, std::string apiKey) override;
    asio::awaitable<void> setIndexerEnabled(base::Uuid id, bool enabled) override;
    asio::awaitable<void> setFlareSolverrURL(std::optional<base::Url> url, core::Indexer row) override;
    asio::awaitable<void> deleteIndexer(core::Indexer row) override;

    // A sample row by name, for the pictures of its sheets.
    Q_INVOKABLE QString rowId(const QString& name) const;

Q_SIGNALS:
    void emptyChanged();

private:
    asio::awaitable<app::ConnectionResult> answer(const base::Url& url, app::ConnectionResult ok);

    std::vector<core::Indexer> m_rows;
    bool m_empty = false;
};

}  // namespace pellora::previews
