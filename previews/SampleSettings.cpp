/*
 * Serves the settings screens from seven rows built in the constructor and not altered afterwards;
 * `empty` hides them from the list and the count without clearing them. The three tests that have
 * an address each prepare their success text and hand it to `answer`, which decides from the
 * address alone. Saves report a refusal by throwing `base::Error`, where tests return a result
 * that says so.
 */
#include "previews/SampleSettings.hpp"

#include <chrono>

#include <asio/steady_timer.hpp>
#include <asio/use_awaitable.hpp>

#include "base/Error.hpp"
#include "ui/MainExecutor.hpp"
#include "ui/TextConversion.hpp"

namespace pellora::previews {

namespace {

// The address is dereferenced straight after parsing, so it must be a valid URL. Ids are random
// and differ from run to run, which is why `rowId` looks them up by name.
core::Indexer sampleRow(const char* name, const char* implementation, const char* address, bool enabled) {
    core::Indexer row =
        core::Indexer::torznab(name, *base::Url::parse(address), 25, 1, std::nullopt, base::Uuid::random());
    // Every row is made as a Torznab one first; this turns it into the kind it stands for.
    row.implementation = implementation;
    row.enabled = enabled;
    return row;
}

}  // namespace

// Four of the seven rows are enabled. No address here holds "slow" or "fail", so testing a row as
// it stands succeeds.
SampleSettings::SampleSettings(QObject* parent) : app::SettingsServices(parent) {
    m_rows = {
        sampleRow("EZTV", "eztv", "https://eztvx.to/api/", true),
        sampleRow("The Pirate Bay", "thepiratebay", "https://apibay.org/", true),
        sampleRow("TorrentProject", "torrentproject", "https://torrentproject.cc/", false),
        sampleRow("Jackett", "jackett", "http://localhost:9117/api/v2.0/indexers/all/results/torznab/api", false),
        sampleRow("Prowlarr", "prowlarr", "http://localhost:9696", false),
        sampleRow("TorLock", "torlock", "https://www.torlock.com/", true),
        sampleRow("Home tracker", "torznab", "http://192.168.1.20:9117/api/v2.0/indexers/home/results/torznab/", true),
    };
}

// The flag changes before the signals go out, so a slot reads the new state. The count is
// announced too because it depends on the flag.
void SampleSettings::setEmpty(bool empty) {
    if (m_empty == empty) return;
    m_empty = empty;
    Q_EMIT emptyChanged();
    Q_EMIT indexerCountChanged();
}

// Counts enabled rows only, so it gives 4 while `indexers` lists all seven.
int SampleSettings::indexerCount() const {
    if (m_empty) return 0;
    return static_cast<int>(std::count_if(m_rows.begin(), m_rows.end(), [](const auto& row) { return row.enabled; }));
}

// Needs the exact name, case included, and gives an empty string when no row has it. It ignores
// `empty`.
QString SampleSettings::rowId(const QString& name) const {
    for (const auto& row : m_rows) {
        if (ui::qtext(row.name) == name) return ui::qtext(row.id.upperText());
    }
    return {};
}

asio::awaitable<std::optional<std::string>> SampleSettings::secret(std::string account) {
    co_return account.empty() ? std::nullopt : std::optional<std::string>("sample-key");
}

asio::awaitable<std::vector<core::Indexer>> SampleSettings::indexers() {
    co_return m_empty ? std::vector<core::Indexer>{} : m_rows;
}

asio::awaitable<void> SampleSettings::saveMetadataKey(std::string) { co_return; }

asio::awaitable<app::ConnectionResult> SampleSettings::testMetadataKey(std::string) {
    co_return app::ConnectionResult{true, "Connected to TMDB. Your key works."};
}

// "slow" is looked for first, so an address with both words waits. `url` is a reference and must
// outlive the wait; the callers keep it in their own coroutine frames.
asio::awaitable<app::ConnectionResult> SampleSettings::answer(const base::Url& url, app::ConnectionResult ok) {
    const std::string address = url.toString();
    if (address.find("slow") != std::string::npos) {
        // Suspends instead of blocking, so the event loop keeps drawing the test in progress.
        asio::steady_timer never(ui::mainExecutor(), std::chrono::hours(24));
        co_await never.async_wait(asio::use_awaitable);
    }
    if (address.find("fail") != std::string::npos) {
        co_return app::ConnectionResult{false, "The indexer refused the API key. Details: HTTP 401 from " +
                                                   url.host.value_or("the server") +
                                                   ". Check the key your indexer manager shows and try again."};
    }
    co_return ok;
}

asio::awaitable<app::ConnectionResult> SampleSettings::testIndexer(base::Url url, std::string,
                                                                   std::optional<base::Url>) {
    // Named: g++ 12 may destroy a temporary argument of a `co_await` expression twice.
    const app::ConnectionResult ok{true, "Connected in 84 ms. Supports TV and movie search."};
    co_return co_await answer(url, ok);
}

asio::awaitable<app::ConnectionResult> SampleSettings::testProwlarr(base::Url url, std::string) {
    // A named local for the same reason as in `testIndexer`.
    const app::ConnectionResult ok{true, "Connected to Prowlarr in 112 ms. Found 48 sample releases."};
    co_return co_await answer(url, ok);
}

asio::awaitable<app::ConnectionResult> SampleSettings::testBuiltInProvider(core::Indexer row, std::string) {
    const base::Url url = *base::Url::parse(row.baseURL);
    const app::ConnectionResult ok{true, "Connected in 240 ms. Found 30 sample releases."};
    co_return co_await answer(url, ok);
}

asio::awaitable<void> SampleSettings::addNewIndexer(core::Indexer row, std::string) {
    if (row.name == "Taken") throw base::Error("The name is taken.");
    co_return;
}

// Only "fail" matters here; an address with "slow" saves at once.
asio::awaitable<void> SampleSettings::saveConnection(core::Indexer, base::Url url, std::string) {
    if (url.toString().find("fail") != std::string::npos) throw base::Error("Refused.");
    co_return;
}

// This and the next two leave `m_rows` alone, so a switched or deleted row comes back unchanged
// from `indexers`.
asio::awaitable<void> SampleSettings::setIndexerEnabled(base::Uuid, bool) { co_return; }
asio::awaitable<void> SampleSettings::setFlareSolverrURL(std::optional<base::Url>, core::Indexer) { co_return; }
asio::awaitable<void> SampleSettings::deleteIndexer(core::Indexer) { co_return; }

}  // namespace pellora::previews
