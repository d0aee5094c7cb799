/*
 * Adds whichever built-in profiles the database lacks. The loop looks each preset up by id and
 * inserts it only when that lookup finds nothing, so running it again adds no duplicates, and a
 * preset the user has renamed still counts as present.
 */
#include "core/decisions/PresetProfileSeeding.hpp"

#include <fmt/format.h>

#include "core/decisions/QualityProfilePresets.hpp"
#include "core/records/QualityProfile.hpp"
#include "core/records/db/DatabaseError.hpp"
#include "core/records/db/Record.hpp"

namespace pellora::core {

void insertMissingPresetProfiles(SqlConnection& connection) {
    for (const QualityProfileConfig& preset : QualityProfilePresets::all()) {
        if (fetchRecord<QualityProfile>(connection, preset.id)) continue;
        const base::Date createdAt = base::currentDate();
        const base::Date updatedAt = base::currentDate();
        try {
            insertRecord(connection, qualityProfileRecord(preset, createdAt, updatedAt));
        } catch (const DatabaseError& error) {
            // The id was just found absent, so a constraint violation is reported as a clash of
            // names, keeping the technical detail and SQLite code; other errors pass through
            // unchanged.
            if (!error.isConstraintViolation()) throw;
            throw DatabaseError(DatabaseError::Kind::sqlite,
                                fmt::format("The built-in quality profiles couldn't be added because another "
                                            "profile is already named \u201c{}\u201d. Rename it and try again.",
                                            preset.name),
                                error.technicalDetail(), error.sqliteCode());
        }
    }
}

asio::awaitable<void> ensurePresetProfiles(const AppDatabase& database) {
    co_await database.writer()->write([](SqlConnection& connection) { insertMissingPresetProfiles(connection); });
}

}  // namespace pellora::core
