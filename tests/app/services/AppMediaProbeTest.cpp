// The importer's probe: the MP4 family to the FFmpeg header reader, everything else to libmpv,
// errors passed on unchanged; and both real probes describing generated files alike.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <asio/co_spawn.hpp>
#include <asio/thread_pool.hpp>
#include <asio/use_future.hpp>

#include "app/services/AppMediaProbe.hpp"
#include "support/MediaFixtures.hpp"
#include "support/TempDir.hpp"

namespace pellora::app {
namespace {

using namespace std::chrono_literals;
using test::MediaFixture;

// Answers with a description naming itself, or throws the error it was given.
class RecordingProbe final : public core::MediaProbing {
public:
    explicit RecordingProbe(std::string name) : m_name(std::move(name)) {}
    // Both arguments are noted before anything can throw, so a probe that fails still counts as
    // asked. A set failure wins over a set answer, which lets a test turn an answering probe into
    // a failing one without clearing the answer.
    asio::awaitable<core::MediaInfo> probe(std::filesystem::path file, std::chrono::milliseconds timeout) override {
        files.push_back(file);
        timeouts.push_back(timeout);
        if (failure) throw *failure;
        if (answer) co_return *answer;
        // With neither set, the container field carries the probe's own name, so a caller can tell
        // from the result which probe answered.
        core::MediaInfo info;
        info.container = m_name;
        co_return info;
    }
    std::vector<std::filesystem::path> files;
    std::vector<std::chrono::milliseconds> timeouts;
    std::optional<core::MediaProbeError> failure;
    std::optional<core::MediaInfo> answer;

private:
    std::string m_name;
};

class AppMediaProbeTest : public ::testing::Test {
protected:
    core::MediaInfo probe(core::MediaProbing& prober, const std::filesystem::path& file) {
        // The coroutine runs on the pool's thread while get() blocks the test. An exception thrown
        // in the probe travels through the future and is rethrown here, so tests can catch it
        // directly, and the recorded vectors are read after the probe has finished.
        return asio::co_spawn(pool, prober.probe(file, 30s), asio::use_future).get();
    }

