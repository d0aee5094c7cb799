#include "core/tmdb/TMDBDocuments.hpp"

#include <array>
#include <cstddef>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "base/text/Text.hpp"
#include "base/Json.hpp"

namespace pellora::core {

std::string camelCaseKey(std::string_view key) {
    std::vector<std::string_view> parts;
    std::string replaced(key);
    for (char& c : replaced) {
        if (c == '/') c = '_';
    }
    std::string_view rest = replaced;
    while (!rest.empty()) {
        const auto cut = rest.find('_');
        const std::string_view part = rest.substr(0, cut);
        if (!part.empty()) parts.push_back(part);
        if (cut == std::string_view::npos) break;
        rest.remove_prefix(cut + 1);
    }
    if (parts.size() < 2) return std::string(key);
    std::string result;
    result.reserve(key.size());
    for (char c : parts.front()) result.push_back(base::toAsciiLower(c));
    for (std::size_t i = 1; i < parts.size(); ++i) {
        const char first = parts[i].front();
        result.push_back(first >= 'a' && first <= 'z' ? static_cast<char>(first - 'a' + 'A') : first);
        result.append(parts[i].substr(1));
    }
    return result;
}

namespace {

using json = nlohmann::json;
using Kind = MetadataDecodingError::Kind;

template <class T>
struct IsOptional : std::false_type {};
template <class T>
struct IsOptional<std::optional<T>> : std::true_type {};
template <class T>
struct IsVector : std::false_type {};
template <class T>
struct IsVector<std::vector<T>> : std::true_type {};
template <class T>
struct IsMap : std::false_type {};
template <class T>
struct IsMap<std::map<std::string, T>> : std::true_type {};

// The keys and positions that lead to the value being read; written out only for an error.
class KeyPath {
public:
    void push(const std::string& key) { m_parts.emplace_back(&key); }
    void push(std::size_t index) { m_parts.emplace_back(index); }
    void pop() { m_parts.pop_back(); }

