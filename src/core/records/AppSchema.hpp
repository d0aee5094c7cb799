#pragma once
// The application database's schema: the migrations "v1", "v2" and "v3", in the order they are
// applied. The schema is a file format: databases written by any build must migrate forward with
// exactly these scripts, so they are never edited once released; a change is a new migration.

#include <cstddef>
#include <span>
#include <string_view>

namespace pellora::core {

class Migrator;

struct SchemaMigration {
    std::string_view identifier;
    std::string_view script;
};

namespace AppSchema {

// "v1", "v2", "v3" with their scripts, in registration order.
std::span<const SchemaMigration> migrations();
// Registers `migrations()` with `migrator`, the first `count` of them (all by default).
void registerMigrations(Migrator& migrator, std::size_t count = static_cast<std::size_t>(-1));

}  // namespace AppSchema

}  // namespace pellora::core
