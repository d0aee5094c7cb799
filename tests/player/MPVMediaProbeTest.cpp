// The headless probe over the real libmpv: generated MP4 and MKV files are measured, an audio-only
// file and a stalled loopback stream run into the time-out, a file that is not media is refused at
// once, and the measurement rules for picture sizes and containers.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <asio/co_spawn.hpp>
#include <asio/ip/tcp.hpp>
#include <asio/use_future.hpp>

#include "base/Files.hpp"
#include "player/mpv/MPVMediaProbe.hpp"
#include "player/mpv/MPVPlaybackEngine.hpp"
#include "player/support/FakeMpv.hpp"
#include "support/PlayerTestSupport.hpp"
#include "support/TempDir.hpp"

namespace pellora::player {
namespace {

using core::MediaInfo;
using core::MediaProbeError;
using namespace std::chrono_literals;

class MPVMediaProbeTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        ASSERT_TRUE(MPVLibrary::shared().has_value()) << "libmpv2 is not installed";
        s_dir = new pellora::test::TempDir();
        test::writeClip(*s_dir / "clip.mp4");
        test::writeClip(*s_dir / "clip.mkv");
        test::writeAudioOnly(*s_dir / "sound.m4a");
    }
    static void TearDownTestSuite() {
        // Deleting a null pointer does nothing, so this also holds if the set-up stopped at its
        // assertion before making the folder.
        delete s_dir;
        s_dir = nullptr;
    }

    MediaInfo probe(const std::filesystem::path& file, std::chrono::milliseconds timeout = 30s) {
        MPVMediaProbe prober;
        // The future rethrows the coroutine's exception on the test thread. Blocking in get() also
        // keeps the local prober alive until the coroutine is done. Calling this from the I/O
        // thread would deadlock, as the coroutine needs that thread.
        return asio::co_spawn(io.executor(), prober.probe(file, timeout), asio::use_future).get();
    }

    // Turns the expected error into a value to compare. Only MediaProbeError is caught; another
    // exception, such as base::FileError, passes through to the test.
    MediaProbeError::Kind failure(const std::filesystem::path& file, std::chrono::milliseconds timeout) {
        try {
            probe(file, timeout);
        } catch (const MediaProbeError& error) {
            return error.kind();
        }
        ADD_FAILURE() << "the probe of " << file << " succeeded";
        // No caller here expects this kind, so the caller's comparison fails as well as the line
        // above.
        return MediaProbeError::Kind::missingVideo;
    }

    static inline pellora::test::TempDir* s_dir = nullptr;
    test::IoThread io;
};

TEST_F(MPVMediaProbeTest, MeasuresMP4AndMKV) {
    for (const char* name : {"clip.mp4", "clip.mkv"}) {
        const auto info = probe(*s_dir / name);
        ASSERT_TRUE(info.durationSeconds.has_value());
        EXPECT_NEAR(*info.durationSeconds, 2.0, 0.2) << name;
        // extension() gives ".mp4" with its dot, and substr(1) cuts that to "mp4".
        EXPECT_EQ(info.container, std::filesystem::path(name).extension().string().substr(1));
        EXPECT_EQ(info.videoCodec, "h264");
        EXPECT_EQ(info.width, 64);
        EXPECT_EQ(info.height, 48);
        EXPECT_EQ(info.hdr, std::nullopt);
        // No language is not the same as no track: the engine's media test finds one subrip track
        // in a clip.mkv written by the same helper.
        EXPECT_TRUE(info.subtitleLanguages.empty()) << name;
        EXPECT_THAT(info.audioTracks, ::testing::ElementsAre(MediaInfo::AudioTrack{"aac", 2, "eng"},
                                                             MediaInfo::AudioTrack{"aac", 1, "fre"}))
            << name;
    }
}

TEST_F(MPVMediaProbeTest, TheContainerIsTheLowerCasedExtension) {
    // Both copies have the same Matroska content, so a differing result can come only from the
    // name. Without an extension the container is empty, not detected from the data.
    std::filesystem::copy_file(*s_dir / "clip.mkv", *s_dir / "UPPER.MKV");
    std::filesystem::copy_file(*s_dir / "clip.mkv", *s_dir / "noextension");
    EXPECT_EQ(probe(*s_dir / "UPPER.MKV").container, "mkv");
    EXPECT_EQ(probe(*s_dir / "noextension").container, "");
}

TEST_F(MPVMediaProbeTest, AudioOnlyRunsIntoTheTimeOut) {
    // Without a video track the probe never becomes ready, so the limit is what ends it. It is
    // kept short because the test has to sit through all of it.
    EXPECT_EQ(failure(*s_dir / "sound.m4a", 1500ms), MediaProbeError::Kind::timedOut);
}

