/*
 * Parses JSON text into an nlohmann tree and gives typed, path-aware access to it.
 * `JsonDocument::parse` feeds the text through StrictDomBuilder, which caps nesting and turns
 * whole numbers into integers. Readers and writers are then light views that point into the
 * document's tree, and each step down extends the path used in error messages. They own nothing,
 * so the document must outlive them. Output goes through `dumpJson`, while `appendJsonString`
 * writes a single string without building a tree.
 */
#include "base/Json.hpp"

#include <cmath>
#include <cstdint>
#include <cstring>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "base/JsonLimits.hpp"
#include "base/JsonText.hpp"
#include "base/text/Utf8.hpp"

namespace pellora::base {

namespace {

std::string placeText(const std::string& path) { return path.empty() ? "the top level" : path; }

// A member of the root is named by its key alone, so paths read "a", then "a.b". Keys are inserted
// as they are, so a key containing a dot looks like two steps.
std::string memberPath(const std::string& parent, std::string_view key) {
    if (parent.empty()) return std::string(key);
    return fmt::format("{}.{}", parent, key);
}

// Index 2 of "a" gives "a[2]", and of a root array "[2]".
std::string elementPath(const std::string& parent, std::size_t index) { return fmt::format("{}[{}]", parent, index); }

const char* kindName(const nlohmann::json& value) {
    switch (value.type()) {
        case nlohmann::json::value_t::null:
            return "null";
        case nlohmann::json::value_t::object:
            return "an object";
        case nlohmann::json::value_t::array:
            return "an array";
        case nlohmann::json::value_t::string:
            return "a string";
        case nlohmann::json::value_t::boolean:
            return "a Boolean";
        case nlohmann::json::value_t::number_integer:
        case nlohmann::json::value_t::number_unsigned:
        case nlohmann::json::value_t::number_float:
            return "a number";
        default:
            return "binary data";
    }
}

// Builds the value like nlohmann's own parser, except that a number written with a fraction or an
// exponent which is still a whole int64 ("2.0", "1e3") becomes an integer. Every float left in a
// parsed document is then a true fraction or outside int64, judged from the text, not from a double
// that may have rounded "12345678901234567.5" or "-9223372036854775809" into a whole number.
class StrictDomBuilder : public nlohmann::detail::json_sax_dom_parser<nlohmann::json> {
public:
    using json_sax_dom_parser::json_sax_dom_parser;

    // Hides the base method rather than overriding it. `sax_parse` is a template over the
    // handler's type, so it finds this version only when given a pointer to StrictDomBuilder
    // itself.
    bool number_float(double value, const std::string& text) {
        if (const auto whole = jsonWholeNumber(text)) return number_integer(*whole);
        return json_sax_dom_parser::number_float(value, text);
    }
    bool start_object(std::size_t elements) {
        // The count rises before the test, so the outermost container is level 1 and exactly
        // kMaxJsonDepth levels are accepted.
        if (++m_depth > kMaxJsonDepth) throw TooDeep{};
        return json_sax_dom_parser::start_object(elements);
    }
    bool end_object() {
        --m_depth;
        return json_sax_dom_parser::end_object();
    }
    bool start_array(std::size_t elements) {
        if (++m_depth > kMaxJsonDepth) throw TooDeep{};
        return json_sax_dom_parser::start_array(elements);
    }
    bool end_array() {
        --m_depth;
        return json_sax_dom_parser::end_array();
    }

