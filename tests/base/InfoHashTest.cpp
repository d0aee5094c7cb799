/*
 * Checks that the written forms of an info hash, hexadecimal in either case, base32 and magnet
 * links, lead to one canonical lower-case value. Tables pair an input with the expected hex text,
 * or with nullopt where the input must be refused. Parsing reports bad text by an empty result,
 * while from() throws, and the JSON reader turns the same failure into an error with a path. The
 * two magnet readers get similar links on purpose, because they differ in how they treat several
 * topics.
 */
#include "base/InfoHash.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <unordered_set>

#include "base/InfoHashJson.hpp"

namespace pellora::base {
namespace {

// 40 digits, the same hash as the base32 text YEX6... used in the tables below.
constexpr const char* kHex = "c12fe1c06bba254a9dc9f519b335aa7c1367a88a";
constexpr const char* kHex64 = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";

// Changes ASCII letters alone and ignores the locale; digits pass through unchanged.
std::string upper(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
    return out;
}

// Turns a parsed hash into text so that a table row can be compared directly, with nullopt kept as
// nullopt.
std::optional<std::string> hexOf(const std::optional<InfoHash>& hash) {
    if (!hash) return std::nullopt;
    return hash->hex();
}

TEST(InfoHash, Normalize) {
    // Surrounding white space is dropped, then the length decides: 40 or 64 characters for
    // hexadecimal, 32 for base32, where 32 characters of 5 bits give the same 160 bits as 40 hex
    // digits. Lengths one off are refused, as are the digit 1, which base32 lacks, and trailing
    // padding.
    const std::pair<std::string, std::optional<std::string>> rows[] = {
        {"C12FE1C06BBA254A9DC9F519B335AA7C1367A88A\n", kHex},
        {std::string(64, 'A'), std::string(64, 'a')},
        {std::string(39, 'a'), std::nullopt},
        {std::string(41, 'a'), std::nullopt},
        {std::string(63, 'a'), std::nullopt},
        {std::string(39, 'a').append("g"), std::nullopt},
        {"YEX6DQDLXISUVHOJ6UM3GNNKPQJWPKEK", kHex},
        {"yex6dqdlxisuvhoj6um3gnnkpqjwpkek", kHex},
        {"YEX6DQDLXISUVHOJ6UM3GNNKPQJWPKE1", std::nullopt},
        {"YEX6DQDLXISUVHOJ6UM3GNNKPQJWPKEK====", std::nullopt},
        {"  ", std::nullopt},
    };
    // normalize and parse must agree on each row, both on what they accept and on the resulting
    // text.
    for (const auto& [input, expected] : rows) {
        EXPECT_EQ(InfoHash::normalize(input), expected) << input;
        EXPECT_EQ(hexOf(InfoHash::parse(input)), expected) << input;
    }
    // Full-width digits are not hexadecimal.
    std::string fullWidth;
    // Each of these digits takes three bytes in UTF-8, so the text has 40 characters but 120
    // bytes.
    for (int i = 0; i < 40; ++i) fullWidth += "\xEF\xBC\x91";
    EXPECT_EQ(InfoHash::normalize(fullWidth), std::nullopt);
}

TEST(InfoHash, EveryWrittenFormOfOneHashIsOneValue) {
    const auto lower = InfoHash::from(kHex);
    const auto upper = InfoHash::from(" C12FE1C06BBA254A9DC9F519B335AA7C1367A88A\n");
    const auto base32 = InfoHash::from("yex6dqdlxisuvhoj6um3gnnkpqjwpkek");
    EXPECT_EQ(upper, lower);
    EXPECT_EQ(base32, lower);
    EXPECT_EQ(upper.hex(), kHex);
    // The set keeps one element only if the three values have equal hashes as well as being equal.
    EXPECT_EQ(std::unordered_set<InfoHash>({lower, upper, base32}).size(), 1U);
    EXPECT_NE(InfoHash::from(std::string(40, 'b')), lower);
    // A made-empty value still holds a canonical text.
    EXPECT_EQ(InfoHash().hex(), std::string(40, '0'));
}

TEST(InfoHash, FromRefusesTextThatNamesNoHash) {
    for (const std::string& text : {std::string(), std::string("ab"), std::string(40, 'g'), std::string(500, 'x')}) {
        try {
            (void)InfoHash::from(text);
            ADD_FAILURE() << text;
        } catch (const Error& error) {
            // The handler catches the base class, so the cast checks that the more specific type
            // was thrown.
            EXPECT_NE(dynamic_cast<const InvalidInfoHashError*>(&error), nullptr);
            EXPECT_EQ(error.userMessage(), "The text is not a valid info hash.");
            // The 500-character input must not be copied whole into the detail.
            EXPECT_LT(error.technicalDetail().size(), 200U);
        }
    }
}

TEST(InfoHash, FromMagnet) {
    const std::string hex = kHex;
    // Scheme, key and topic prefix match in any case, and percent escapes are decoded. An unusable
    // btmh topic is passed over for a later btih one, but a malformed btih topic ends the search
    // with nothing. If both kinds are valid, btih wins even when it comes second. A btmh topic
    // needs the prefix 1220, so 1114 is refused.
    const std::pair<std::string, std::optional<std::string>> rows[] = {
        {"magnet:?xt=urn:btih:" + hex + "&dn=Some+Name", hex},
        {"MAGNET:?XT=URN:BTIH:C12FE1C06BBA254A9DC9F519B335AA7C1367A88A&DN=X", hex},
        {"magnet:?xt=urn%3Abtih%3A" + hex, hex},
        {"magnet:?xt=urn:btih:YEX6DQDLXISUVHOJ6UM3GNNKPQJWPKEK", hex},
        {"magnet:?xt=urn:btmh:1220abcd", std::nullopt},
        {"magnet:?xt=urn:btmh:1220abcd&xt=urn:btih:" + hex, hex},
        {"magnet:?xt=urn:btih:nothash&xt=urn:btih:" + hex, std::nullopt},
        {"magnet:xt=urn:btih:" + hex, std::nullopt},
        {"magnet:?xt&&xt=urn:btih:" + hex, hex},
        {"magnet:?xt=urn:btmh:1220" + std::string(kHex64) + "&dn=X", kHex64},
        {"magnet:?xt=URN:BTMH:1220" + upper(kHex64), kHex64},
        {"magnet:?xt=urn:btmh:1114" + std::string(kHex64), std::nullopt},
        {"magnet:?xt=urn:btmh:1220" + std::string(kHex64) + "&xt=urn:btih:" + hex, hex},
    };
    for (const auto& [input, expected] : rows) EXPECT_EQ(hexOf(InfoHash::fromMagnet(input)), expected) << input;
}

TEST(InfoHash, FromMagnetFirstTopic) {
    const std::string hex = kHex;
    // Here a later topic can't make up for the first: a short btmh topic followed by a good btih
    // one gives nothing. Even a valid btmh topic gives nothing when a btih one follows, where
    // fromMagnet returns the btih hash. Other parameters may come first, as dn does. 64 digits
    // under btih and two extra digits under btmh are refused.
    const std::pair<std::string, std::optional<std::string>> rows[] = {
        {"magnet:?xt=urn:BTIH:C12FE1C06BBA254A9DC9F519B335AA7C1367A88A&dn=X", hex},
        {"magnet:?dn=X&xt=urn:btih:YEX6DQDLXISUVHOJ6UM3GNNKPQJWPKEK", hex},
        {"magnet:?xt=urn:btmh:1220abcd&xt=urn:btih:" + hex, std::nullopt},
        {"magnet:?xt=urn:btih:" + std::string(64, 'a'), std::nullopt},
        {"http://example.invalid/?xt=urn:btih:" + hex, std::nullopt},
        {"magnet:?xt=urn:btmh:1220" + std::string(kHex64), kHex64},
        {"magnet:?xt=urn:btmh:1220" + std::string(kHex64) + "ab", std::nullopt},
        {"magnet:?xt=urn:btmh:1220" + std::string(kHex64) + "&xt=urn:btih:" + hex, std::nullopt},
    };
    for (const auto& [input, expected] : rows) {
        EXPECT_EQ(hexOf(InfoHash::fromMagnetFirstTopic(input)), expected) << input;
    }
}

TEST(InfoHash, MagnetTopicNamesTheHashKind) {
    // The length of the hash picks the topic: 40 digits give btih, 64 give btmh with 1220 in
    // front.
    EXPECT_EQ(InfoHash::from(kHex).magnetTopic(), fmt::format("urn:btih:{}", kHex));
    EXPECT_EQ(InfoHash::from(kHex64).magnetTopic(), fmt::format("urn:btmh:1220{}", kHex64));
    const auto hash = InfoHash::from(kHex64);
    // The written topic must be readable by both magnet readers and give back the same value.
    EXPECT_EQ(InfoHash::fromMagnet("magnet:?xt=" + hash.magnetTopic()), hash);
    EXPECT_EQ(InfoHash::fromMagnetFirstTopic("magnet:?xt=" + hash.magnetTopic()), hash);
}

TEST(InfoHashJson, WritesTheCanonicalTextAndReadsAnyForm) {
    const auto hash = InfoHash::from(kHex);
    EXPECT_EQ(toJsonText(std::vector<InfoHash>{hash}), fmt::format("[\"{}\"]", kHex));
    EXPECT_EQ(fromJsonText<std::vector<InfoHash>>(R"(["C12FE1C06BBA254A9DC9F519B335AA7C1367A88A"])"),
              std::vector<InfoHash>{hash});
    try {
        fromJsonText<std::vector<InfoHash>>(fmt::format("[\"{}\", \"ab\"]", kHex));
        FAIL();
    } catch (const JsonError& error) {
        // The first element is valid, so the zero-based path must point to the second.
        EXPECT_EQ(error.path(), "[1]");
    }
}

}  // namespace
}  // namespace pellora::base
