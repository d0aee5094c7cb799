/*
 * Carries out each operation as a closure handed to the database writer: lookups go through read,
 * changes through write. The closures own copies of everything they use, and the two operations
 * that stamp rows read the clock before the write is queued, so all rows of one call share one
 * time.
 */
#include "core/packs/SqlPackMappingRepository.hpp"

#include <algorithm>
#include <utility>

#include "base/text/Text.hpp"
#include "core/records/db/Record.hpp"
#include "core/records/db/SqlConnection.hpp"

namespace pellora::core {

// Each operation names its database work before awaiting it: g++ 12 destroys a lambda temporary that
// captures a std::string twice when it is written inside the co_await expression.

SqlPackMappingRepository::SqlPackMappingRepository(AppDatabase database, base::DateSource now)
    : m_database(std::move(database)), m_now(std::move(now)) {}

asio::awaitable<std::vector<PackFileMapping>> SqlPackMappingRepository::mappings(base::InfoHash infoHash) {
    const base::InfoHash& key = infoHash;
    // Capturing a reference by name copies the object behind it, so the closure holds its own
    // hash.
    auto work = [key](SqlConnection& c) {
        return fetchRecords<PackFileMapping>(c, "WHERE infoHash = ? ORDER BY fileIndex", key);
    };
    co_return co_await m_database.writer()->read(std::move(work));
}

asio::awaitable<void> SqlPackMappingRepository::applyAutomatic(base::InfoHash infoHash,
                                                               std::vector<PackFileMapping> mappings) {
    const base::InfoHash& key = infoHash;
    const base::Date now = m_now();
    auto work = [key, now, rows = std::move(mappings)](SqlConnection& c) {
        std::vector<base::FileIndex> corrected;
        // Read within the same write as the delete and inserts below, so no correction can slip in
        // between and be missed.
        for (const auto& row : fetchRecords<PackFileMapping>(c, "WHERE infoHash = ? AND userCorrected = 1", key)) {
            corrected.push_back(row.fileIndex);
        }
        // Clears old automatic rows first, including those of files absent from the new mapping.
        // With files 0 and 2 automatic and 1 corrected, a new mapping of 0 and 1 deletes 0 and 2,
        // inserts 0 and skips 1. An empty mapping leaves just the corrected rows.
        SqlStatement& remove = c.cached("DELETE FROM packFileMapping WHERE infoHash = ? AND userCorrected = 0");
        remove.bindAll(key);
        remove.run();
        for (PackFileMapping row : rows) {
            if (std::find(corrected.begin(), corrected.end(), row.fileIndex) != corrected.end()) continue;
            // The hash and the flag are forced, whatever the caller's row says; createdAt stays as
            // the caller set it.
            row.infoHash = key;
            row.userCorrected = false;
            row.updatedAt = now;
            insertRecord(c, row);
        }
    };
    co_await m_database.writer()->write(std::move(work));
}

asio::awaitable<void> SqlPackMappingRepository::correct(base::InfoHash infoHash, base::FileIndex fileIndex,
                                                        std::vector<base::Uuid> episodeIds, PackFileRole role) {
    const base::InfoHash& key = infoHash;
    const base::Date now = m_now();
    auto work = [key, fileIndex, role, now, ids = std::move(episodeIds)](SqlConnection& c) {
        PackFileMapping row;
        // Starting from the stored row keeps its path, size and createdAt. A file without a row
        // gets only the fields set here, the others keeping their defaults.
        if (auto stored = fetchRecord<PackFileMapping>(c, key, fileIndex)) {
            row = std::move(*stored);
        } else {
            row.infoHash = key;
            row.fileIndex = fileIndex;
            row.createdAt = now;
        }
        row.episodeIds = ids;
        row.role = role;
        // This flag is what shields the row from the delete in applyAutomatic.
        row.userCorrected = true;
        row.confidence = 1.0;
        row.updatedAt = now;
        if (!updateRecordIfPresent(c, row)) insertRecord(c, row);
    };
    co_await m_database.writer()->write(std::move(work));
}

asio::awaitable<std::vector<PackFileMapping>> SqlPackMappingRepository::mappingsForEpisode(base::Uuid episodeId) {
    // The query compares ids as text, case included, so the id must be spelled as in the stored
    // JSON array.
    const std::string id = episodeId.upperText();
    auto work = [id](SqlConnection& c) {
        // json_each turns each row into one row per listed id, which lets the filter look inside
        // the array. The text has no variable parts, so it is built once.
        static const std::string sql = "SELECT " + recordColumnList<PackFileMapping>("m") +
                                       " FROM packFileMapping AS m, json_each(m.episodeIds) AS e"
                                       " WHERE e.value = ? ORDER BY m.infoHash, m.fileIndex";
        return fetchRecordsWithSql<PackFileMapping>(c, sql, id);
    };
    co_return co_await m_database.writer()->read(std::move(work));
}

asio::awaitable<void> SqlPackMappingRepository::removeAll(base::InfoHash infoHash) {
    const base::InfoHash& key = infoHash;
    auto work = [key](SqlConnection& c) {
        // Unlike the delete in applyAutomatic, this has no userCorrected condition.
        SqlStatement& remove = c.cached("DELETE FROM packFileMapping WHERE infoHash = ?");
        remove.bindAll(key);
        remove.run();
    };
    co_await m_database.writer()->write(std::move(work));
}

}  // namespace pellora::core
