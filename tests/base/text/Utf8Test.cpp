/*
 * Checks UTF-8 validation, repair, conversion to and from UTF-32 and the ASCII test on literal
 * byte strings. Ill-formed input goes through a parameterised suite that compares two routes,
 * repairing directly and decoding then encoding again, which must give the same text. Well-formed
 * input must come through repair unchanged.
 */
#include "base/text/Utf8.hpp"

#include <string>

#include <gtest/gtest.h>

namespace pellora::base {
namespace {

const std::string kFffd = "\xEF\xBF\xBD";

// Both strings are built from plain literals in the table below, which end at the first zero byte,
// so a row with an embedded NUL would need an explicit length.
struct RepairCase {
    std::string input;
    std::string expected;
};

// Each row follows the maximal-subpart rule: one U+FFFD per maximal ill-formed subpart.
class Utf8Repair : public ::testing::TestWithParam<RepairCase> {};

// A row has to be ill-formed, since the first check fails on valid input. Repairing must also
// leave nothing that still needs repair.
TEST_P(Utf8Repair, ReplacesEachMaximalSubpart) {
    const auto& [input, expected] = GetParam();
    EXPECT_FALSE(isValidUtf8(input));
    EXPECT_EQ(repairUtf8(input), expected);
    EXPECT_TRUE(isValidUtf8(repairUtf8(input)));
    // Decoding scalar by scalar sees the same text the repair makes.
    EXPECT_EQ(toUtf8(toUtf32(input)), expected);
}

// E2 82 is a proper start of a three-byte sequence and becomes one U+FFFD. E0 80 AF becomes three:
// E0 cannot be followed by 80, so E0 stands alone and the two continuation bytes are each stray.
INSTANTIATE_TEST_SUITE_P(
    Cases, Utf8Repair,
    ::testing::Values(RepairCase{"a\x80z", "a" + kFffd + "z"},                         // lone continuation
                      RepairCase{"\xC0\xAF", kFffd + kFffd},                           // overlong lead C0
                      RepairCase{"\xE0\x80\xAF", kFffd + kFffd + kFffd},               // overlong E0 80
                      RepairCase{"\xED\xA0\x80", kFffd + kFffd + kFffd},               // surrogate D800
                      RepairCase{"\xF4\x90\x80\x80", kFffd + kFffd + kFffd + kFffd},   // above U+10FFFF
                      RepairCase{"\xF5\x80", kFffd + kFffd},                           // invalid lead F5
                      RepairCase{"\xE2\x82", kFffd},                                   // truncated € at end
                      RepairCase{"\xE2\x82z", kFffd + "z"},                            // truncated, then ASCII
                      RepairCase{"\xF0\x9F\x98", kFffd},                               // truncated 4-byte
                      RepairCase{"\xF0\x9F\x98\xE2\x82\xAC", kFffd + "\xE2\x82\xAC"},  // truncated, then €
                      RepairCase{"\xFF\xFE", kFffd + kFffd},
                      // The example of the Unicode standard (U+FFFD substitution of maximal subparts).
                      RepairCase{"\x61\xF1\x80\x80\xE1\x80\xC2\x62\x80\x63\x80\xBF\x64",
                                 "a" + kFffd + kFffd + kFffd + "b" + kFffd + "c" + kFffd + kFffd + "d"}));

TEST(Utf8, ValidTextIsUnchanged) {
    // F4 8F BF BF is U+10FFFF, the last scalar, and ED 9F BF is U+D7FF, the last before the
    // surrogates. The length 10 keeps the bytes after the NUL, which a bare literal would lose.
    for (const std::string& s :
         std::initializer_list<std::string>{"", "plain", "caf\xC3\xA9", "\xE2\x82\xAC", "\xF0\x9F\x98\x80",
                                            "\xF4\x8F\xBF\xBF", "\xED\x9F\xBF", std::string("nul\0inside", 10)}) {
        EXPECT_TRUE(isValidUtf8(s)) << s;
        EXPECT_EQ(repairUtf8(s), s);
    }
}

TEST(Utf8, ScalarConversionsRoundTrip) {
    // One scalar for each encoded length, 1, 2, 3 and 4 bytes, so ten bytes must count as four
    // scalars.
    const std::u32string scalars = U"a\u00E9\u20AC\U0001F600";
    const std::string utf8 = toUtf8(scalars);
    EXPECT_EQ(utf8, "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80");
    EXPECT_EQ(toUtf32(utf8), scalars);
    EXPECT_EQ(scalarCount(utf8), 4u);

    std::string out;
    // Neither a surrogate nor a value above 0x10FFFF is a scalar value; each is appended as one
    // U+FFFD, so the output stays valid UTF-8.
    appendUtf8(out, 0xD800);
    appendUtf8(out, 0x110000);
    EXPECT_EQ(out, kFffd + kFffd);
}

TEST(Utf8, IsAsciiSeesABytePastTheLowBitsAtAnyPosition) {
    EXPECT_TRUE(isAscii(""));
    // 19 bytes are two blocks of eight and a tail of three, so a check that reads whole words is
    // tested in its blocks and in its tail.
    const std::string plain(19, 'a');
    for (std::size_t length = 0; length <= plain.size(); ++length) {
        EXPECT_TRUE(isAscii(std::string_view(plain).substr(0, length))) << length;
        for (std::size_t at = 0; at < length; ++at) {
            std::string text = plain.substr(0, length);
            text[at] = '\x80';
            EXPECT_FALSE(isAscii(text)) << length << " " << at;
        }
    }
    // 0x7F is the highest ASCII value and NUL is ASCII too; the explicit length 5 carries the
    // check past the NUL.
    EXPECT_TRUE(isAscii(std::string("\x7F\0\x01 ~", 5)));
}

}  // namespace
}  // namespace pellora::base