    struct TooDeep {};

private:
    // Containers now open, objects and arrays counted together; each start must be matched by its
    // end.
    int m_depth = 0;
};

}  // namespace

// Works on the decimal digits so that no rounding can occur. It collects them without the point,
// keeps a power of ten beside them, and accepts the number if that power is not negative once
// trailing zeros are removed. "1.5e3" gives digits 15 and exponent -1 + 3 = 2, hence 1500; "0.05"
// gives 5 and -2, hence none. The text must already be a valid JSON number, since the syntax is
// not checked here.
std::optional<std::int64_t> jsonWholeNumber(std::string_view text) {
    bool negative = false;
    if (text.starts_with('-')) {
        negative = true;
        text.remove_prefix(1);
    }
    std::string digits;
    long exponent = 0;
    std::size_t i = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) digits.push_back(text[i]);
    // nlohmann writes the process locale's decimal point into the token (for strtod): "1,5" in German.
    if (i < text.size() && text[i] != 'e' && text[i] != 'E') {
        // Whatever character stands here is skipped as the decimal point; each digit after it
        // lowers the exponent by one.
        for (++i; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
            digits.push_back(text[i]);
            --exponent;
        }
    }
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        bool negativeExponent = false;
        if (i < text.size() && (text[i] == '+' || text[i] == '-')) negativeExponent = text[i++] == '-';
        long written = 0;
        for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
            // The cap keeps a very long exponent from overflowing, and is still far above the 19
            // digits accepted below.
            written = std::min(written * 10 + (text[i] - '0'), 100000L);
        }
        exponent += negativeExponent ? -written : written;
    }
    const auto first = digits.find_first_not_of('0');
    // Zero is settled before the exponent is looked at, so "0e999" is 0. The sign is dropped:
    // "-0.0" becomes the integer 0.
    if (first == std::string::npos) return 0;
    digits.erase(0, first);
    // The first digit is now non-zero, so the loop stops before the string is empty. "2.0" arrives
    // as 20 with exponent -1 and leaves as 2 with exponent 0.
    while (digits.back() == '0') {
        digits.pop_back();
        ++exponent;
    }
    // A negative exponent means a true fraction remains. INT64_MAX has 19 digits, and any 19-digit
    // number fits in uint64, so the sum below cannot overflow.
    if (exponent < 0 || static_cast<long>(digits.size()) + exponent > 19) return std::nullopt;
    digits.append(static_cast<std::size_t>(exponent), '0');
    std::uint64_t magnitude = 0;
    for (char c : digits) magnitude = magnitude * 10 + static_cast<std::uint64_t>(c - '0');  // <= 19 digits
    constexpr std::uint64_t kMaxMagnitude = static_cast<std::uint64_t>(INT64_MAX);
    if (negative) {
        if (magnitude > kMaxMagnitude + 1) return std::nullopt;
        // The magnitude of INT64_MIN is one more than INT64_MAX, so it is returned directly:
        // converting and negating it would overflow.
        return magnitude == kMaxMagnitude + 1 ? INT64_MIN : -static_cast<std::int64_t>(magnitude);
    }
    if (magnitude > kMaxMagnitude) return std::nullopt;
    return static_cast<std::int64_t>(magnitude);
}

JsonError::JsonError(std::string path, std::string userMessage, std::string technicalDetail)
    : Error(std::move(userMessage), std::move(technicalDetail)), m_path(std::move(path)) {}

// Keeps the address of `value`, not a copy; the path is empty for the root.
JsonReader::JsonReader(const nlohmann::json& value, std::string path) : m_value(&value), m_path(std::move(path)) {}

bool JsonReader::isNull() const { return m_value->is_null(); }
bool JsonReader::isObject() const { return m_value->is_object(); }
bool JsonReader::isArray() const { return m_value->is_array(); }

// Always throws, and the read methods depend on that to stop. `problem` completes a sentence, as
// in "The value at a.b must be a string, not null."
void JsonReader::fail(std::string_view problem) const {
    throw JsonError(m_path, fmt::format("The value at {} {}.", placeText(m_path), problem));
}

void JsonReader::failType(std::string_view expected) const {
    fail(fmt::format("must be {}, not {}", expected, kindName(*m_value)));
}

bool JsonReader::readBool() const {
    if (!m_value->is_boolean()) failType("a Boolean");
    return m_value->get<bool>();
}

std::int64_t JsonReader::readInt64() const {
    switch (m_value->type()) {
        case nlohmann::json::value_t::number_integer:
            return m_value->get<std::int64_t>();
        // The parser stores a plain non-negative integer as unsigned, so both integer types have
        // to be accepted here.
        case nlohmann::json::value_t::number_unsigned: {
            const auto value = m_value->get<std::uint64_t>();
            if (value > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
                fail("is out of range");
            }
            return static_cast<std::int64_t>(value);
        }
        case nlohmann::json::value_t::number_float: {
            // Parsed whole numbers within int64 are integers already (StrictDomBuilder).
            const double value = m_value->get<double>();
            // The lower bound is inclusive because a genuine -9223372036854775808 is already an
            // integer. A double of exactly that value comes from text such as
            // "-9223372036854775809", which rounded to it. A value like 1.5 goes on to the next
            // message.
            if (value >= 9223372036854775808.0 || value <= -9223372036854775808.0) fail("is out of range");
            fail("must be a whole number");
        }
        default:
            failType("a whole number");
    }
}

// Integers are accepted as well, which is needed because "2.0" is stored as one. Above 2^53 the
// conversion may round.
double JsonReader::readDouble() const {
    if (!m_value->is_number()) failType("a number");
    return m_value->get<double>();
}

