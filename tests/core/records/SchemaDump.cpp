#include "core/records/SchemaDump.hpp"

#include <fmt/format.h>

#include "core/records/db/SqlConnection.hpp"

namespace pellora::test {

namespace {

std::vector<std::string> names(core::SqlConnection& c, std::string_view sql) {
    std::vector<std::string> out;
    auto s = c.prepare(sql);
    while (s.step()) {
        out.emplace_back(s.columnText(0));
    }
    return out;
}

std::string indexColumns(core::SqlConnection& c, const std::string& index) {
    std::string out;
    auto s = c.prepare("SELECT name FROM pragma_index_info(?) ORDER BY seqno");
    s.bindText(1, index);
    while (s.step()) {
        out += (out.empty() ? "" : ", ") + std::string(s.columnText(0));
    }
    return out;
}

}  // namespace

std::string dumpSchema(core::SqlConnection& c) {
    std::string out;
    const auto tables = names(c,
                              "SELECT name FROM sqlite_schema WHERE type = 'table' AND name NOT LIKE 'sqlite_%' "
                              "AND name NOT LIKE 'titleSearch_%' AND name <> 'schemaMigration' ORDER BY rowid");
    for (const std::string& table : tables) {
        out += fmt::format("table {}\n", table);
        auto columns =
            c.prepare("SELECT name, type, \"notnull\", dflt_value, pk FROM pragma_table_info(?) ORDER BY cid");
        columns.bindText(1, table);
        while (columns.step()) {
            out += fmt::format("  {} {}{}{}{}\n", columns.columnText(0), columns.columnText(1),
                               columns.columnInt64(2) ? " NOT NULL" : "",
                               columns.columnIsNull(3) ? "" : fmt::format(" DEFAULT {}", columns.columnText(3)),
                               columns.columnInt64(4) ? fmt::format(" PK{}", columns.columnInt64(4)) : "");
        }
        auto uniques = c.prepare("SELECT name FROM pragma_index_list(?) WHERE origin = 'u' ORDER BY name");
        uniques.bindText(1, table);
        while (uniques.step()) {
            out += fmt::format("  UNIQUE ({})\n", indexColumns(c, std::string(uniques.columnText(0))));
        }
        auto keys = c.prepare(
            "SELECT \"from\", \"table\", \"to\", on_delete FROM pragma_foreign_key_list(?) "
            "ORDER BY id DESC, seq");
        keys.bindText(1, table);
        while (keys.step()) {
            out += fmt::format("  {} -> {}({}) ON DELETE {}\n", keys.columnText(0), keys.columnText(1),
                               keys.columnText(2), keys.columnText(3));
        }
    }
    auto indexes = c.prepare(
        "SELECT name, tbl_name, sql FROM sqlite_schema WHERE type = 'index' AND sql IS NOT NULL ORDER BY rowid");
    while (indexes.step()) {
        const std::string name(indexes.columnText(0));
        const std::string sql(indexes.columnText(2));
        const auto where = sql.find(" WHERE ");
        out += fmt::format("index {}{} ON {}({}){}\n", sql.rfind("CREATE UNIQUE", 0) == 0 ? "UNIQUE " : "", name,
                           indexes.columnText(1), indexColumns(c, name),
                           where == std::string::npos ? "" : sql.substr(where));
    }
    auto virtuals =
        c.prepare("SELECT name, sql FROM sqlite_schema WHERE type = 'table' AND sql LIKE 'CREATE VIRTUAL%'");
    while (virtuals.step()) {
        out += fmt::format("virtual {}\n", virtuals.columnText(0));
    }
    for (const std::string& trigger :
         names(c, "SELECT name || ' ON ' || tbl_name FROM sqlite_schema WHERE type = 'trigger' ORDER BY rowid")) {
        out += fmt::format("trigger {}\n", trigger);
    }
    return out;
}

}  // namespace pellora::test
