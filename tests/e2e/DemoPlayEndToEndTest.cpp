// The demo path end to end: the installed demo indexer searched through the coordinator, a play of
// the demo series' first episode from search to a stream that real clients read, and the fallback
// past the release nobody seeds.
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "base/Files.hpp"
#include "e2e/DemoPlayRig.hpp"
#include "support/DemoTestSupport.hpp"

namespace pellora::engine {
namespace {

using e2e::DemoPlayRig;

// Both bounds are inclusive, as in an HTTP range: 0 to 65535 asks for 65536 bytes. The shell sees
// the URL in single quotes, so it must not contain one. A failed curl is recorded but the output
// is still returned.
std::string curlRange(const std::string& url, std::int64_t first, std::int64_t last) {
    const auto result = test::runCommand(fmt::format("curl -sS --max-time 60 -r {}-{} '{}'", first, last, url));
    EXPECT_EQ(result.status, 0);
    return result.output;
}

// Reads the stream with real clients: ffprobe sees the clip, byte ranges match it on disk.
void expectStreamOfClip(const PlayStream& stream, const std::filesystem::path& clip) {
    const std::string url = stream.url.toString();
    const auto probe = test::runCommand(
        "ffprobe -v error -select_streams v:0 -show_entries stream=codec_name:format=duration -of default=nw=1 '" +
        url + "'");
    // A fatal assertion leaves only this helper, so the calling test goes on to stop its stream.
    ASSERT_EQ(probe.status, 0) << probe.output;
    EXPECT_NE(probe.output.find("codec_name=h264"), std::string::npos) << probe.output;
    const auto at = probe.output.find("duration=");
    ASSERT_NE(at, std::string::npos) << probe.output;
    // Nine is the length of "duration=", and stod stops at the line end: "duration=6.000000" gives
    // 6.0, within the allowed 5.8 to 6.2. A value that isn't a number makes stod throw, which
    // fails the test.
    EXPECT_NEAR(std::stod(probe.output.substr(at + 9)), DemoPlayRig::kClipSeconds, 0.2) << probe.output;

    const std::string bytes = base::readFile(clip);
    const auto size = static_cast<std::int64_t>(bytes.size());
    // Wrapping the comparison in EXPECT_TRUE keeps a mismatch from printing 64 KiB of binary.
    EXPECT_TRUE(curlRange(url, 0, 65535) == bytes.substr(0, 65536));
    // The clip must hold at least 65536 bytes, or the start goes negative. For 200000 bytes the
    // range is 134464 to 199999, the last 65536 bytes.
    EXPECT_TRUE(curlRange(url, size - 65536, size - 1) == bytes.substr(static_cast<std::size_t>(size - 65536)));
}

// The rig's constructor has already given the host's coordinator the installed definitions, so the
// test can search at once.
TEST(DemoPlayEndToEnd, TheCoordinatorFindsTheEpisodeThroughTheInstalledIndexer) {
    DemoPlayRig rig(true);
    const auto query = core::TorznabQuery::tv("Pellora Test Pattern", 1, 1, std::nullopt, DemoLibrary::seriesTVDBID,
                                              std::nullopt, std::nullopt, std::nullopt);
    const auto result = rig.await(rig.coordinator().search(query));
    ASSERT_EQ(result.outcomes.size(), 1u);
    ASSERT_TRUE(result.outcomes[0].status.isSuccess());
    std::vector<std::string> titles;
    for (const auto& release : result.releases) titles.push_back(release.title);
    std::sort(titles.begin(), titles.end());
    EXPECT_EQ(titles, (std::vector<std::string>{"Pellora.Test.Pattern.S01E01.1080p.WEB-DL.H264-DEAD",
                                                "Pellora.Test.Pattern.S01E01.720p.WEB-DL.H264-DEMO"}));
    for (const auto& release : result.releases) {
        ASSERT_TRUE(release.magnetURL);
        if (release.title.ends_with("-DEMO")) {
            EXPECT_NE(release.magnetURL->toString().find("x.pe=127.0.0.1:" + std::to_string(rig.swarm->seederPort())),
                      std::string::npos);
        }
    }
    // The key went over the wire but never into the indexer's request log.
    for (const auto& line : rig.swarm->indexerRequests()) EXPECT_EQ(line.find(rig.swarm->apiKey()), std::string::npos);
}

TEST(DemoPlayEndToEnd, PlaysTheFirstEpisodeFromTheDemoSwarm) {
    DemoPlayRig rig(false);
    const PlayOperation play = rig.pipeline->begin(rig.episodeRequest(1));
    const PlayStream stream = rig.awaitStream(play);
    // The title is matched only up to the season, so a season pack would pass as well as a single
    // episode; the next check pins the stream to episode 1.
    EXPECT_NE(stream.release.title.find("Pellora.Test.Pattern.S01"), std::string::npos) << stream.release.title;
    EXPECT_EQ(stream.episodes, (std::vector<core::EpisodeRef>{{1, 1}}));
    expectStreamOfClip(stream, rig.swarm->episodeFiles()[0]);
    rig.await(stream.control.stop({.removeTorrent = true, .deleteFiles = true}));
}

// The three seconds replace the rig's 20-second default for first and later attempts alike. The
// dead release uses up its limit without delivering metadata and the play moves on; the seeded
// release must deliver its own within the same limit.
TEST(DemoPlayEndToEnd, FallsBackPastTheDeadReleaseAndBlocklistsIt) {
    using namespace std::chrono_literals;
    DemoPlayRig rig(true, 3s);
    const PlayOperation play = rig.pipeline->begin(rig.episodeRequest(1));
    const PlayStream stream = rig.awaitStream(play);
    EXPECT_TRUE(stream.release.title.ends_with("-DEMO")) << stream.release.title;
    expectStreamOfClip(stream, rig.swarm->episodeFiles()[0]);

    // This new repository reads the same database the pipeline's blocklist writes to. Exactly one
    // entry shows that the dead release was listed and the one that played was not.
    const auto entries = rig.await(core::SqlBlocklistRepository(rig.database).entries(rig.installed.series.id));
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].releaseTitle, DemoSwarm::deadTitle());
    // Waiting for the stop removes the torrent and its files before the rig shuts the host down.
    rig.await(stream.control.stop({.removeTorrent = true, .deleteFiles = true}));
}

}  // namespace
}  // namespace pellora::engine
