/*
 * Converts one custom format specification to and from its JSON object.
 */
#include "core/records/CustomFormat.hpp"

namespace pellora::core {

// The four keys must match those in writeJson, or specifications already stored no longer read
// back.
void readJson(const base::JsonReader& in, CustomFormatSpec& out) {
    out.type = in.required<std::string>("type");
    out.value = in.required<std::string>("value");
    out.negate = in.required<bool>("negate");
    out.required = in.required<bool>("required");
}

void writeJson(base::JsonWriter& out, const CustomFormatSpec& value) {
    out.member("type", value.type);
    out.member("value", value.value);
    out.member("negate", value.negate);
    out.member("required", value.required);
}

}  // namespace pellora::core
