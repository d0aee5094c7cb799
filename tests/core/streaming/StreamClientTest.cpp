// Real HTTP clients (curl, ffprobe, mpv) reading streams from the server over loopback.
#include "base/Files.hpp"
#include "core/streaming/FileByteSource.hpp"
#include "core/streaming/GrowingFileByteSource.hpp"
#include "core/streaming/support/FakePieceProvider.hpp"
#include "core/streaming/support/StreamTestSupport.hpp"

#include <fstream>
#include <sstream>
#include <string>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "support/TempDir.hpp"

namespace pellora::core {
namespace {

using test::runCommand;
using test::ServerHarness;

// Only the exit status of the shell's lookup matters, so its output is thrown away.
bool haveTool(const std::string& name) { return runCommand("command -v " + name + " >/dev/null 2>&1").status == 0; }

// Serves one pattern file over loopback and fetches it with curl. m_dir is declared before
// m_harness so that it is destroyed after it: the server goes first, then the directory with the
// file it serves.
class CurlClientTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure in SetUp keeps the test body from running, so a missing tool gives this
        // one message.
        ASSERT_TRUE(haveTool("curl")) << "curl is missing (scripts/install-deps installs it)";
        test::writePatternFile(m_dir / "movie.mp4", kLength);
        m_endpoint = m_harness.registerSource(std::make_shared<FileByteSource>(m_dir / "movie.mp4"), "movie.mp4");
        m_url = m_endpoint.url.toString();
    }

    // Runs curl with the arguments; the body goes to body.bin, the heads to heads.txt.
    std::string curl(const std::string& arguments) {
        // The time limit turns a stalled transfer into a failed run instead of a hanging test.
        // With the body and heads sent to files, the captured output holds curl's own error text,
        // which the check below prints.
        const auto result =
            runCommand(fmt::format("curl -sS --max-time 30 -D '{}' -o '{}' {} 2>&1", (m_dir / "heads.txt").string(),
                                   (m_dir / "body.bin").string(), arguments));
        EXPECT_EQ(result.status, 0) << result.output;
        return base::readFileIfExists(m_dir / "heads.txt").value_or("");
    }
    // Returns what the latest curl() run left behind, so call it before the next run overwrites
    // the file.
    std::string body() { return base::readFileIfExists(m_dir / "body.bin").value_or(""); }

    // The 123 extra bytes keep the length from being a multiple of 65536, so the file ends in a
    // partial block.
    static constexpr std::int64_t kLength = 3 * 1048576 + 123;
    pellora::test::TempDir m_dir;
    ServerHarness m_harness{65536};
    StreamEndpoint m_endpoint;
    std::string m_url;
};

TEST_F(CurlClientTest, ReadsWholeAndPartialContent) {
    struct Case {
        std::string range;  // empty: whole
        std::string status;
        std::int64_t start;
        std::int64_t count;
    };
    // HTTP ranges include their last byte: 0-99 is 100 bytes, and -100 means the last 100. The
    // last case starts 6 bytes before 1 MiB and ends 8 bytes past 2 MiB, which makes 1048591
    // bytes.
    const std::vector<Case> cases = {
        {"", "200 OK", 0, kLength},
        {"0-99", "206 Partial Content", 0, 100},
        {"-100", "206 Partial Content", kLength - 100, 100},
        {"3000000-", "206 Partial Content", 3000000, kLength - 3000000},
        {"1048570-2097160", "206 Partial Content", 1048570, 2097160 - 1048570 + 1},
    };
    for (const auto& c : cases) {
        const std::string heads = curl((c.range.empty() ? "" : "-r " + c.range + " ") + "'" + m_url + "'");
        EXPECT_NE(heads.find("HTTP/1.1 " + c.status), std::string::npos) << heads;
        EXPECT_EQ(body(), test::patternBytes(c.start, c.count)) << c.range;
    }
    // The range starts one past the last byte. This runs curl directly because only the status
    // code is wanted; without -f curl does not treat a 416 as an error of its own.
    const std::string unsatisfiable =
        runCommand("curl -s -o /dev/null -w '%{http_code}' -r " + std::to_string(kLength) + "- '" + m_url + "'").output;
    EXPECT_EQ(unsatisfiable, "416");
}

