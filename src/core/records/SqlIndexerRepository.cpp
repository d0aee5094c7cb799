/*
 * Stores indexers in the database while their credentials go to the secret store. Writes that can
 * carry a credential follow one order inside the writer's callable: snapshot the indexer's secret
 * accounts, move the secrets out, then write the row; an exception puts the accounts back and is
 * thrown on. Enabling and recording search outcomes touch only the row. Updates that need current
 * values read the row again within the same write.
 */
#include "core/records/SqlIndexerRepository.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <stdexcept>
#include <string_view>
#include <utility>

#include "core/records/IndexerQuerySecrets.hpp"
#include "core/records/db/Record.hpp"

namespace pellora::core {

// Maps an indexer to its row. It has to stand above the first fetch or save of an Indexer, because
// a template may not be specialised after it has been used.
template <>
struct RecordTraits<Indexer> {
    static constexpr std::string_view table = "indexer";
    static constexpr std::size_t keyCount = 1;
    static constexpr auto fields = std::make_tuple(
        column("id", &Indexer::id), column("name", &Indexer::name), column("implementation", &Indexer::implementation),
        column("baseURL", &Indexer::baseURL), column("enabled", &Indexer::enabled),
        column("priority", &Indexer::priority), column("minimumSeeders", &Indexer::minimumSeeders),
        column("categories", &Indexer::categories), column("credentialRef", &Indexer::credentialRef),
        column("failureCount", &Indexer::failureCount), column("disabledUntil", &Indexer::disabledUntil),
        column("lastSuccessAt", &Indexer::lastSuccessAt), column("createdAt", &Indexer::createdAt),
        column("updatedAt", &Indexer::updatedAt), column("flareSolverrURL", &Indexer::flareSolverrURL));
};

SqlIndexerRepository::SqlIndexerRepository(AppDatabase database, std::shared_ptr<SecretStore> secrets,
                                           base::DateSource now)
    : m_database(std::move(database)), m_secrets(std::move(secrets)), m_now(std::move(now)) {
    // Checked once here, since the writes that move credentials dereference the store without
    // looking.
    if (!m_secrets) throw std::invalid_argument("SqlIndexerRepository needs a secret store");
}

asio::awaitable<std::vector<Indexer>> SqlIndexerRepository::all() {
    // The lowest priority number comes first, and the name settles ties.
    co_return co_await m_database.writer()->read(
        [](SqlConnection& c) { return fetchRecords<Indexer>(c, "ORDER BY priority ASC, name ASC"); });
}

asio::awaitable<std::optional<Indexer>> SqlIndexerRepository::indexer(base::Uuid id) {
    co_return co_await m_database.writer()->read([id](SqlConnection& c) { return fetchRecord<Indexer>(c, id); });
}

namespace {

// What the credential accounts of one indexer held before a write, so a refused write can put
// them back: a refused row leaves no secret of its own behind.
class SecretsSnapshot {
public:
    // Has to be built before any secret moves. It keeps a reference to the store, so the store
    // must outlive it; the callables ensure that by holding a shared pointer. An account without a
    // secret is saved as an empty optional.
    SecretsSnapshot(SecretStore& store, const base::Uuid& id) : m_store(store) {
        for (std::string& account : IndexerQuerySecrets::accounts(id)) {
            std::optional<std::string> value = store.get(account);
            m_saved.emplace_back(std::move(account), std::move(value));
        }
    }
    // Runs inside catch blocks and must let nothing escape, or the program would terminate. Each
    // account has its own try, so one that fails does not keep the others from being restored.
    void restore() noexcept {
        for (const auto& [account, value] : m_saved) {
            try {
                // Accounts that did not change are not written again.
                if (m_store.get(account) == value) continue;
                // If A held "x" and B held nothing, and the write stored "y" and "z", then A is
                // set back to "x" and B is removed.
                if (value) {
                    m_store.set(*value, account);
                } else {
                    m_store.remove(account);
                }
            } catch (...) {
                // The store refuses: nothing more can be put back.
            }
        }
    }

private:
    SecretStore& m_store;
    std::vector<std::pair<std::string, std::optional<std::string>>> m_saved;
};

}  // namespace

asio::awaitable<void> SqlIndexerRepository::upsert(Indexer indexer) {
    indexer.updatedAt = m_now();
    // A named callable: g++ 12 destroys a non-trivial temporary inside co_await twice. The secrets
    // file is written and synced on the writer thread, never on the caller's executor.
    auto work = [record = std::move(indexer), secrets = m_secrets](SqlConnection& c) mutable {
        // Taken outside the try: if reading the store fails here, nothing has changed yet and
        // there is nothing to restore.
        SecretsSnapshot before(*secrets, record.id);
        try {
            // The row is saved from what the move returns, not from the record as the caller gave
            // it.
            record = IndexerQuerySecrets(secrets).moveOutNow(std::move(record));
            saveRecord(c, record);
        } catch (...) {
            before.restore();
            // Thrown on so that the write fails as well, instead of passing for a success.
            throw;
        }
    };
    co_await m_database.writer()->write(std::move(work));
}

asio::awaitable<void> SqlIndexerRepository::setFlareSolverrURL(base::Uuid id, std::optional<std::string> url) {
    const base::Date now = m_now();
    auto work = [id, now, url = std::move(url), secrets = m_secrets](SqlConnection& c) {
        // An unknown id returns before the store is touched, so no secret is filed for an indexer
        // without a row.
        if (!fetchRecord<Indexer>(c, id)) return;
        SecretsSnapshot before(*secrets, id);
        try {
            // The column gets the returned value, not the URL that was passed in.
            const auto stored = IndexerQuerySecrets(secrets).moveOutSolverNow(id, url);
            c.cached("UPDATE indexer SET flareSolverrURL = ?, updatedAt = ? WHERE id = ?")
                .bindAll(stored, now, id)
                .run();
        } catch (...) {
            before.restore();
            throw;
        }
    };
    co_await m_database.writer()->write(std::move(work));
}

asio::awaitable<bool> SqlIndexerRepository::updateAddress(base::Uuid id, std::string baseURL, bool enabled) {
    const base::Date now = m_now();
    auto work = [id, now, enabled, address = std::move(baseURL), secrets = m_secrets](SqlConnection& c) {
        // Reading the row inside the write keeps its other fields, such as the failure count, at
        // their current values. False tells the caller that no such indexer exists.
        auto stored = fetchRecord<Indexer>(c, id);
        if (!stored) return false;
        SecretsSnapshot before(*secrets, id);
        try {
            Indexer record = std::move(*stored);
            record.baseURL = address;
            record.enabled = enabled;
            record.updatedAt = now;
            // Must follow the new address, so that the credentials are taken from the one about to
            // be stored.
            record = IndexerQuerySecrets(secrets).moveOutNow(std::move(record));
            updateRecord(c, record);
        } catch (...) {
            before.restore();
            throw;
        }
        return true;
    };
    co_return co_await m_database.writer()->write(std::move(work));
}

// Goes through every stored indexer in a single write and returns how many rows it rewrote. The
// first failure ends the pass.
asio::awaitable<std::size_t> SqlIndexerRepository::moveOutStoredCredentials() {
    auto work = [secrets = m_secrets](SqlConnection& c) {
        std::size_t changed = 0;
        for (Indexer& stored : fetchRecords<Indexer>(c)) {
            SecretsSnapshot before(*secrets, stored.id);
            try {
                // Works on a copy, so the row as stored is still there for the comparison below.
                Indexer record = IndexerQuerySecrets(secrets).moveOutNow(stored);
                // These are the fields compared to tell whether the move changed the record; a row
                // where all three are equal is neither written nor counted.
                if (record.baseURL == stored.baseURL && record.flareSolverrURL == stored.flareSolverrURL &&
                    record.credentialRef == stored.credentialRef) {
                    continue;
                }
                updateRecord(c, record);
                ++changed;
            } catch (...) {
                before.restore();
                throw;
            }
        }
        return changed;
    };
    co_return co_await m_database.writer()->write(std::move(work));
}

asio::awaitable<void> SqlIndexerRepository::setEnabled(base::Uuid id, bool enabled) {
    const base::Date now = m_now();
    co_await m_database.writer()->write([=](SqlConnection& c) {
        // Leaves the failure count and any pause alone, so enabling an indexer does not end a
        // pause that is still running.
        c.cached("UPDATE indexer SET enabled = ?, updatedAt = ? WHERE id = ?").bindAll(enabled, now, id).run();
    });
}

asio::awaitable<void> SqlIndexerRepository::recordSearchOutcome(base::Uuid id, bool succeeded, std::int64_t threshold,
                                                                double disableFor, base::Date now) {
    co_await m_database.writer()->write([=](SqlConnection& c) {
        auto stored = fetchRecord<Indexer>(c, id);
        // The indexer may have been removed while its search was running.
        if (!stored) return;
        Indexer& indexer = *stored;
        if (succeeded) {
            // One success clears the whole failure streak and lifts the pause.
            indexer.failureCount = 0;
            indexer.disabledUntil.reset();
            indexer.lastSuccessAt = now;
        } else {
            indexer.failureCount += 1;
            // A threshold below 1 counts as 1. With a threshold of 3, the first two failures only
            // count, the third sets a pause, and each later failure sets it anew from its own
            // time. A disabled indexer still counts failures but gets no pause.
            if (indexer.failureCount >= std::max<std::int64_t>(threshold, 1) && indexer.enabled) {
                // NaN is caught first because clamping would not remove it, and converting it to
                // an integer is undefined. The result lies between 60 and 1e10 seconds: 5 becomes
                // 60, 300 stays 300. The upper bound is 1e16 microseconds, which still fits a
                // 64-bit integer.
                const double seconds = std::isnan(disableFor) ? 60.0 : std::clamp(disableFor, 60.0, 1e10);
                indexer.disabledUntil =
                    now + std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::duration<double>(seconds));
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
