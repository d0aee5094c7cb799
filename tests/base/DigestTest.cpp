/*
 * Checks Base64 in both directions and SHA-256 of text and files, using the digest of the same
 * bytes in memory as the expected value for a file.
 */
#include "base/Digest.hpp"

#include <fstream>

#include <gtest/gtest.h>

#include "support/TempDir.hpp"

namespace pellora::base {
namespace {

TEST(Digest, Base64AndSha256) {
    EXPECT_EQ(base64Encode(""), "");
    EXPECT_EQ(base64Encode("f"), "Zg==");
    EXPECT_EQ(base64Encode("fo"), "Zm8=");
    EXPECT_EQ(base64Encode("foo"), "Zm9v");
    EXPECT_EQ(base64Decode("Zg=="), "f");
    EXPECT_EQ(base64Decode("Zm8="), "fo");
    EXPECT_EQ(base64Decode(""), "");
    // A missing pad, a pad before a digit and a trailing newline each give no result; decoding
    // doesn't repair its input.
    EXPECT_FALSE(base64Decode("Zg="));
    EXPECT_FALSE(base64Decode("Z=g="));
    EXPECT_FALSE(base64Decode("Zm9v\n"));
    EXPECT_EQ(sha256Hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

TEST(Digest, AFileIsDigestedAsItsBytesAcrossReads) {
    const test::TempDir dir;
    std::string bytes;
    // 7 shares no factor with 256, so the low bytes run through all 256 values, null and newline
    // included.
    for (int i = 0; i < 3'000'000; ++i) bytes.push_back(static_cast<char>(i * 7));
    std::ofstream(dir / "big", std::ios::binary) << bytes;
    std::ofstream(dir / "empty", std::ios::binary).close();
    EXPECT_EQ(fileSha256Hex(dir / "big"), sha256Hex(bytes));
    EXPECT_EQ(fileSha256Hex(dir / "empty"), sha256Hex(""));
    EXPECT_EQ(fileSha256Hex(dir / "missing"), std::nullopt);
    // A folder gives nullopt, as a missing file does, and doesn't throw.
    EXPECT_EQ(fileSha256Hex(dir.path()), std::nullopt);
}

}  // namespace
}  // namespace pellora::base