// A torrent file whose pieces are all held goes out from the file too: ranges that start and end
// inside pieces, across piece boundaries and to the end, to curl.
TEST_F(CurlClientTest, ReadsRangesOfAHeldGrowingFile) {
    // A piece length one above 65536 moves the piece boundaries off the 64 KiB ones. It gives 49
    // pieces, the last one 3145851 - 48 * 65537 = 75 bytes long.
    const PieceMap map = *PieceMap::make(65537, kLength, 0, kLength);
    auto provider = std::make_shared<test::FakePieceProvider>(map.pieceCount());
    provider->writeInto(m_dir / "growing.mp4", map);
    // Every piece is completed before the first request, so no read has to wait for one.
    for (std::int64_t piece = 0; piece < map.pieceCount(); ++piece) provider->complete(piece);
    auto source = std::make_shared<GrowingFileByteSource>(m_harness.executor(), m_dir / "growing.mp4", std::nullopt,
                                                          map, provider);
    const std::string url = m_harness.registerSource(source, "growing.mp4").url.toString();
    // Each expected pair is start and count, not start and end. 65530-65545 takes 7 bytes from
    // piece 0 and 9 from piece 1; -70000 starts in piece 46 and runs through the short last piece.
    const std::vector<std::pair<std::string, std::pair<std::int64_t, std::int64_t>>> cases = {
        {"", {0, kLength}},
        {"1-2", {1, 2}},
        {"65530-65545", {65530, 16}},
        {"-70000", {kLength - 70000, 70000}},
        {"2000000-", {2000000, kLength - 2000000}},
    };
    for (const auto& [range, expected] : cases) {
        curl((range.empty() ? "" : "-r " + range + " ") + "'" + url + "'");
        EXPECT_EQ(body(), test::patternBytes(expected.first, expected.second)) << range;
    }
}

TEST_F(CurlClientTest, AnswersHeadAndHttp10) {
    const std::string head = curl("-I '" + m_url + "'");
    EXPECT_NE(head.find("Content-Length: " + std::to_string(kLength)), std::string::npos) << head;
    EXPECT_NE(head.find("Accept-Ranges: bytes"), std::string::npos);

    // The answer to an HTTP/1.0 request still carries an HTTP/1.1 status line, but the connection
    // is not kept open.
    const std::string old = curl("--http1.0 -r 10-19 '" + m_url + "'");
    EXPECT_NE(old.find("HTTP/1.1 206"), std::string::npos) << old;
    EXPECT_NE(old.find("Connection: close"), std::string::npos);
    EXPECT_EQ(body(), test::patternBytes(10, 10));
}

TEST_F(CurlClientTest, ReusesOneConnectionForSeveralRequests) {
    // One curl run, three transfers: each reports how many new connections it needed.
    const auto result =
        runCommand(fmt::format("curl -sS --max-time 30 -w '%{{num_connects}};' -r 0-9 -o /dev/null '{0}' -o /dev/null "
                               "'{0}' -o /dev/null '{0}'",
                               m_url));
    ASSERT_EQ(result.status, 0) << result.output;
    // curl prints the count after each transfer, so a 1 in second or third place would mean that
    // the connection was not reused.
    EXPECT_EQ(result.output, "1;0;0;");
}

