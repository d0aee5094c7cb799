#include "core/tmdb/TMDBDocuments.hpp"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "base/Json.hpp"
#include "base/JsonLimits.hpp"
#include "base/text/Text.hpp"

namespace pellora::core {

namespace {

bool isKeySeparator(char c) { return c == '_' || c == '/'; }

// camelCaseKey written into `buffer`, which is reused from key to key; the result views either the
// key itself (left as it is) or the buffer.
std::string_view convertKey(std::string_view key, std::string& buffer) {
    buffer.clear();
    std::size_t parts = 0;
    std::size_t i = 0;
    while (i < key.size()) {
        while (i < key.size() && isKeySeparator(key[i])) ++i;
        if (i == key.size()) break;
        std::size_t end = i;
        while (end < key.size() && !isKeySeparator(key[end])) ++end;
        if (parts == 0) {
            for (std::size_t k = i; k < end; ++k) {
                const char c = key[k];
                buffer.push_back(base::toAsciiLower(c));
            }
        } else {
            const char first = key[i];
            buffer.push_back(first >= 'a' && first <= 'z' ? static_cast<char>(first - 'a' + 'A') : first);
            buffer.append(key.substr(i + 1, end - i - 1));
        }
        ++parts;
        i = end;
    }
    if (parts < 2) return key;
    return buffer;
}

}  // namespace

std::string camelCaseKey(std::string_view key) {
    std::string buffer;
    return std::string(convertKey(key, buffer));
}

namespace {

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

// A parsed body laid out flat, so that parsing allocates a few growing buffers rather than a tree
// of values: each value is one node, an object is followed by its members (a key node, then the
// value) and an array by its elements; texts live in one shared buffer.
struct Node {
    enum class Type : std::uint8_t { null, boolean, integer, unsignedInteger, floating, text, object, array };
    Type type = Type::null;
    bool boolean = false;
    std::uint32_t elements = 0;  // arrays: how many elements (a hint for reserving)
    std::size_t span = 0;        // containers: the index past their last member; texts: the length
    union {
        std::int64_t integer = 0;
        std::uint64_t unsignedInteger;
        double floating;
        std::size_t offset;  // texts: where they start in the text buffer
    };
};

struct Tape {
    std::vector<Node> nodes;
    std::string texts;
    std::string keyBuffer;  // for key conversion

    std::string_view text(std::size_t at) const {
        return std::string_view(texts).substr(nodes[at].offset, nodes[at].span);
    }
    // The index of the value after the one at `at` (skipping its members).
    std::size_t next(std::size_t at) const {
        const Node& node = nodes[at];
        return node.type == Node::Type::object || node.type == Node::Type::array ? node.span : at + 1;
    }
};

// Fills a Tape from nlohmann's SAX events with the rules of base::JsonDocument::parse: whole numbers
// written with a fraction or an exponent are integers, and nesting stops at base::kMaxJsonDepth.
class TapeBuilder {
public:
    using json = nlohmann::json;

    explicit TapeBuilder(Tape& tape) : m_tape(tape) {}

    bool null() {
        add(Node::Type::null);
        return true;
    }
    bool boolean(bool value) {
        add(Node::Type::boolean).boolean = value;
        return true;
    }
    bool number_integer(json::number_integer_t value) {
        add(Node::Type::integer).integer = value;
        return true;
    }
    bool number_unsigned(json::number_unsigned_t value) {
        add(Node::Type::unsignedInteger).unsignedInteger = value;
        return true;
    }
    bool number_float(json::number_float_t value, const json::string_t& text) {
        if (const auto whole = base::jsonWholeNumber(text)) return number_integer(*whole);
        add(Node::Type::floating).floating = value;
        return true;
    }
    bool string(json::string_t& value) {
        addText(value);
        return true;
    }
    bool key(json::string_t& value) {
        addText(value);
        return true;
    }
    bool binary(json::binary_t& /*value*/) { return false; }  // JSON text has none
    bool start_object(std::size_t /*elements*/) { return open(Node::Type::object); }
    bool end_object() { return close(); }
    bool start_array(std::size_t /*elements*/) { return open(Node::Type::array); }
    bool end_array() { return close(); }
    template <class Exception>
    bool parse_error(std::size_t /*position*/, const std::string& /*token*/, const Exception& /*error*/) {
        return false;
    }

private:
    Node& add(Node::Type type) {
        if (!m_open.empty()) ++m_tape.nodes[m_open.back()].elements;
        Node& node = m_tape.nodes.emplace_back();
        node.type = type;
        return node;
    }
    void addText(const std::string& value) {
        // Keys count as elements too; only arrays' counts are used.
        Node& node = add(Node::Type::text);
        node.offset = m_tape.texts.size();
        node.span = value.size();
        m_tape.texts.append(value);
    }
    bool open(Node::Type type) {
        if (m_open.size() >= static_cast<std::size_t>(base::kMaxJsonDepth)) return false;
        add(type);
        m_open.push_back(m_tape.nodes.size() - 1);
        return true;
    }
    bool close() {
        m_tape.nodes[m_open.back()].span = m_tape.nodes.size();
        m_open.pop_back();
        return true;
    }

