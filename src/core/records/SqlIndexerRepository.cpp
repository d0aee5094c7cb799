#include "core/records/SqlIndexerRepository.hpp"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <string_view>
#include <utility>

#include "core/records/db/Record.hpp"

namespace pellora::core {

template <>
struct RecordTraits<Indexer> {
    static constexpr std::string_view table = "indexer";
    static constexpr std::size_t keyCount = 1;
    static constexpr auto fields = std::make_tuple(
        column("id", &Indexer::id), column("name", &Indexer::name),
        column("implementation", &Indexer::implementation), column("baseURL", &Indexer::baseURL),
        column("enabled", &Indexer::enabled), column("priority", &Indexer::priority),
        column("minimumSeeders", &Indexer::minimumSeeders), column("categories", &Indexer::categories),
        column("credentialRef", &Indexer::credentialRef), column("failureCount", &Indexer::failureCount),
        column("disabledUntil", &Indexer::disabledUntil), column("lastSuccessAt", &Indexer::lastSuccessAt),
        column("createdAt", &Indexer::createdAt), column("updatedAt", &Indexer::updatedAt),
        column("flareSolverrURL", &Indexer::flareSolverrURL));
};

namespace {

bool isSecretName(std::string_view name) {
    static constexpr std::array<std::string_view, 5> names{"apikey", "api_key", "passkey", "token", "password"};
    std::string lower(name);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : char(c); });
    return std::find(names.begin(), names.end(), lower) != names.end();
}

}  // namespace

SqlIndexerRepository::SplitAddress SqlIndexerRepository::withoutSecrets(const std::string& address) {
    auto url = base::Url::parse(address);
    if (!url || !url->query) return {address, std::nullopt};
    const auto raw = url->percentEncodedQueryItems();
    const auto decoded = url->queryItems();
    if (!raw || !decoded || raw->size() != decoded->size()) return {address, std::nullopt};
    std::optional<std::string> secret;
    std::string kept;
    bool removed = false;
    for (std::size_t i = 0; i < raw->size(); ++i) {
        if (isSecretName((*decoded)[i].name)) {
            removed = true;
            if (!secret && (*decoded)[i].value && !(*decoded)[i].value->empty()) secret = (*decoded)[i].value;
            continue;
        }
        if (!kept.empty()) kept += '&';
        kept += (*raw)[i].name;
        if ((*raw)[i].value) kept += "=" + *(*raw)[i].value;
    }
    if (!removed) return {address, std::nullopt};
    // The other items stay exactly as written.
    if (kept.empty()) url->query.reset();
    else url->query = kept;
    return {url->toString(), secret};
}

SqlIndexerRepository::SqlIndexerRepository(AppDatabase database, std::shared_ptr<SecretStore> secrets, Now now)
    : m_database(std::move(database)), m_secrets(std::move(secrets)), m_now(std::move(now)) {}

asio::awaitable<std::vector<Indexer>> SqlIndexerRepository::all() {
    co_return co_await m_database.writer()->read(
        [](SqlConnection& c) { return fetchRecords<Indexer>(c, "ORDER BY priority ASC, name ASC"); });
}

asio::awaitable<std::optional<Indexer>> SqlIndexerRepository::indexer(base::Uuid id) {
    co_return co_await m_database.writer()->read([id](SqlConnection& c) { return fetchRecord<Indexer>(c, id); });
}

asio::awaitable<void> SqlIndexerRepository::upsert(Indexer indexer) {
    indexer.updatedAt = m_now();
    if (m_secrets) {
        auto split = withoutSecrets(indexer.baseURL);
        if (split.address != indexer.baseURL) {
            if (split.secret) {
                if (!indexer.credentialRef) indexer.credentialRef = indexerAPIKeyAccount(indexer.id);
                if (!m_secrets->get(*indexer.credentialRef)) m_secrets->set(*split.secret, *indexer.credentialRef);
            }
            indexer.baseURL = std::move(split.address);
        }
    }
    // A named callable: g++ 12 destroys a non-trivial temporary inside co_await twice.
    auto work = [record = std::move(indexer)](SqlConnection& c) { saveRecord(c, record); };
    co_await m_database.writer()->write(std::move(work));
}

asio::awaitable<void> SqlIndexerRepository::setEnabled(base::Uuid id, bool enabled) {
    const base::Date now = m_now();
    co_await m_database.writer()->write([=](SqlConnection& c) {
        c.cached("UPDATE indexer SET enabled = ?, updatedAt = ? WHERE id = ?").bindAll(enabled, now, id).run();
    });
}

asio::awaitable<void> SqlIndexerRepository::recordSearchOutcome(base::Uuid id, bool succeeded, std::int64_t threshold,
                                                                 double disableFor, base::Date now) {
    co_await m_database.writer()->write([=](SqlConnection& c) {
        auto stored = fetchRecord<Indexer>(c, id);
        if (!stored) return;
        Indexer& indexer = *stored;
        if (succeeded) {
            indexer.failureCount = 0;
            indexer.disabledUntil.reset();
            indexer.lastSuccessAt = now;
        } else {
            indexer.failureCount += 1;
            if (indexer.failureCount >= std::max<std::int64_t>(threshold, 1) && indexer.enabled) {
                const double seconds = std::isnan(disableFor) ? 60.0 : std::clamp(disableFor, 60.0, 1e10);
                indexer.disabledUntil = now + std::chrono::duration_cast<std::chrono::microseconds>(
                                                  std::chrono::duration<double>(seconds));
            }
        }
        indexer.updatedAt = now;
        updateRecord(c, indexer);
    });
}

asio::awaitable<void> SqlIndexerRepository::remove(base::Uuid id) {
    co_await m_database.writer()->write([id](SqlConnection& c) { deleteRecord<Indexer>(c, id); });
}

}  // namespace pellora::core