TEST_F(MPVMediaProbeTest, AFileThatIsNotMediaIsRefusedBeforeTheTimeOut) {
    const auto bogus = *s_dir / "bogus.mkv";
    std::ofstream(bogus) << "not a video at all";
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(failure(bogus, 60s), MediaProbeError::Kind::invalidMedia);
    // The bound is half the limit given to the probe, which leaves slow machines room and still
    // shows that the refusal didn't wait for the time-out.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 30s);
}

TEST_F(MPVMediaProbeTest, AFifoInTheFilesPlaceIsRefusedBeforeLibmpvOpensIt) {
    const auto fifo = *s_dir / "replaced.mkv";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // The helper failure() doesn't fit here: the refusal is expected as a base::FileError, raised
    // before libmpv is involved, and a MediaProbeError would mean the file check was passed.
    try {
        probe(fifo, 2s);
        ADD_FAILURE() << "the FIFO was probed";
    } catch (const MediaProbeError& error) {
        ADD_FAILURE() << error.userMessage();
    } catch (const base::FileError& error) {
        EXPECT_THAT(error.userMessage(), ::testing::HasSubstr("isn't a regular file"));
    }
    // A libmpv left blocked in its open() of the FIFO is let go, so a fault fails instead of hanging.
    const int writer = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    // With no reader on the FIFO, a non-blocking open for writing fails and returns -1. That is
    // the normal outcome here, so there is often nothing to close.
    if (writer >= 0) ::close(writer);
}

TEST_F(MPVMediaProbeTest, AStalledLoopbackStreamRunsIntoTheTimeOut) {
    // Accepts the connection and never answers.
    asio::ip::tcp::acceptor acceptor(io.context(), {asio::ip::make_address("127.0.0.1"), 0});
    // Holds the accepted connection open. If the socket were dropped, the peer would see the
    // stream end instead of stalling.
    asio::ip::tcp::socket held(io.context());
    acceptor.async_accept(held, [](const std::error_code&) {});
    const auto port = acceptor.local_endpoint().port();
    // Port 0 above let the system choose, so the real port is read back. A filesystem path keeps
    // its text as given, so the double slash of the URL survives.
    const std::filesystem::path url = "http://127.0.0.1:" + std::to_string(port) + "/stream/clip.mkv";
    EXPECT_EQ(failure(url, 1000ms), MediaProbeError::Kind::timedOut);
    // The sockets belong to the I/O thread: close them there, and wait, before they go.
    asio::post(io.context(), asio::use_future([&] {
                   std::error_code ignored;
                   acceptor.close(ignored);
                   held.close(ignored);
               }))
        .get();
}

TEST_F(MPVMediaProbeTest, PictureSizesFallBackToTheDemuxersRoundedHalfAwayFromZero) {
    test::FakeMpv fake;
    auto engine = MPVPlaybackEngine::create(io.executor(), {.headless = true}, test::fakeLibrary(fake));
    const auto file = std::filesystem::path("/media/Film.MKV");
    EXPECT_EQ(MPVMediaProbe::readiness(*engine, file), std::nullopt);  // no track list

    fake.properties["track-list"] = R"([{"id":1,"type":"audio","codec":"ac3"}])";
    EXPECT_EQ(MPVMediaProbe::readiness(*engine, file), std::nullopt);  // no video track

    // With no "codec" entry the decoder's name is used, and a demuxer width of 1919.5 becomes
    // 1920.
    fake.properties["track-list"] = R"([{"id":1,"type":"video","decoder":"hevc","demux-w":1919.5,"demux-h":1080}])";
    EXPECT_EQ(MPVMediaProbe::readiness(*engine, file), std::nullopt);  // no duration yet

    // The track list is read at each readiness call, but the duration arrives as an event. It has
    // to be drained before the engine knows it.
    fake.emitDouble("duration", 60);
    test::collectUntil(io, *engine,
                       [](const PlaybackEvent& e) { return std::holds_alternative<PlaybackEvent::Duration>(e.value); });
    auto info = MPVMediaProbe::readiness(*engine, file);
    ASSERT_TRUE(info.has_value());
    EXPECT_EQ(info->width, 1920);
    EXPECT_EQ(info->height, 1080);
    EXPECT_EQ(info->videoCodec, "hevc");
    EXPECT_EQ(info->container, "mkv");
    EXPECT_EQ(info->durationSeconds, 60.0);

    // The picture parameters win over the demuxer's size once they are known.
    fake.properties["video-params/w"] = "1280";
    // This text isn't a number, so the height alone falls back to the demuxer's 1080 while the
    // width comes from the picture parameters: each dimension falls back by itself.
    fake.properties["video-params/h"] = "x";
    info = MPVMediaProbe::readiness(*engine, file);
    ASSERT_TRUE(info.has_value());
    EXPECT_EQ(info->width, 1280);
    EXPECT_EQ(info->height, 1080);
}

}  // namespace
}  // namespace pellora::player