// A small H.264 clip, made once per test: with the index at the front or at the end of the file.
std::filesystem::path makeClip(const std::filesystem::path& dir, bool faststart) {
    const auto path = dir / (faststart ? "clip-faststart.mp4" : "clip-moov-at-end.mp4");
    // With 10 frames a second, -g 10 puts a keyframe at least once a second, so the seeks in the
    // tests below have one close by. Without faststart the index follows the media data, and a
    // client has to reach the end of the file before it can play.
    const auto result = runCommand(
        fmt::format("ffmpeg -hide_banner -loglevel error -y -f lavfi -i testsrc=duration=6:size=160x120:rate=10 "
                    "-f lavfi -i sine=frequency=440:duration=6 -c:v libx264 -preset ultrafast -pix_fmt yuv420p -g 10 "
                    "-c:a aac -shortest {} '{}' 2>&1",
                    faststart ? "-movflags +faststart" : "", path.string()));
    // The check is non-fatal because gtest's ASSERT macros need a function that returns void.
    EXPECT_EQ(result.status, 0) << result.output;
    return path;
}

// The parameter chooses the clip's layout: true puts the index in front, false leaves it at the
// end.
class MediaClientTest : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override {
        for (const char* tool : {"ffmpeg", "ffprobe", "mpv"}) {
            ASSERT_TRUE(haveTool(tool)) << tool << " is missing (scripts/install-deps installs it)";
        }
        m_clip = makeClip(m_dir.path(), GetParam());
    }

    pellora::test::TempDir m_dir;
    std::filesystem::path m_clip;
    ServerHarness m_harness{65536};
};

TEST_P(MediaClientTest, FfprobeAndMpvReadTheClip) {
    const auto endpoint = m_harness.registerSource(std::make_shared<FileByteSource>(m_clip), "clip.mp4");
    const std::string url = endpoint.url.toString();
    const auto probe = runCommand("ffprobe -v error -show_entries stream=codec_name -of csv=p=0 '" + url + "' 2>&1");
    ASSERT_EQ(probe.status, 0) << probe.output;
    EXPECT_NE(probe.output.find("h264"), std::string::npos) << probe.output;
    EXPECT_NE(probe.output.find("aac"), std::string::npos) << probe.output;

    // The clip lasts 6 seconds, so 50% starts at second 3. Each run plays one second without video
    // or sound output, and its exit status tells whether mpv could read the stream.
    for (const std::string start : {"0", "4", "50%"}) {
        const auto play = runCommand("mpv --no-config --vo=null --ao=null --really-quiet --start=" + start +
                                     " --length=1 '" + url + "' 2>&1");
        EXPECT_EQ(play.status, 0) << "start " << start << ": " << play.output;
    }
}

// The same clip as a file that grows piece by piece: nothing is on disk until the player's reads
// are prioritised, which completes their pieces.
TEST_P(MediaClientTest, MpvPlaysAFileThatArrivesAsItIsRead) {
    const std::int64_t size = static_cast<std::int64_t>(std::filesystem::file_size(m_clip));
    const std::int64_t pieceLength = 16384;
    // The clip is the whole torrent: offset 0, and the same size for both.
    const PieceMap map = *PieceMap::make(pieceLength, size, 0, size);
    auto provider = std::make_shared<test::FakePieceProvider>(map.pieceCount());
    const auto growing = m_dir / "growing.mp4";
    provider->writeInto(growing, map, m_clip);
    // Without this, nothing here would complete a piece and mpv's reads would be left waiting.
    provider->grantOnPrioritize();
    auto source = std::make_shared<GrowingFileByteSource>(m_harness.executor(), growing, std::nullopt, map, provider);
    const auto endpoint = m_harness.registerSource(source, "growing.mp4");
    const auto play = runCommand("mpv --no-config --vo=null --ao=null --really-quiet --start=3 --length=1 '" +
                                 endpoint.url.toString() + "' 2>&1");
    EXPECT_EQ(play.status, 0) << play.output;
    // Shows that the reads really asked the provider for pieces, so the playback did not come from
    // a file that was already complete.
    EXPECT_FALSE(provider->prioritized().empty());
}

// The names replace gtest's default numbering, so a failure tells which layout broke.
INSTANTIATE_TEST_SUITE_P(IndexPlacement, MediaClientTest, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "Faststart" : "MoovAtEnd"; });

}  // namespace
}  // namespace pellora::core