    std::string text() const {
        std::string out;
        for (const auto& part : m_parts) {
            if (const auto* key = std::get_if<const std::string*>(&part)) {
                if (!out.empty()) out.push_back('.');
                out += **key;
            } else {
                out += fmt::format("[{}]", std::get<std::size_t>(part));
            }
        }
        return out;
    }

private:
    std::vector<std::variant<const std::string*, std::size_t>> m_parts;
};

const char* kindName(const json& value) {
    switch (value.type()) {
        case json::value_t::null: return "null";
        case json::value_t::object: return "an object";
        case json::value_t::array: return "an array";
        case json::value_t::string: return "a string";
        case json::value_t::boolean: return "a Boolean";
        case json::value_t::number_integer:
        case json::value_t::number_unsigned:
        case json::value_t::number_float: return "a number";
        default: return "binary data";
    }
}

[[noreturn]] void fail(const KeyPath& path, Kind kind, std::string_view problem) {
    const std::string where = path.text();
    throw MetadataDecodingError(kind, where,
                                fmt::format("The value at {} {}.", where.empty() ? "the top level" : where, problem));
}

[[noreturn]] void failType(const KeyPath& path, std::string_view expected, const json& value) {
    fail(path, Kind::typeMismatch, fmt::format("must be {}, not {}", expected, kindName(value)));
}

template <class D>
concept Document = requires { D::documentFields(); };

template <class T>
T readAs(const json& value, KeyPath& path);

template <class D>
constexpr auto fieldNames() {
    return std::apply([](const auto&... f) { return std::array<std::string_view, sizeof...(f)>{f.name...}; },
                      D::documentFields());
}

template <class D, std::size_t... I>
void readFields(D& out, const std::array<const json*, sizeof...(I)>& slots,
                const std::array<const std::string*, sizeof...(I)>& keys, KeyPath& path, std::index_sequence<I...>) {
    constexpr auto fields = D::documentFields();
    (
        [&] {
            const json* slot = slots[I];
            if (slot == nullptr || slot->is_null()) return;
            auto& member = out.*(std::get<I>(fields).member);
            using Value = typename std::remove_cvref_t<decltype(member)>::value_type;
            path.push(*keys[I]);
            member = readAs<Value>(*slot, path);
            path.pop();
        }(),
        ...);
}

template <class D>
D readDocument(const json& value, KeyPath& path) {
    if (!value.is_object()) failType(path, "an object", value);
    static constexpr auto names = fieldNames<D>();
    constexpr std::size_t count = names.size();
    std::array<const json*, count> slots{};
    std::array<const std::string*, count> keys{};
    for (auto it = value.begin(); it != value.end(); ++it) {
        const std::string& key = it.key();
        // Keys without separators are their own converted form.
        std::string converted;
        std::string_view name = key;
        if (key.find_first_of("_/") != std::string::npos) {
            converted = camelCaseKey(key);
            name = converted;
        }
        for (std::size_t i = 0; i < count; ++i) {
            if (names[i] == name) {
                // Of two keys that convert alike, the first one met is read.
                if (slots[i] == nullptr) {
                    slots[i] = &*it;
                    keys[i] = &key;
                }
                break;
            }
        }
    }
    D out{};
    readFields(out, slots, keys, path, std::make_index_sequence<count>{});
    return out;
}

template <class T>
T readAs(const json& value, KeyPath& path) {
    if constexpr (std::is_same_v<T, std::int64_t>) {
        switch (value.type()) {
            case json::value_t::number_integer: return value.get<std::int64_t>();
            case json::value_t::number_unsigned: {
                const auto unsignedValue = value.get<std::uint64_t>();
                if (unsignedValue > static_cast<std::uint64_t>(INT64_MAX)) fail(path, Kind::dataCorrupted, "is out of range");
                return static_cast<std::int64_t>(unsignedValue);
            }
            case json::value_t::number_float:
                // Whole numbers within range parse as integers; what is left has a fraction or is too large.
                fail(path, Kind::dataCorrupted, "must be a whole number within range");
            default: failType(path, "a whole number", value);
        }
    } else if constexpr (std::is_same_v<T, double>) {
        if (!value.is_number()) failType(path, "a number", value);
        return value.get<double>();
    } else if constexpr (std::is_same_v<T, std::string>) {
        if (!value.is_string()) failType(path, "a string", value);
        return value.get_ref<const std::string&>();
    } else if constexpr (std::is_same_v<T, bool>) {
        if (!value.is_boolean()) failType(path, "a Boolean", value);
        return value.get<bool>();
    } else if constexpr (IsVector<T>::value) {
        if (!value.is_array()) failType(path, "an array", value);
        T list;
        list.reserve(value.size());
        for (std::size_t i = 0; i < value.size(); ++i) {
            path.push(i);
            const json& element = value[i];
            if (element.is_null()) fail(path, Kind::valueNotFound, "is null");
            list.push_back(readAs<typename T::value_type>(element, path));
            path.pop();
        }
        return list;
    } else if constexpr (IsMap<T>::value) {
        if (!value.is_object()) failType(path, "an object", value);
        T map;
        for (auto it = value.begin(); it != value.end(); ++it) {
            path.push(it.key());
            if (it->is_null()) fail(path, Kind::valueNotFound, "is null");
            map.emplace(it.key(), readAs<typename T::mapped_type>(*it, path));
            path.pop();
        }
        return map;
    } else {
        static_assert(Document<T>);
        return readDocument<T>(value, path);
    }
}

}  // namespace

template <class D>
D decodeTMDBDocument(std::string_view body) {
    base::JsonDocument document;
    try {
        document = base::JsonDocument::parse(body);
    } catch (const base::JsonError& error) {
        throw MetadataDecodingError(Kind::dataCorrupted, "", error.userMessage());
    }
    KeyPath path;
    return readDocument<D>(document.reader().raw(), path);
}

template PageDTO decodeTMDBDocument<PageDTO>(std::string_view);
template ResultDTO decodeTMDBDocument<ResultDTO>(std::string_view);
template FindDTO decodeTMDBDocument<FindDTO>(std::string_view);
template CollectionDTO decodeTMDBDocument<CollectionDTO>(std::string_view);
template ConfigurationDTO decodeTMDBDocument<ConfigurationDTO>(std::string_view);
template GenresDTO decodeTMDBDocument<GenresDTO>(std::string_view);
template ProviderCatalogueDTO decodeTMDBDocument<ProviderCatalogueDTO>(std::string_view);
template PersonDTO decodeTMDBDocument<PersonDTO>(std::string_view);
template PersonCreditsDTO decodeTMDBDocument<PersonCreditsDTO>(std::string_view);
template WatchProvidersDTO decodeTMDBDocument<WatchProvidersDTO>(std::string_view);
template ExternalIDsDTO decodeTMDBDocument<ExternalIDsDTO>(std::string_view);
template MovieDetailsDTO decodeTMDBDocument<MovieDetailsDTO>(std::string_view);
template SeriesDetailsDTO decodeTMDBDocument<SeriesDetailsDTO>(std::string_view);
template SeasonDTO decodeTMDBDocument<SeasonDTO>(std::string_view);
template ErrorBodyDTO decodeTMDBDocument<ErrorBodyDTO>(std::string_view);
template ReleaseDatesDTO decodeTMDBDocument<ReleaseDatesDTO>(std::string_view);

}  // namespace pellora::core
