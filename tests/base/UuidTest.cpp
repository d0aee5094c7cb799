/*
 * Exercises the UUID value type: random generation, text in both cases, raw bytes, ordering and
 * the nil value. Parsing and building from bytes give an optional, so malformed input shows up as
 * an empty result, not as an exception.
 */
#include "base/Uuid.hpp"

#include <set>
#include <unordered_set>

#include <gtest/gtest.h>

namespace pellora::base {
namespace {

TEST(Uuid, RandomIsVersion4WithRfcVariant) {
    std::unordered_set<Uuid> seen;
    for (int i = 0; i < 64; ++i) {
        const Uuid uuid = Uuid::random();
        // The version sits in the high half of byte 6, and the variant in the top two bits of byte
        // 8: 0x80 to 0xBF all shift down to 2.
        EXPECT_EQ(uuid.bytes()[6] >> 4, 4);
        EXPECT_EQ(uuid.bytes()[8] >> 6, 2);
        // Eight digits, a hyphen, four digits and a hyphen come before index 14, the first digit
        // of byte 6.
        EXPECT_EQ(uuid.upperText()[14], '4');
        EXPECT_TRUE(seen.insert(uuid).second);
    }
}

TEST(Uuid, TextInBothCasesParsesBack) {
    const auto uuid = Uuid::parse("e621e1f8-c36c-495a-93fc-0c247a3e6e5f");
    ASSERT_TRUE(uuid);
    EXPECT_EQ(uuid->upperText(), "E621E1F8-C36C-495A-93FC-0C247A3E6E5F");
    EXPECT_EQ(uuid->lowerText(), "e621e1f8-c36c-495a-93fc-0c247a3e6e5f");
    EXPECT_EQ(Uuid::parse(uuid->upperText()), uuid);
    EXPECT_EQ(Uuid::parse("E621e1F8-c36C-495a-93FC-0c247a3e6E5f"), uuid);
    EXPECT_EQ(uuid->bytes()[0], 0xE6);
    EXPECT_EQ(uuid->bytes()[15], 0x5F);

    const Uuid random = Uuid::random();
    EXPECT_EQ(Uuid::parse(random.lowerText()), random);
    EXPECT_EQ(Uuid::fromBytes(random.bytes()), random);
}

TEST(Uuid, RejectsOtherForms) {
    for (const char* text : {"", "e621e1f8c36c495a93fc0c247a3e6e5f", "{e621e1f8-c36c-495a-93fc-0c247a3e6e5f}",
                             "e621e1f8-c36c-495a-93fc-0c247a3e6e5", "e621e1f8-c36c-495a-93fc-0c247a3e6e5fa",
                             "e621e1f8-c36c-495a-93fc_0c247a3e6e5f", "g621e1f8-c36c-495a-93fc-0c247a3e6e5f",
                             "e621e1f8-c36c-495a-93f-c0c247a3e6e5f", " e621e1f8-c36c-495a-93fc-0c247a3e6e5"}) {
        EXPECT_FALSE(Uuid::parse(text)) << text;
    }
    const std::uint8_t fifteen[15] = {};
    EXPECT_FALSE(Uuid::fromBytes(fifteen));
}

TEST(Uuid, OrdersByBytes) {
    const auto low = *Uuid::parse("00000000-0000-0000-0000-0000000000FF");
    // The two differ first at byte 14, 0x00 against 0x01, which decides before the last byte, 0xFF
    // against 0x00.
    const auto high = *Uuid::parse("00000000-0000-0000-0000-000000000100");
    EXPECT_LT(low, high);
    EXPECT_TRUE(Uuid().isNil());
    EXPECT_FALSE(low.isNil());
    const std::set<Uuid> ordered{high, low};
    EXPECT_EQ(*ordered.begin(), low);
}

}  // namespace
}  // namespace pellora::base
