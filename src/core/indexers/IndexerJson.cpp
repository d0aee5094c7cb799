/*
 * Reads JSON so that malformed or deeply nested input comes back as an absent value, not as an
 * exception. A caller gets the document from parse, takes a pointer from member and hands it to
 * textValue or integerValue. A null pointer passes through them as absent, so lookups need no
 * checks in between. The pointers refer into the parsed document, which must outlive them.
 */
#include "core/indexers/IndexerJson.hpp"

#include "base/Numbers.hpp"
#include "base/text/Text.hpp"
#include "base/text/Utf8.hpp"
#include "core/indexers/IndexerText.hpp"

namespace pellora::core::IndexerJson {

namespace {
struct TooDeep {};
}  // namespace

std::optional<nlohmann::json> parse(std::string_view body) {
    // The callback throws because returning false would merely drop the value and let parsing go
    // on. The outermost container has depth 0, so 256 nested levels pass and the 257th ends the
    // read.
    const nlohmann::json::parser_callback_t limitDepth = [](int depth, nlohmann::json::parse_event_t event,
                                                            nlohmann::json&) {
        if ((event == nlohmann::json::parse_event_t::object_start ||
             event == nlohmann::json::parse_event_t::array_start) &&
            depth >= kMaxDepth) {
            throw TooDeep{};
        }
        return true;
    };
    try {
        // With exceptions switched off, a syntax error comes back as a discarded value.
        auto value = nlohmann::json::parse(body.begin(), body.end(), limitDepth, false);
        if (value.is_discarded() || !(value.is_array() || value.is_object())) return std::nullopt;
        return value;
    } catch (const TooDeep&) {
        return std::nullopt;
    }
}

bool looksLikeHTML(std::string_view body) {
    // The cut at 512 bytes can split a multi-byte character, so the repair runs before
    // lower-casing.
    const auto head = base::toLower(base::repairUtf8(body.substr(0, 512)));
    return head.find("<html") != std::string::npos || head.find("<!doctype html") != std::string::npos;
}

const nlohmann::json* member(const nlohmann::json& object, std::string_view key) {
    if (!object.is_object()) return nullptr;
    const auto found = object.find(key);
    return found == object.end() ? nullptr : &*found;
}

std::optional<std::string> textValue(const nlohmann::json* value) {
    if (value == nullptr || value->is_null()) return std::nullopt;
    if (value->is_string()) return value->get<std::string>();
    if (value->is_boolean()) return value->get<bool>() ? "1" : "0";
    // nlohmann counts unsigned numbers as integers too, so they are tested first; read as signed,
    // values above INT64_MAX would turn negative.
    if (value->is_number_unsigned()) return std::to_string(value->get<std::uint64_t>());
    if (value->is_number_integer()) return std::to_string(value->get<std::int64_t>());
    if (value->is_number_float()) {
        auto text = base::formatShortest(value->get<double>());
        if (text.ends_with(".0")) text.resize(text.size() - 2);
        return text;
    }
    return value->dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::optional<std::int64_t> integerValue(const nlohmann::json* value) {
    if (value == nullptr || value->is_null()) return std::nullopt;
    if (value->is_boolean()) return value->get<bool>() ? 1 : 0;
    if (value->is_number_unsigned()) {
        const auto number = value->get<std::uint64_t>();
        if (number > static_cast<std::uint64_t>(INT64_MAX)) return std::nullopt;
        return static_cast<std::int64_t>(number);
    }
    if (value->is_number_integer()) return value->get<std::int64_t>();
    if (value->is_number_float()) return indexertext::truncateToInt64(value->get<double>());
    if (value->is_string()) return base::parseInt64(value->get_ref<const std::string&>());
    return std::nullopt;
}

}  // namespace pellora::core::IndexerJson
