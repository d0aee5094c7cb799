#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "base/JSONValue.hpp"
#include "core/records/AppDatabase.hpp"
#include "core/records/db/DatabaseError.hpp"

namespace pellora::core {
namespace {

TEST(JSONValueColumn, ColumnValues) {
    auto db = AppDatabase::inMemory();
    auto read = [&](const char* literal) {
        return db.writer()->readNow([&](SqlConnection& c) -> std::optional<base::JSONValue> {
            auto s = c.prepare(std::string("SELECT ") + literal);
            s.step();
            try {
                return s.column<base::JSONValue>(0);
            } catch (const DatabaseError&) {
                return std::nullopt;
            }
        });
    };
    EXPECT_EQ(read("'{\"a\":1}'"), base::JSONValue::object({{"a", 1}}));
    EXPECT_EQ(read("CAST('{}' AS BLOB)"), base::JSONValue(base::JSONObject{}));
    EXPECT_EQ(read("'2.5'"), base::JSONValue(2.5));
    EXPECT_EQ(read("5"), std::nullopt);  // an INTEGER is not JSON text
    EXPECT_EQ(read("NULL"), std::nullopt);
    EXPECT_EQ(read("'not json'"), std::nullopt);

    // A stored value nested beyond the cap is a decoding error of its column, never a crash.
    const auto nested = [](int depth) {
        std::string text;
        for (int i = 0; i < depth; ++i) text += "{\"reason\":[";
        text += "1";
        for (int i = 0; i < depth; ++i) text += "]}";
        return text;
    };
    EXPECT_TRUE(read(("'" + nested(60) + "'").c_str()));
    EXPECT_EQ(read(("'" + nested(20000) + "'").c_str()), std::nullopt);
    EXPECT_THROW(base::JSONValue::decode(nested(20000)), base::JSONValueError);
    EXPECT_THROW(base::JSONValue::decode(std::string(200000, '[')), base::JSONValueError);
}

}  // namespace
}  // namespace pellora::core