std::string JsonReader::readString() const {
    if (!m_value->is_string()) failType("a string");
    return m_value->get<std::string>();
}

// Never throws for a value of the wrong kind: a non-object simply has no members. A null member
// counts as absent.
bool JsonReader::hasMember(std::string_view key) const {
    if (!m_value->is_object()) return false;
    const auto found = m_value->find(key);
    return found != m_value->end() && !found->is_null();
}

// A member that is present but null is returned as a reader, and it is the later typed read that
// rejects it. For a missing key the error carries the path of the member, not of its parent.
JsonReader JsonReader::member(std::string_view key) const {
    if (!m_value->is_object()) failType("an object");
    const auto found = m_value->find(key);
    if (found == m_value->end()) {
        const std::string path = memberPath(m_path, key);
        throw JsonError(path, fmt::format("The value at {} is missing.", path));
    }
    return JsonReader(*found, memberPath(m_path, key));
}

std::optional<JsonReader> JsonReader::optionalMember(std::string_view key) const {
    if (!m_value->is_object()) failType("an object");
    const auto found = m_value->find(key);
    // Null and missing are treated alike, but a value that is not an object still fails, unlike in
    // `hasMember`.
    if (found == m_value->end() || found->is_null()) return std::nullopt;
    return JsonReader(*found, memberPath(m_path, key));
}

// Names come in nlohmann's sorted key order, not in the order of the text, and include members
// whose value is null.
std::vector<std::string> JsonReader::memberNames() const {
    if (!m_value->is_object()) failType("an object");
    std::vector<std::string> names;
    names.reserve(m_value->size());
    for (const auto& item : m_value->items()) names.push_back(item.key());
    return names;
}

std::vector<JsonReader> JsonReader::elements() const {
    if (!m_value->is_array()) failType("an array");
    std::vector<JsonReader> result;
    result.reserve(m_value->size());
    // Each reader points at its element inside the array, so changing the array invalidates the
    // whole list.
    for (std::size_t i = 0; i < m_value->size(); ++i) result.emplace_back((*m_value)[i], elementPath(m_path, i));
    return result;
}

JsonWriter::JsonWriter(nlohmann::json& target, std::string path) : m_value(&target), m_path(std::move(path)) {}

void JsonWriter::writeNull() { *m_value = nullptr; }
void JsonWriter::writeBool(bool value) { *m_value = value; }
void JsonWriter::writeInt64(std::int64_t value) { *m_value = value; }

void JsonWriter::writeDouble(double value) {
    // nlohmann would write NaN or an infinity as null without complaint, so the loss is refused
    // here, where the path is known.
    if (!std::isfinite(value)) {
        throw JsonError(m_path,
                        fmt::format("The value at {} is not a finite number and can't be saved.", placeText(m_path)));
    }
    *m_value = value;
}

void JsonWriter::writeString(std::string_view value) { *m_value = std::string(value); }

// An existing object is kept, so repeated `member` calls add to it; a value of another kind is
// replaced. Call it directly to write an object with no members.
void JsonWriter::beginObject() {
    if (!m_value->is_object()) *m_value = nlohmann::json::object();
}

void JsonWriter::beginArray() {
    if (!m_value->is_array()) *m_value = nlohmann::json::array();
}

JsonWriter JsonWriter::member(std::string_view key) {
    beginObject();
    // Indexing creates a missing member as null and otherwise returns the present one, so writing
    // a key twice replaces its value.
    return JsonWriter((*m_value)[std::string(key)], memberPath(m_path, key));
}

JsonWriter JsonWriter::append() {
    beginArray();
    const std::size_t index = m_value->size();
    // Growing the array may move its elements, so a writer from an earlier `append` must not be
    // used after this one. Finish each element before appending the next.
    m_value->push_back(nullptr);
    return JsonWriter(m_value->back(), elementPath(m_path, index));
}

// The tree lives on the heap, so moving a document keeps its address and existing readers stay
// valid. A moved-from document holds no tree and must be assigned to before use.
JsonDocument::JsonDocument() : m_value(std::make_unique<nlohmann::json>()) {}
JsonDocument::JsonDocument(JsonDocument&&) noexcept = default;
JsonDocument& JsonDocument::operator=(JsonDocument&&) noexcept = default;
JsonDocument::~JsonDocument() = default;