    asio::thread_pool pool{1};
    // Shared with the prober below, so a test can script these objects and read their records
    // while the prober uses them.
    std::shared_ptr<RecordingProbe> ffmpeg = std::make_shared<RecordingProbe>("ffmpeg");
    std::shared_ptr<RecordingProbe> mpv = std::make_shared<RecordingProbe>("mpv");
    AppMediaProbe prober{ffmpeg, mpv};
};

TEST_F(AppMediaProbeTest, TheExtensionChoosesTheProbeInAnyCase) {
    // The last three pin the edges of the match: a missing extension, an extension that follows
    // ".mp4" and one that starts with "mp4" letters all go to libmpv.
    const std::pair<const char*, const char*> cases[] = {
        {"/m/a.mp4", "ffmpeg"},    {"/m/b.M4V", "ffmpeg"},   {"/m/c.MOV", "ffmpeg"},
        {"/m/d.mov", "ffmpeg"},    {"/m/e.mkv", "mpv"},      {"/m/f.avi", "mpv"},
        {"/m/noextension", "mpv"}, {"/m/g.mp4.part", "mpv"}, {"/m/h.mpeg4", "mpv"},
    };
    for (const auto& [file, expected] : cases) {
        EXPECT_EQ(probe(prober, file).container, expected) << file;
    }
    // Four of the nine files are mp4, m4v or mov in some case, and each was asked of this probe
    // once.
    EXPECT_EQ(ffmpeg->files.size(), 4u);
    EXPECT_EQ(ffmpeg->timeouts.front(), 30s);
    EXPECT_EQ(mpv->files.front(), "/m/e.mkv");
}

TEST_F(AppMediaProbeTest, AFailingProbeIsNotRetriedWithTheOther) {
    ffmpeg->failure = core::MediaProbeError::missingVideo();
    try {
        probe(prober, "/m/a.mp4");
        FAIL() << "the probe succeeded";
    } catch (const core::MediaProbeError& error) {
        EXPECT_EQ(error.kind(), core::MediaProbeError::Kind::missingVideo);
    }
    // An empty record here shows that the error went straight to the caller and libmpv was never
    // consulted.
    EXPECT_TRUE(mpv->files.empty());
}

TEST_F(AppMediaProbeTest, BothRealProbesDescribeAFileAlike) {
    test::TempDir dir;
    // The same clip goes into both containers, so one set of expectations can hold for the FFmpeg
    // reader (mp4) and libmpv (mkv).
    const MediaFixture clip{
        .videoEncoder = "libx264", .extraArguments = "-metadata:s:a:0 language=fre", .seconds = 2, .audio = true};
    const auto mp4 = test::makeMedia(dir / "clip.mp4", clip);
    const auto mkv = test::makeMedia(dir / "clip.mkv", clip);
    if (!mp4 || !mkv) GTEST_SKIP() << "this ffmpeg cannot write H.264 with AAC";
    AppMediaProbe real;
    for (const auto& file : {*mp4, *mkv}) {
        const auto info = probe(real, file);
        ASSERT_TRUE(info.durationSeconds.has_value()) << file;
        EXPECT_NEAR(*info.durationSeconds, 2.0, 0.3) << file;
        // The container is reported as the plain extension: ".mp4" without its dot gives "mp4".
        EXPECT_EQ(info.container, file.extension().string().substr(1));
        EXPECT_TRUE(info.videoCodec.has_value()) << file;
        EXPECT_EQ(info.width, 64) << file;
        EXPECT_EQ(info.height, 48) << file;
        ASSERT_EQ(info.audioTracks.size(), 1u) << file;
        EXPECT_EQ(info.audioTracks[0].channels, 2) << file;
        EXPECT_EQ(info.audioTracks[0].language, "fre") << file;
    }
}

// The defaults here are the values the headers give; the test below changes some of them for
// libmpv, so each field shows which probe it came from.
core::MediaInfo described(std::string codec, std::int64_t width, std::int64_t height) {
    core::MediaInfo info;
    info.durationSeconds = 1200;
    info.container = "mp4";
    info.videoCodec = std::move(codec);
    info.width = width;
    info.height = height;
    info.audioTracks = {{"mp4a", 2, "eng"}};
    return info;
}

TEST_F(AppMediaProbeTest, APictureSizeTheHeadersLackComesFromLibmpv) {
    // A size of 0 by 0 beside a codec name is what sends the prober on to libmpv.
    ffmpeg->answer = described("mp4v", 0, 0);
    core::MediaInfo decoded = described("mpeg4", 320, 240);
    // The duration and the empty track list differ from the headers on purpose: copying the whole
    // second description would show up in the checks below.
    decoded.durationSeconds = 1199.5;
    decoded.audioTracks.clear();
    mpv->answer = decoded;
    const auto info = probe(prober, "/m/Film.2004.DVDRip.XviD.mp4");
    EXPECT_EQ(info.videoCodec, "mpeg4");
    EXPECT_EQ(info.width, 320);
    EXPECT_EQ(info.height, 240);
    EXPECT_EQ(info.durationSeconds, 1200);  // the rest stays as the headers say
    EXPECT_EQ(info.audioTracks.size(), 1u);
    EXPECT_EQ(mpv->files, (std::vector<std::filesystem::path>{"/m/Film.2004.DVDRip.XviD.mp4"}));

    // A header size, or no video at all, asks nothing more; a failing second look keeps the headers.
    ffmpeg->answer = described("avc1", 1920, 1080);
    // The mpv double would still answer 320, so 1920 shows that the header size was kept.
    EXPECT_EQ(probe(prober, "/m/b.mp4").width, 1920);
    ffmpeg->answer = described("mp4v", 0, 0);
    mpv->failure = core::MediaProbeError::timedOut();
    EXPECT_EQ(probe(prober, "/m/c.mp4").width, 0);
    // One call for the first film and one for c.mp4; b.mp4 had its size and added none.
    EXPECT_EQ(mpv->files.size(), 2u);
}

TEST_F(AppMediaProbeTest, XvidInMP4AVIAndMatroskaPassesTheClaimAndTheChecks) {
    test::TempDir dir;
    const MediaFixture clip{.videoEncoder = "mpeg4", .extraArguments = "", .seconds = 2, .audio = false};
    AppMediaProbe real;
    // The mp4 goes through the FFmpeg reader and the other two through libmpv, so the codec names
    // of both probes have to satisfy the same checks.
    for (const char* name : {"Film.DVDRip.XviD.mp4", "Film.DVDRip.XviD.avi", "Film.DVDRip.XviD.mkv"}) {
        const auto file = test::makeMedia(dir / name, clip);
        if (!file) GTEST_SKIP() << "this ffmpeg cannot write MPEG-4 Visual";
        const auto info = probe(real, *file);
        EXPECT_EQ(info.width, 64) << name;
        EXPECT_EQ(info.height, 48) << name;
        EXPECT_NO_THROW(core::MediaProbeValidation::validateCodecClaim(core::VideoCodec::xvid, info.videoCodec))
            << name << ": " << info.videoCodec.value_or("none");
        // The same stream must pass as DivX too, since both claims are checked against one codec
        // name.
        EXPECT_NO_THROW(core::MediaProbeValidation::validateCodecClaim(core::VideoCodec::divx, info.videoCodec))
            << name;
        EXPECT_NO_THROW(core::MediaProbeValidation::validate(info, std::nullopt, 1, 0.5)) << name;
    }
}

}  // namespace
}  // namespace pellora::app
