#pragma once
// A named custom format: an ordered list of specifications (table `customFormat`). The
// specifications live inside the row as a JSON array of objects with the keys "negate",
// "required", "type" and "value".

#include <string>
#include <tuple>
#include <vector>

#include "base/Date.hpp"
#include "base/Json.hpp"
#include "base/Uuid.hpp"
#include "core/records/db/Record.hpp"

namespace pellora::core {

struct CustomFormatSpec {
    std::string type;
    std::string value;
    bool negate = false;
    bool required = false;

    friend bool operator==(const CustomFormatSpec&, const CustomFormatSpec&) = default;
};

void readJson(const base::JsonReader& in, CustomFormatSpec& out);
void writeJson(base::JsonWriter& out, const CustomFormatSpec& value);

struct CustomFormat {
    base::Uuid id;
    std::string name;
    std::vector<CustomFormatSpec> specs;
    base::Date createdAt;
    base::Date updatedAt;

    friend bool operator==(const CustomFormat&, const CustomFormat&) = default;
};

template <>
struct RecordTraits<CustomFormat> {
    static constexpr std::string_view table = "customFormat";
    static constexpr std::size_t keyCount = 1;
    static constexpr auto fields = std::make_tuple(
        column("id", &CustomFormat::id), column("name", &CustomFormat::name), column("specs", &CustomFormat::specs),
        column("createdAt", &CustomFormat::createdAt), column("updatedAt", &CustomFormat::updatedAt));
};

}  // namespace pellora::core
