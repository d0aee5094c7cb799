#include "base/InfoHash.hpp"

#include <gtest/gtest.h>

namespace pellora::base {
namespace {

constexpr const char* kHex = "c12fe1c06bba254a9dc9f519b335aa7c1367a88a";

TEST(InfoHash, Normalize) {
    const std::pair<std::string, std::optional<std::string>> rows[] = {
        {"C12FE1C06BBA254A9DC9F519B335AA7C1367A88A\n", kHex},
        {std::string(64, 'A'), std::string(64, 'a')},
        {std::string(39, 'a'), std::nullopt},
        {std::string(41, 'a'), std::nullopt},
        {std::string(63, 'a'), std::nullopt},
        {std::string(39, 'a') + "g", std::nullopt},
        {"YEX6DQDLXISUVHOJ6UM3GNNKPQJWPKEK", kHex},
        {"yex6dqdlxisuvhoj6um3gnnkpqjwpkek", kHex},
        {"YEX6DQDLXISUVHOJ6UM3GNNKPQJWPKE1", std::nullopt},
        {"YEX6DQDLXISUVHOJ6UM3GNNKPQJWPKEK====", std::nullopt},
        {"  ", std::nullopt},
    };
    for (const auto& [input, expected] : rows) EXPECT_EQ(InfoHash::normalize(input), expected) << input;
    // Full-width digits are not hexadecimal.
    std::string fullWidth;
    for (int i = 0; i < 40; ++i) fullWidth += "\xEF\xBC\x91";
    EXPECT_EQ(InfoHash::normalize(fullWidth), std::nullopt);
}

TEST(InfoHash, FromMagnet) {
    const std::string hex = kHex;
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
    };
    for (const auto& [input, expected] : rows) EXPECT_EQ(InfoHash::fromMagnet(input), expected) << input;
}

}  // namespace
}  // namespace pellora::base
