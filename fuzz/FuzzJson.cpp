// JSON arrives from indexers, TMDB and files on disk: parsing and strict reading must never crash,
// and what parses must write out as text that reads back to the same text.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include <nlohmann/json.hpp>

#include "base/Json.hpp"

using pellora::base::JsonDocument;
using pellora::base::JsonError;
using pellora::base::JsonReader;

namespace {

void walk(const JsonReader& value, int depth) {
    if (depth > 64) return;
    try {
        if (value.isObject()) {
            for (const auto& name : value.memberNames()) walk(value.member(name), depth + 1);
            (void)value.optional<std::string>("name");
        } else if (value.isArray()) {
            for (const auto& element : value.elements()) walk(element, depth + 1);
        } else {
            (void)value.as<std::optional<std::int64_t>>();
        }
    } catch (const JsonError&) {
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    try {
        const JsonDocument document = JsonDocument::parse(text);
        walk(document.reader(), 0);
        const std::string written = document.text();
        // A float that is a whole number in int64 reads back as an integer, so the text settles
        // after one more round.
        const std::string settled = JsonDocument::parse(written).text();
        if (JsonDocument::parse(settled).text() != settled) std::abort();
    } catch (const JsonError&) {
    }
    return 0;
}