JsonDocument JsonDocument::parse(std::string_view text) {
    JsonDocument document;
    try {
        StrictDomBuilder builder(*document.m_value);
        // The builder reports syntax errors by throwing, so the Boolean result carries nothing
        // more. A partly built tree is dropped with `document`.
        nlohmann::json::sax_parse(text.begin(), text.end(), &builder);
    } catch (const nlohmann::json::exception& error) {
        throw JsonError({}, "The data isn't valid JSON.", error.what());
    } catch (const StrictDomBuilder::TooDeep&) {
        throw JsonError({}, "The data isn't valid JSON.", fmt::format("nested deeper than {} levels", kMaxJsonDepth));
    }
    return document;
}

JsonReader JsonDocument::reader() const { return JsonReader(*m_value); }
JsonWriter JsonDocument::writer() { return JsonWriter(*m_value); }
std::string JsonDocument::text() const { return dumpJson(*m_value); }

std::string dumpJson(const nlohmann::json& value) {
    // Indent -1 gives compact output, and non-ASCII text stays as UTF-8. The `replace` handler
    // puts U+FFFD for malformed bytes, where the default would throw.
    return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// `value` must not point into `out`, because growing `out` may move its buffer.
void appendJsonString(std::string& out, std::string_view value) {
    // The replacement of malformed sequences is nlohmann's own; such text is rare enough to hand over.
    if (!isValidUtf8(value)) {
        out += dumpJson(nlohmann::json(std::string(value)));
        return;
    }
    static constexpr char kHex[] = "0123456789abcdef";
    // Eight bytes at a time up to the first byte that needs an escape: most texts have none, and
    // then go out in one append with their quotes.
    constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
    constexpr std::uint64_t kHighs = 0x8080808080808080ULL;
    // Subtracting 1 sets the high bit of a zero byte (0x00 becomes 0xFF), and `~word` rules out
    // bytes that had it set already. A borrow can disturb only bytes above a real zero, so the
    // answer for the whole word is exact.
    const auto hasZeroByte = [&](std::uint64_t word) { return ((word - kOnes) & ~word & kHighs) != 0; };
    std::size_t first = 0;
    for (; first + 8 <= value.size(); first += 8) {
        std::uint64_t word = 0;
        // Copying avoids an unaligned read. Byte order does not matter, since the tests ask only
        // whether some byte matches.
        std::memcpy(&word, value.data() + first, sizeof word);
        // The same test with 0x20: a newline, 0x0A, becomes 0xEA and is caught, while "A", 0x41,
        // becomes 0x21 and is not.
        const bool control = ((word - 0x20 * kOnes) & ~word & kHighs) != 0;
        // XOR with a word full of quotes or backslashes turns each matching byte into zero.
        if (control || hasZeroByte(word ^ ('"' * kOnes)) || hasZeroByte(word ^ ('\\' * kOnes))) break;
    }
    // Finds the exact byte within the block that stopped the loop above, or checks the last bytes
    // that do not fill a block.
    while (first < value.size()) {
        const auto c = static_cast<unsigned char>(value[first]);
        if (c < 0x20 || c == '"' || c == '\\') break;
        ++first;
    }
    // Nothing needs an escape. An empty value also lands here and gives just the two quotes.
    if (first == value.size()) {
        const std::size_t at = out.size();
        out.resize(at + value.size() + 2);
        out[at] = '"';
        value.copy(out.data() + at + 1, value.size());
        out.back() = '"';
        return;
    }
    out += '"';
    // Starts at 0 although the loop starts at `first`, so the clean prefix goes out with the first
    // run. For a, newline, b: "a" is copied, then the escape, and "b" follows after the loop.
    std::size_t plain = 0;  // start of the run not yet copied
    for (std::size_t i = first; i < value.size(); ++i) {
        const auto c = static_cast<unsigned char>(value[i]);
        if (c >= 0x20 && c != '"' && c != '\\') continue;
        out.append(value.substr(plain, i - plain));
        plain = i + 1;
        out += '\\';
        switch (c) {
            case '"':
            case '\\':
                out += static_cast<char>(c);
                break;
            case '\b':
                out += 'b';
                break;
            case '\f':
                out += 'f';
                break;
            case '\n':
                out += 'n';
                break;
            case '\r':
                out += 'r';
                break;
            case '\t':
                out += 't';
                break;
            default:
                out += "u00";
                out += kHex[c >> 4];
                out += kHex[c & 0xF];
                break;
        }
    }
    // The rest after the last escape; it is empty when the value ends with an escaped character.
    out.append(value.substr(plain));
    out += '"';
}

}  // namespace pellora::base