    Tape& m_tape;
    std::vector<std::size_t> m_open;
};

// The keys and positions that lead to the value being read; written out only for an error.
class KeyPath {
public:
    void push(std::string_view key) { m_parts.emplace_back(key); }
    void push(std::size_t index) { m_parts.emplace_back(index); }
    void pop() { m_parts.pop_back(); }

    std::string text() const {
        std::string out;
        for (const auto& part : m_parts) {
            if (const auto* key = std::get_if<std::string_view>(&part)) {
                if (!out.empty()) out.push_back('.');
                out += *key;
            } else {
                out += fmt::format("[{}]", std::get<std::size_t>(part));
            }
        }
        return out;
    }

private:
    std::vector<std::variant<std::string_view, std::size_t>> m_parts;
};

const char* kindName(const Node& value) {
    switch (value.type) {
        case Node::Type::null:
            return "null";
        case Node::Type::object:
            return "an object";
        case Node::Type::array:
            return "an array";
        case Node::Type::text:
            return "a string";
        case Node::Type::boolean:
            return "a Boolean";
        case Node::Type::integer:
        case Node::Type::unsignedInteger:
        case Node::Type::floating:
            return "a number";
    }
    return "a value";
}

[[noreturn]] void fail(const KeyPath& path, Kind kind, std::string_view problem) {
    const std::string where = path.text();
    throw MetadataDecodingError(kind, where,
                                fmt::format("The value at {} {}.", where.empty() ? "the top level" : where, problem));
}

[[noreturn]] void failType(const KeyPath& path, std::string_view expected, const Node& value) {
    fail(path, Kind::typeMismatch, fmt::format("must be {}, not {}", expected, kindName(value)));
}

template <class D>
concept Document = requires {
    D::documentFields();
};

template <class T>
T readAs(Tape& tape, std::size_t at, KeyPath& path);

template <class D>
constexpr auto fieldNames() {
    return std::apply([](const auto&... f) { return std::array<std::string_view, sizeof...(f)>{f.name...}; },
                      D::documentFields());
}

// Member values are never at index 0 (the top-level value), so 0 marks a field without a value.
template <class D, std::size_t... I>
void readFields(D& out, Tape& tape, const std::array<std::size_t, sizeof...(I)>& slots,
                const std::array<std::string_view, sizeof...(I)>& keys, KeyPath& path, std::index_sequence<I...>) {
    constexpr auto fields = D::documentFields();
    (
        [&] {
            const std::size_t slot = slots[I];
            if (slot == 0 || tape.nodes[slot].type == Node::Type::null) return;
            auto& member = out.*(std::get<I>(fields).member);
            using Value = typename std::remove_cvref_t<decltype(member)>::value_type;
            path.push(keys[I]);
            member = readAs<Value>(tape, slot, path);
            path.pop();
        }(),
        ...);
}

template <class D>
D readDocument(Tape& tape, std::size_t at, KeyPath& path) {
    if (tape.nodes[at].type != Node::Type::object) failType(path, "an object", tape.nodes[at]);
    static constexpr auto names = fieldNames<D>();
    constexpr std::size_t count = names.size();
    std::array<std::size_t, count> slots{};
    std::array<std::string_view, count> keys{};
    const std::size_t end = tape.nodes[at].span;
    for (std::size_t keyAt = at + 1; keyAt < end;) {
        const std::string_view key = tape.text(keyAt);
        const std::size_t valueAt = keyAt + 1;
        keyAt = tape.next(valueAt);
        // Keys without separators are their own converted form. (find_first_of would look each
        // character up in the set with a call of its own.)
        const bool plain = std::none_of(key.begin(), key.end(), [](char c) { return isKeySeparator(c); });
        const std::string_view name = plain ? key : convertKey(key, tape.keyBuffer);
        for (std::size_t i = 0; i < count; ++i) {
            if (names[i] != name) continue;
            // Of two keys that convert alike, the one first in byte order is read; of a key written
            // twice, the last value.
            if (slots[i] == 0 || key <= keys[i]) {
                slots[i] = valueAt;
                keys[i] = key;
            }
            break;
        }
    }
    D out{};
    readFields(out, tape, slots, keys, path, std::make_index_sequence<count>{});
    return out;
}

template <class T>
T readAs(Tape& tape, std::size_t at, KeyPath& path) {
    const Node& value = tape.nodes[at];
    if constexpr (std::is_same_v<T, std::int64_t>) {
        switch (value.type) {
            case Node::Type::integer:
                return value.integer;
            case Node::Type::unsignedInteger:
                if (value.unsignedInteger > static_cast<std::uint64_t>(INT64_MAX))
                    fail(path, Kind::dataCorrupted, "is out of range");
                return static_cast<std::int64_t>(value.unsignedInteger);
            case Node::Type::floating:
                // Whole numbers within range parse as integers; what is left has a fraction or is too large.
                fail(path, Kind::dataCorrupted, "must be a whole number within range");
            default:
                failType(path, "a whole number", value);
        }
    } else if constexpr (std::is_same_v<T, double>) {
        switch (value.type) {
            case Node::Type::integer:
                return static_cast<double>(value.integer);
            case Node::Type::unsignedInteger:
                return static_cast<double>(value.unsignedInteger);
            case Node::Type::floating:
                return value.floating;
            default:
                failType(path, "a number", value);
        }
    } else if constexpr (std::is_same_v<T, std::string>) {
        if (value.type != Node::Type::text) failType(path, "a string", value);
        return std::string(tape.text(at));
    } else if constexpr (std::is_same_v<T, bool>) {
        if (value.type != Node::Type::boolean) failType(path, "a Boolean", value);
        return value.boolean;
    } else if constexpr (IsVector<T>::value) {
        if (value.type != Node::Type::array) failType(path, "an array", value);
        T list;
        list.reserve(value.elements);
        const std::size_t end = value.span;
        std::size_t index = 0;
        for (std::size_t elementAt = at + 1; elementAt < end; elementAt = tape.next(elementAt), ++index) {
            path.push(index);
            if (tape.nodes[elementAt].type == Node::Type::null) fail(path, Kind::valueNotFound, "is null");
            list.push_back(readAs<typename T::value_type>(tape, elementAt, path));
            path.pop();
        }
        return list;
    } else if constexpr (IsMap<T>::value) {
        if (value.type != Node::Type::object) failType(path, "an object", value);
        // Entries in byte order of their keys, and of a key written twice the last value.
        std::vector<std::pair<std::string_view, std::size_t>> entries;
        const std::size_t end = value.span;
        for (std::size_t keyAt = at + 1; keyAt < end; keyAt = tape.next(keyAt + 1))
            entries.emplace_back(tape.text(keyAt), keyAt + 1);
        std::stable_sort(entries.begin(), entries.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        T map;
        for (std::size_t i = 0; i < entries.size(); ++i) {
            if (i + 1 < entries.size() && entries[i + 1].first == entries[i].first) continue;
            const auto& [key, valueAt] = entries[i];
            path.push(key);
            if (tape.nodes[valueAt].type == Node::Type::null) fail(path, Kind::valueNotFound, "is null");
            map.emplace(std::string(key), readAs<typename T::mapped_type>(tape, valueAt, path));
            path.pop();
        }
        return map;
    } else {
        static_assert(Document<T>);
        return readDocument<T>(tape, at, path);
    }
}

}  // namespace

template <class D>
D decodeTMDBDocument(std::string_view body) {
    Tape tape;
    // Texts never decode longer than they are written; the node count is a guess for usual bodies.
    tape.nodes.reserve(body.size() / 8);
    tape.texts.reserve(body.size());
    TapeBuilder builder(tape);
    bool parsed = false;
    try {
        parsed = nlohmann::json::sax_parse(body.begin(), body.end(), &builder);
    } catch (const nlohmann::json::exception&) {
        parsed = false;
    }
    if (!parsed) throw MetadataDecodingError(Kind::dataCorrupted, "", "The data isn't valid JSON.");
    KeyPath path;
    return readDocument<D>(tape, 0, path);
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
