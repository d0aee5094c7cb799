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
}

}  // namespace
}  // namespace pellora::core
