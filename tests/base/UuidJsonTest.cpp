/*
 * Checks that UUIDs go into JSON in upper case, are read in either case, and raise JsonError for
 * unhyphenated text or a JSON number.
 */
#include "base/UuidJson.hpp"

#include <gtest/gtest.h>

namespace pellora::base {
namespace {

TEST(UuidJson, WritesUpperCaseAndReadsEitherCase) {
    const auto id = *Uuid::parse("e621e1f8-c36c-495a-93fc-0c247a3e6e5f");
    EXPECT_EQ(toJsonText(std::vector<Uuid>{id}), R"(["E621E1F8-C36C-495A-93FC-0C247A3E6E5F"])");
    EXPECT_EQ(fromJsonText<std::vector<Uuid>>(R"(["e621e1f8-c36c-495a-93fc-0c247a3e6e5f"])"), std::vector<Uuid>{id});
    try {
        fromJsonText<std::vector<Uuid>>(R"(["E621E1F8C36C495A93FC0C247A3E6E5F"])");
        FAIL();
    } catch (const JsonError& error) {
        // The path names the array element that failed, here index 0.
        EXPECT_EQ(error.path(), "[0]");
    }
    EXPECT_THROW(fromJsonText<Uuid>("42"), JsonError);
}

}  // namespace
}  // namespace pellora::base
