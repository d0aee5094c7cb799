// Undoing an import from its receipt: the imported file goes to the Trash, the files it replaced
// come back from the Trash, the rows return to their state before the import, and the history
// records the undo. A failure part-way puts every file back where it was before the undo began.

#include <sys/stat.h>

#include "core/records/HistoryEvent.hpp"
#include "core/records/db/Record.hpp"
#include "engine/import/ImportCoordinator.hpp"
#include "engine/import/ImportReceipt.hpp"

namespace pellora::engine {

namespace fs = std::filesystem;

namespace {

struct Receipt {
    std::string sourceKey;
    base::Uuid mediaFileId;
    // When this is absent, the undo restores no files and reinserts no rows.
    std::optional<std::string> previousState;
};

// lstat looks at the entry itself, so a symbolic link counts as present even when its target is
// gone. Any lstat failure, such as a missing parent folder, reads as absent.
bool entryExistsAt(const fs::path& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0;
}

}  // namespace

// Steps that can fail without changing anything come first: finding the receipt, decoding it and
// reading the imported row. Files move next and the rows change last, so a failed write still
// leaves enough in memory to move the files back.
asio::awaitable<void> ImportCoordinator::revertOnStrand(base::Uuid historyEventID) {
    auto readReceipt = [historyEventID](core::SqlConnection& connection) {
        auto& statement = connection.cached(
            "SELECT sourceKey, mediaFileId, previousState FROM importReceipt WHERE historyEventId = ?");
        statement.bindAll(historyEventID);
        std::optional<Receipt> receipt;
        if (statement.step()) {
            receipt = Receipt{statement.column<std::string>(0), statement.column<base::Uuid>(1),
                              statement.column<std::optional<std::string>>(2)};
        }
        // The row's values are already copied into the receipt, so the cached statement can be
        // reset for its next use.
        statement.reset();
        return receipt;
    };
    const std::optional<Receipt> receipt = co_await m_database.writer()->read(std::move(readReceipt));
    if (!receipt) throw ImportCoordinatorError::missingUndoReceipt();
    PreviousState previous;
    if (receipt->previousState) {
        try {
            previous = decodePreviousState(*receipt->previousState);
        } catch (...) {
            throw ImportCoordinatorError::invalidUndoReceipt();
        }
    }

    const base::Uuid mediaFileId = receipt->mediaFileId;
    auto readImported = [mediaFileId](core::SqlConnection& connection) {
        return core::fetchRecord<core::MediaFile>(connection, mediaFileId);
    };
    const std::optional<core::MediaFile> imported = co_await m_database.writer()->read(std::move(readImported));

    // File steps first; nothing waits between them.
    std::optional<core::TrashedFile> importedTrashed;
    // The imported file leaves first so that a replaced file can return to the same path. If its
    // row or its entry on disk is gone, importedTrashed stays empty and rollBack has nothing to
    // bring back.
    if (imported && entryExistsAt(imported->path)) importedTrashed = m_transfer->trash(fs::path(imported->path));
    std::vector<core::TrashedFile> restored;
    // Works backwards: the restored files return to the Trash, last one first, which frees their
    // paths before the imported file comes back. Each step swallows its own error so that one
    // failure neither stops the others nor hides the error that started the rollback.
    auto rollBack = [&]() {
        for (auto it = restored.rbegin(); it != restored.rend(); ++it) {
            try {
                m_transfer->trash(it->originalURL);
            } catch (...) {
            }
        }
        if (importedTrashed) {
            try {
                m_transfer->restore(*importedTrashed);
            } catch (...) {
            }
        }
    };
    try {
        for (const core::TrashedFile& file : previous.trashed) {
            m_transfer->restore(file);
            // Recorded only after restore has returned. If the third of three files throws,
            // rollBack trashes the second and then the first and leaves the third alone.
            restored.push_back(file);
        }
    } catch (...) {
        rollBack();
        throw;
    }

    const base::Date now = m_now();
    const core::HistoryEvent event = core::HistoryEvent::about(
        core::HistoryEventType("importReverted"), core::HistoryEntityType::mediaFile, mediaFileId,
        imported ? std::optional<base::Uuid>(imported->titleId) : std::nullopt,
        base::JSONValue::object({{"reverts", base::JSONValue(historyEventID.upperText())}}), now);
    const std::string sourceKey = receipt->sourceKey;
    const std::vector<PreviousFile> files = previous.files;
    auto write = [mediaFileId, files, sourceKey, event](core::SqlConnection& connection) {
        core::deleteRecord<core::MediaFile>(connection, mediaFileId);
        for (const PreviousFile& file : files) {
            core::insertRecord(connection, file.record);
            for (const base::Uuid& episodeId : file.episodeIDs) {
                core::insertRecord(connection, core::MediaFileEpisode{file.record.id, episodeId});
            }
        }
        // With the receipt gone, a second undo of the same event stops at missingUndoReceipt.
        connection.cached("DELETE FROM importReceipt WHERE sourceKey = ?").bindAll(sourceKey).run();
        core::insertRecord(connection, event);
    };
    std::exception_ptr failure;
    try {
        co_await m_database.writer()->write(std::move(write));
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        // The write failed, so the files must go back to match the rows from before the undo.
        rollBack();
        std::rethrow_exception(failure);
    }
}

}  // namespace pellora::engine
