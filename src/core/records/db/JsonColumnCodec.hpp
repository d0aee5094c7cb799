#pragma once
// Lists, maps with text keys and nested records are stored as JSON text: compact, object keys in
// ascending order, "/" written as "\/", UUIDs as upper-case text. Reading is strict (base::JsonReader):
// text that does not decode into the field's type fails the read, naming the column and key path.
// Element types plug in through readJson/writeJson (see base/Json.hpp).

#include <map>
#include <string>
#include <type_traits>
#include <vector>

#include "base/Json.hpp"
#include "base/UuidJson.hpp"
#include "core/records/db/SqlCodec.hpp"

namespace pellora::core {

// The JSON text of a field: base::toJsonText with the solidus escaped.
std::string toStoredJson(std::string text);
// Decodes a JSON column through base::JsonReader, turning its error into the column's decoding error.
template <class T>
T readJsonColumn(const SqlStatement& s, int column);

template <class T>
struct SqlCodec<std::vector<T>, std::enable_if_t<!std::is_same_v<T, std::byte>>> {
    static void bind(SqlStatement& s, int index, const std::vector<T>& value) {
        SqlCodec<std::string>::bind(s, index, toStoredJson(base::toJsonText(value)));
    }
    static std::vector<T> read(const SqlStatement& s, int column) { return readJsonColumn<std::vector<T>>(s, column); }
};

template <class T, class C>
struct SqlCodec<std::map<std::string, T, C>> {
    static void bind(SqlStatement& s, int index, const std::map<std::string, T, C>& value) {
        SqlCodec<std::string>::bind(s, index, toStoredJson(base::toJsonText(value)));
    }
    static std::map<std::string, T, C> read(const SqlStatement& s, int column) {
        return readJsonColumn<std::map<std::string, T, C>>(s, column);
    }
};

[[noreturn]] void throwJsonColumnError(const SqlStatement& s, int column, const base::JsonError& error);

template <class T>
T readJsonColumn(const SqlStatement& s, int column) {
    const std::string text = SqlCodec<std::string>::read(s, column);
    try {
        return base::fromJsonText<T>(text);
    } catch (const base::JsonError& error) {
        throwJsonColumnError(s, column, error);
    }
}

}  // namespace pellora::core
