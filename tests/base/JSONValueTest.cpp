/*
 * Checks a JSON value type that is decoded from text, compared, hashed and stored as database
 * text. The kind of a number follows its spelling, and encoding keeps that spelling apart so that
 * a stored value decodes to an equal one. Values that JSON can't express become the text null.
 * Equality and hashing are tested together, because equal values must have equal hashes to work as
 * keys.
 */
#include "base/JSONValue.hpp"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

namespace pellora::base {
namespace {

TEST(JSONValue, DecodingPicksTheCaseByTheText) {
    struct Case {
        const char* text;
        JSONValue::Kind kind;
    };
    // A fraction or an exponent makes a number even when the value is whole, so 2.0 and 1e3 are
    // not integers. 9223372036854775807 is the largest signed 64-bit integer; one more falls back
    // to number.
    for (const Case& c : std::initializer_list<Case>{
             {"null", JSONValue::Kind::null},
             {"true", JSONValue::Kind::boolean},
             {"2", JSONValue::Kind::integer},
             {"-9223372036854775808", JSONValue::Kind::integer},
             {"2.5", JSONValue::Kind::number},
             {"2.0", JSONValue::Kind::number},
             {"1e3", JSONValue::Kind::number},
             {"9223372036854775808", JSONValue::Kind::number},  // beyond 64 bits
             {"\"1\"", JSONValue::Kind::string},
             {"[]", JSONValue::Kind::array},
             {"{}", JSONValue::Kind::object},
         }) {
        EXPECT_EQ(JSONValue::decode(c.text).kind(), c.kind) << c.text;
    }
    EXPECT_EQ(JSONValue::decode("2"), JSONValue(2));
    // Kinds are part of equality: 2.0 differs from 2, and true differs from 1.
    EXPECT_NE(JSONValue::decode("2.0"), JSONValue(2));
    EXPECT_EQ(JSONValue::decode("true"), JSONValue(true));
    EXPECT_NE(JSONValue::decode("true"), JSONValue(1));
    // The last text holds the byte 0xFF, which can't occur in UTF-8.
    for (const char* bad : {"", "nul", "{\"a\":}", "[1,]", "01", "NaN", "\"\xff\""}) {
        EXPECT_THROW(JSONValue::decode(bad), JSONValueError) << bad;
    }
}

TEST(JSONValue, EncodesCompactWithSortedKeysAndEscapedSolidus) {
    const JSONValue value = JSONValue::object({
        {"b", 2},
        {"a", JSONValue::array({1, 2.5, "x/y", nullptr, false})},
        {"c", JSONValue::object({})},
        {"d", 2.0},
        {"e", "line\n\"quoted\"\x01"},
    });
    // 2.0 keeps its fraction in the text. Written as 2, it would decode as an integer and the
    // comparison below would fail.
    EXPECT_EQ(value.databaseValue(),
              R"({"a":[1,2.5,"x\/y",null,false],"b":2,"c":{},"d":2.0,"e":"line\n\"quoted\"\u0001"})");
    EXPECT_EQ(JSONValue::decode(value.databaseValue()), value);
    EXPECT_EQ(JSONValue(5).databaseValue(), "5");
    EXPECT_EQ(JSONValue(std::size_t{7}), JSONValue(7));
    // UINT64_MAX doesn't fit a signed 64-bit integer, so it is held as a number, whereas the
    // size_t 7 above is a plain integer.
    EXPECT_EQ(JSONValue(UINT64_MAX).kind(), JSONValue::Kind::number);
    EXPECT_EQ(JSONValue(JSONArray{}).databaseValue(), "[]");
}

TEST(JSONValue, ValuesThatCannotBeEncodedAreStoredAsNull) {
    for (double bad : {std::nan(""), std::numeric_limits<double>::infinity()}) {
        // One bad element deep inside spoils the whole payload: "ok" is lost too, and the stored
        // text is null and not an object with a gap.
        const JSONValue payload = JSONValue::object({{"ok", 1}, {"bad", JSONValue::array({bad})}});
        EXPECT_FALSE(payload.encode());
        EXPECT_EQ(payload.databaseValue(), "null");
        EXPECT_EQ(JSONValue::fromDatabaseText(payload.databaseValue()), JSONValue(nullptr));
    }
    EXPECT_EQ(JSONValue(std::string("\xc3")).databaseValue(), "null");  // not UTF-8
}

TEST(JSONValue, EqualityAndHashing) {
    const JSONValue ab = JSONValue::object({{"a", 1}, {"b", 2}});
    const JSONValue ba = JSONValue::object({{"b", 2}, {"a", 1}});
    EXPECT_EQ(ab, ba);
    EXPECT_EQ(ab.hash(), ba.hash());
    EXPECT_EQ(ab.databaseValue(), ba.databaseValue());

    EXPECT_EQ(JSONValue("\xc3\xa9"), JSONValue("e\xcc\x81"));  // é precomposed and decomposed
    // The two spellings differ in their bytes, so a hash over the raw bytes would break the rule
    // that equal values hash alike.
    EXPECT_EQ(JSONValue("\xc3\xa9").hash(), JSONValue("e\xcc\x81").hash());
    EXPECT_EQ(JSONValue(0.0), JSONValue(-0.0));
    // The two zeros compare equal but have different bits, so the hash must not depend on the
    // sign.
    EXPECT_EQ(JSONValue(0.0).hash(), JSONValue(-0.0).hash());
    EXPECT_NE(JSONValue(std::nan("")), JSONValue(std::nan("")));
    EXPECT_NE(JSONValue::array({1, 2}), JSONValue::array({2, 1}));
    EXPECT_NE(JSONValue(nullptr), JSONValue(false));
    EXPECT_NE(JSONValue(nullptr).hash(), JSONValue(false).hash());

    EXPECT_EQ(JSONValue::object({{"k", 1}, {"k", 2}}), JSONValue::object({{"k", 2}}));  // the later pair wins
}

TEST(JSONValue, MemberByKey) {
    const JSONValue log = JSONValue::object({{"failure", "timeout"}});
    // The lookup returns a pointer, so a missing key gives null. The assertion stops the test
    // before the pointer is followed.
    ASSERT_NE(log["failure"], nullptr);
    EXPECT_EQ(*log["failure"], JSONValue("timeout"));
    EXPECT_EQ(log["missing"], nullptr);
    EXPECT_EQ(JSONValue::object({})["failure"], nullptr);
    // Asking a value that isn't an object for a key gives null as well and doesn't throw.
    EXPECT_EQ(JSONValue::array({1})["failure"], nullptr);
}

}  // namespace
}  // namespace pellora::base
