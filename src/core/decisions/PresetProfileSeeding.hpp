#pragma once
// Seeds the built-in quality profiles into the application database, so that a title can always be
// given one of them. Run at start-up and when demo content is installed.

#include <asio/awaitable.hpp>

#include "core/records/AppDatabase.hpp"

namespace pellora::core {

// In one write transaction, inserts every preset whose id has no `qualityProfile` row yet; existing
// rows, edited or not, are left alone. Throws DatabaseError and inserts nothing when any insert
// fails, for instance because a profile of the user's already bears a preset's name.
asio::awaitable<void> ensurePresetProfiles(const AppDatabase& database);

// The same work on a connection inside an open write transaction.
void insertMissingPresetProfiles(SqlConnection& connection);

}  // namespace pellora::core
