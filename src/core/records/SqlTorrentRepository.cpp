/*
 * Turns each repository call into a closure over a database connection and hands it to the
 * database's writer object, as a write or as a read. Dates, redaction and moves happen in the
 * coroutine before the closure is built, so the closure works on its own captured copies. Whole
 * rows go through the generic record functions, which take their columns from the type's
 * RecordTraits, while payloads and progress changes use SQL written here. The state and kind texts
 * in that SQL have to agree with the name tables of the enums.
 */
#include "core/records/SqlTorrentRepository.hpp"

#include <algorithm>
#include <utility>

#include "base/SecretRedactor.hpp"
#include "core/records/ObservationStream.hpp"
#include "core/records/db/Record.hpp"

namespace pellora::core {

// The result is stored in the `kind` column, so changing a text here makes rows already written
// with the old one come back from `payload` as absent.
std::string_view kindName(TorrentPayload::Kind kind) {
    switch (kind) {
        case TorrentPayload::Kind::magnet:
            return "magnet";
        case TorrentPayload::Kind::file:
            return "file";
        case TorrentPayload::Kind::resume:
            return "resume";
    }
    // Reached only by a value outside the enum, because the switch covers its three cases.
    return "magnet";
}

// Searches by way of `kindName`, so the two directions cannot disagree on a spelling. The match is
// exact: "file" gives Kind::file, "File" gives nothing. A new kind has to join this list as well
// as the switch.
std::optional<TorrentPayload::Kind> torrentPayloadKind(std::string_view name) {
    for (const auto kind : {TorrentPayload::Kind::magnet, TorrentPayload::Kind::file, TorrentPayload::Kind::resume}) {
        if (kindName(kind) == name) return kind;
    }
    return std::nullopt;
}

namespace {

// Uses the enumerator's position as the index: `seeding` is 4, and names[4] is "seeding". The name
// table must therefore keep the enum's order.
std::string stateName(TorrentState state) {
    return std::string(base::RawValueNames<TorrentState>::names[static_cast<std::size_t>(state)]);
}

// Keeps one payload per info hash: a second write for the same hash overwrites kind, data and time
// in place. It takes the connection instead of opening a write itself, so that `upsertWithPayload`
// can run it together with the row's save.
void writePayload(SqlConnection& c, const base::InfoHash& hash, const TorrentPayload& payload, base::Date now) {
    c.cached(
         "INSERT INTO torrentPayload (infoHash, kind, data, updatedAt) VALUES (?, ?, ?, ?)\n"
         "ON CONFLICT(infoHash) DO UPDATE SET kind = excluded.kind, data = excluded.data, "
         "updatedAt = excluded.updatedAt")
        .bindAll(hash, std::string(kindName(payload.kind)), payload.data, now)
        .run();
}

// An error text may quote a tracker's or a link's address with its key.
void redactLastError(std::optional<std::string>& lastError) {
    if (lastError) lastError = base::SecretRedactor::redactQueryValues(*lastError);
}

}  // namespace

// Callables holding non-trivial captures are named before co_await: g++ 12 destroys a non-trivial
// temporary inside co_await twice.

SqlTorrentRepository::SqlTorrentRepository(AppDatabase database, base::DateSource now)
    : m_database(std::move(database)), m_now(std::move(now)) {}

// Replaces the caller's `updatedAt` with the clock's time, while the other dates are passed on as
// the caller set them.
asio::awaitable<void> SqlTorrentRepository::upsert(Torrent torrent) {
    torrent.updatedAt = m_now();
    redactLastError(torrent.lastError);
    auto work = [record = std::move(torrent)](SqlConnection& c) { saveRecord(c, record); };
    co_await m_database.writer()->write(std::move(work));
}

asio::awaitable<void> SqlTorrentRepository::upsertWithPayload(Torrent torrent, TorrentPayload payload) {
    // One clock reading serves both rows, so the torrent and its payload carry the same
    // `updatedAt`.
    const base::Date now = m_now();
    torrent.updatedAt = now;
    redactLastError(torrent.lastError);
    auto work = [now, record = std::move(torrent), payload = std::move(payload)](SqlConnection& c) {
        // The torrent row goes first because a payload needs an existing torrent row.
        saveRecord(c, record);
        writePayload(c, record.infoHash, payload, now);
    };
    co_await m_database.writer()->write(std::move(work));
}

// Differs from `upsert` in calling `updateRecord`, so a missing row is an error here instead of
// being created.
asio::awaitable<void> SqlTorrentRepository::update(Torrent torrent) {
    torrent.updatedAt = m_now();
    redactLastError(torrent.lastError);
    auto work = [record = std::move(torrent)](SqlConnection& c) { updateRecord(c, record); };
    co_await m_database.writer()->write(std::move(work));
}

asio::awaitable<std::optional<Torrent>> SqlTorrentRepository::torrent(base::InfoHash infoHash) {
    auto work = [hash = std::move(infoHash)](SqlConnection& c) { return fetchRecord<Torrent>(c, hash); };
    co_return co_await m_database.writer()->read(std::move(work));
}

asio::awaitable<std::vector<Torrent>> SqlTorrentRepository::torrents(std::optional<std::vector<TorrentState>> states) {
    auto work = [states = std::move(states)](SqlConnection& c) {
        // The state filter runs in memory on the sorted rows, and erasing keeps the remaining ones
        // in order.
        auto all = fetchRecords<Torrent>(c, "ORDER BY addedAt DESC");
        if (states) {
            // Given {paused, error}, a queued torrent is not found in the list and is erased. With
            // an empty list nothing is ever found, so all rows go, whereas an absent list skips
            // this step.
            std::erase_if(all, [&](const Torrent& t) {
                return std::find(states->begin(), states->end(), t.state) == states->end();
            });
        }
        return all;
    };
    co_return co_await m_database.writer()->read(std::move(work));
}

asio::awaitable<void> SqlTorrentRepository::updateProgress(base::InfoHash infoHash, double progress, TorrentState state,
                                                           std::optional<std::string> lastError) {
    const base::Date now = m_now();
    // Must come before the closure, whose default capture copies `lastError` as it stands at that
    // point. An absent text stays absent and clears the stored one.
    redactLastError(lastError);
    auto work = [=, hash = std::move(infoHash)](SqlConnection& c) {
        const std::string name = stateName(state);
        // `name` and `now` are bound twice, because the CASE needs them again after the plain
        // assignments. A row that becomes finished at 10:00 gets that `completedAt`; seeding at
        // 11:00, or a return to downloading, finds it set and keeps 10:00. The two quoted states
        // must match the name table and `isComplete`.
        c.cached(
             "UPDATE torrent SET progress = ?, state = ?, lastError = ?, updatedAt = ?,\n"
             "    completedAt = CASE WHEN completedAt IS NULL AND ? IN ('finished', 'seeding')\n"
             "                       THEN ? ELSE completedAt END\n"
             "WHERE infoHash = ?")
            .bindAll(progress, name, lastError, now, name, now, hash)
            .run();
    };
    co_await m_database.writer()->write(std::move(work));
}

asio::awaitable<void> SqlTorrentRepository::remove(base::InfoHash infoHash) {
    auto work = [hash = std::move(infoHash)](SqlConnection& c) { deleteRecord<Torrent>(c, hash); };
    co_await m_database.writer()->write(std::move(work));
}

// Not a coroutine: the caller gets the queue directly, and the callable is what reads the list for
// it, in the same order as `torrents`.
base::AsyncQueue<std::vector<Torrent>> SqlTorrentRepository::observeTorrents() {
    return observationStream(m_database.writer(),
                             [](SqlConnection& c) { return fetchRecords<Torrent>(c, "ORDER BY addedAt DESC"); });
}

// The key is the session's own id, not the info hash, so one torrent can have several sessions.
asio::awaitable<void> SqlTorrentRepository::save(StreamSession session) {
    session.updatedAt = m_now();
    auto work = [record = std::move(session)](SqlConnection& c) { saveRecord(c, record); };
    co_await m_database.writer()->write(std::move(work));
}

asio::awaitable<std::vector<StreamSession>> SqlTorrentRepository::sessions(base::InfoHash infoHash) {
    auto work = [hash = std::move(infoHash)](SqlConnection& c) {
        return fetchRecords<StreamSession>(c, "WHERE infoHash = ? ORDER BY startedAt DESC", hash);
    };
    co_return co_await m_database.writer()->read(std::move(work));
}

asio::awaitable<std::vector<Torrent>> SqlTorrentRepository::managedDownloads() {
    co_return co_await m_database.writer()->read([](SqlConnection& c) {
        // Only streaming and failed rows are left out, so paused, finished and seeding torrents
        // are returned too.
        return fetchRecords<Torrent>(c, "WHERE isStreaming = 0 AND state <> 'error' ORDER BY addedAt ASC");
    });
}

// Despite the name, finished and seeding torrents are included, since `error` is the only state
// excluded. Rows without a title never match, because NULL equals nothing in SQL.
asio::awaitable<std::vector<Torrent>> SqlTorrentRepository::inFlight(base::Uuid titleId) {
    co_return co_await m_database.writer()->read([titleId](SqlConnection& c) {
        return fetchRecords<Torrent>(
            c, "WHERE isStreaming = 0 AND titleId = ? AND state <> 'error' ORDER BY addedAt ASC", titleId);
    });
}

// Leaves the torrent row alone, its `updatedAt` included; the time goes only to the payload row.
asio::awaitable<void> SqlTorrentRepository::savePayload(base::InfoHash infoHash, TorrentPayload payload) {
    const base::Date now = m_now();
    auto work = [now, hash = std::move(infoHash), payload = std::move(payload)](SqlConnection& c) {
        writePayload(c, hash, payload, now);
    };
    co_await m_database.writer()->write(std::move(work));
}

asio::awaitable<std::optional<TorrentPayload>> SqlTorrentRepository::payload(base::InfoHash infoHash) {
    auto work = [hash = std::move(infoHash)](SqlConnection& c) -> std::optional<TorrentPayload> {
        SqlStatement& statement = c.cached("SELECT kind, data FROM torrentPayload WHERE infoHash = ?");
        statement.bindAll(hash);
        std::optional<TorrentPayload> result;
        if (statement.step()) {
            // A stored kind that has no enum case leaves the result empty, so the caller sees the
            // same answer as for no row.
            if (const auto kind = torrentPayloadKind(SqlCodec<std::string>::read(statement, 0))) {
                result = TorrentPayload{*kind, SqlCodec<std::vector<std::byte>>::read(statement, 1)};
            }
        }
        // The statement is cached and will be used again, so it is reset once both columns have
        // been read out, ending its read.
        statement.reset();
        return result;
    };
    co_return co_await m_database.writer()->read(std::move(work));
}

}  // namespace pellora::core
