/*
 * Checks that a TorrentSource works out the same torrent id as the session does, whether it starts
 * from a magnet link or from torrent file bytes. The magnet cases compare with an id built
 * straight from hex digits. The file cases write data into a temporary folder, make torrents from
 * it and add the same bytes to a loopback-only session. Input that holds no usable hash has to
 * give an empty id.
 */
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/stream/TorrentSource.hpp"
#include "support/SessionDriver.hpp"
#include "support/TempDir.hpp"
#include "support/TorrentKinds.hpp"
#include "torrent/SessionConfiguration.hpp"
#include "torrent/TorrentCreator.hpp"
#include "torrent/TorrentSession.hpp"

namespace pellora::engine {
namespace {

// The hash is found even when another parameter stands before it, and upper-case digits give the
// same id as lower-case ones.
TEST(TorrentSource, MagnetNamesItsInfoHash) {
    const std::string hex = "0123456789abcdef0123456789abcdef01234567";
    EXPECT_EQ(TorrentSource::magnet("magnet:?dn=x&xt=urn:btih:" + hex).torrentID(), torrent::TorrentID::from(hex));
    EXPECT_EQ(TorrentSource::magnet("magnet:?xt=urn:btih:0123456789ABCDEF0123456789ABCDEF01234567").torrentID(),
              torrent::TorrentID::from(hex));
    EXPECT_FALSE(TorrentSource::magnet("magnet:?dn=nothing").torrentID());
}

TEST(TorrentSource, TorrentFileGetsTheIdTheSessionGivesIt) {
    pellora::test::TempDir folder;
    {
        // The inner scope closes the stream, so the bytes are on disk before the torrent is made
        // from them.
        std::ofstream out(folder / "clip.bin", std::ios::binary);
        for (int i = 0; i < 100000; ++i) out.put(static_cast<char>(i * 7));
    }
    const std::vector<std::uint8_t> data = torrent::TorrentCreator::createTorrent(folder / "clip.bin", 16384);
    const auto computed = TorrentSource::torrentFile(data).torrentID();
    // Stops here on an empty id, because it is dereferenced below.
    ASSERT_TRUE(computed);

    pellora::test::SessionDriver driver;
    auto session = torrent::TorrentSession::start(torrent::SessionConfiguration::loopbackOnly());
    const torrent::TorrentID added = driver.run(session->addTorrent(data, folder.path().string(), {}, {}));
    driver.run(session->shutdown());
    EXPECT_EQ(*computed, added);

    EXPECT_FALSE(TorrentSource::torrentFile({}).torrentID());
    // A torrent with only a version-2 hash: the session, the file and its link name it by all 64 digits.
    {
        std::ofstream out(folder / "v2.bin", std::ios::binary);
        out << std::string(50000, 'v');
    }
    const std::vector<std::uint8_t> v2 = pellora::test::makeVersion2Torrent(folder / "v2.bin", 16384);
    const auto v2id = TorrentSource::torrentFile(v2).torrentID();
    ASSERT_TRUE(v2id);
    // 64 hex digits are a whole 32-byte SHA-256 hash; a version-1 hash has 40.
    EXPECT_EQ(v2id->hex().size(), 64u);
    EXPECT_EQ(TorrentSource::magnet("magnet:?xt=" + v2id->magnetTopic()).torrentID(), v2id);
    auto v2session = torrent::TorrentSession::start(torrent::SessionConfiguration::loopbackOnly());
    EXPECT_EQ(driver.run(v2session->addTorrent(v2, folder.path().string(), {}, {})), *v2id);
    EXPECT_EQ(driver.run(v2session->status(*v2id)).hasMetadata, true);
    driver.run(v2session->shutdown());
    // Half of the bytes leave the outer bencoded dictionary unclosed.
    std::vector<std::uint8_t> truncated(data.begin(), data.begin() + static_cast<std::ptrdiff_t>(data.size() / 2));
    EXPECT_FALSE(TorrentSource::torrentFile(truncated).torrentID());
    // Well-formed bencoding, a dictionary with announce set to "abc", but with no info dictionary
    // to hash.
    const std::string noInfo = "d8:announce3:abce";
    EXPECT_FALSE(TorrentSource::torrentFile({noInfo.begin(), noInfo.end()}).torrentID());
}

}  // namespace
}  // namespace pellora::engine
