/*
 * Exercises media probing in two parts. The validation tests hand ready-made MediaInfo values to
 * MediaProbeValidation and need no files; the FfmpegMediaProbe tests read clips that
 * test::makeMedia writes into a temporary folder. probeError turns an expected throw into a value
 * that can be compared, and runProbe drives the probing coroutine to its end, so each test body
 * stays synchronous. A verdict on the media is expected as a MediaProbeError, while input that
 * can't be read at all must surface as a base::Error caught after it. Clips whose encoder is
 * absent are skipped.
 */
#include "core/import/MediaProbe.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <fstream>
#include <limits>
#include <string>

#include <gtest/gtest.h>
#include <asio/co_spawn.hpp>
#include <asio/io_context.hpp>

#include "core/import/FfmpegMediaProbe.hpp"
#include "support/MediaFixtures.hpp"
#include "support/TempDir.hpp"

namespace pellora::core {
namespace {

using namespace std::chrono_literals;
using namespace std::string_literals;

// A baseline with codec and picture size filled in, so a test that changes one field sees the
// effect of that field alone.
MediaInfo videoInfo(double seconds) {
    MediaInfo info;
    info.durationSeconds = seconds;
    info.videoCodec = "avc1";
    info.width = 1280;
    info.height = 720;
    return info;
}

// Returns a copy of the MediaProbeError that f throws. Another exception type passes through and
// fails the test. If nothing is thrown, the failure is recorded first, so the filler value
// returned at the end can't make a comparison pass unnoticed.
template <class F>
MediaProbeError probeError(F&& f) {
    try {
        f();
    } catch (const MediaProbeError& error) {
        return error;
    }
    ADD_FAILURE() << "no MediaProbeError";
    return MediaProbeError::invalidMedia();
}

TEST(MediaProbeValidationTest, RequiresTheLargerOfTheMinimumAndHalfTheRuntime) {
    // The limit is inclusive: max(300, 0.5 * 3600) = 1800, and a clip of precisely 1800 s passes.
    EXPECT_NO_THROW(MediaProbeValidation::validate(videoInfo(1800), 3600.0, 300, 0.5));
    EXPECT_EQ(probeError([] { MediaProbeValidation::validate(videoInfo(1799.9), 3600.0, 300, 0.5); }),
              MediaProbeError::tooShort(1799.9, 1800));
    // With no expected runtime there is nothing to halve, so the minimum of 300 applies alone.
    EXPECT_EQ(probeError([] { MediaProbeValidation::validate(videoInfo(299), std::nullopt, 300, 0.5); }),
              MediaProbeError::tooShort(299, 300));
    // Half of 600 is 300, less than the minimum, so 900 is what the error must report as required.
    EXPECT_EQ(probeError([] { MediaProbeValidation::validate(videoInfo(899), 600.0, 900, 0.5); }),
              MediaProbeError::tooShort(899, 900));
}

TEST(MediaProbeValidationTest, ChecksDurationBeforeVideo) {
    // Infinity and NaN need their own rows: NaN compares false with everything, so a plain "not
    // above zero" test written as seconds <= 0 would let it through.
    for (double bad : {0.0, -5.0, std::numeric_limits<double>::infinity(), std::nan("")}) {
        MediaInfo info;
        info.durationSeconds = bad;
        EXPECT_EQ(probeError([&] { MediaProbeValidation::validate(info, std::nullopt, 1, 0.5); }).kind(),
                  MediaProbeError::Kind::missingDuration);
    }
    // 100 s clears the minimum of 1, so the check gets as far as the picture. A size of zero
    // counts as no video even though a codec is named.
    MediaInfo noSize = videoInfo(100);
    noSize.width = 0;
    noSize.height = 0;
    EXPECT_EQ(probeError([&] { MediaProbeValidation::validate(noSize, std::nullopt, 1, 0.5); }).kind(),
              MediaProbeError::Kind::missingVideo);
    MediaInfo emptyCodec = videoInfo(100);
    emptyCodec.videoCodec = "";
    EXPECT_NO_THROW(MediaProbeValidation::validate(emptyCodec, std::nullopt, 1, 0.5));
}

TEST(MediaProbeValidationTest, CodecClaimsMatchContainerCodes) {
    // A claim is compared only when both sides are known: a missing claim, a missing code or an
    // empty code passes. Three blanks are not empty and do fail. Letter case is ignored, and one
    // claim may have several codes, as h265 has hvc1, hev1, dvh1 and dvhe.
    const struct {
        std::optional<VideoCodec> claim;
        std::optional<std::string> probed;
        bool passes;
    } cases[] = {
        {VideoCodec::h264, "AVC1", true},
        {VideoCodec::h265, "hvc1", true},
        {VideoCodec::h265, "hev1", true},
        {VideoCodec::h265, "dvh1", true},
        {VideoCodec::h265, "dvhe", true},
        {VideoCodec::av1, "av01", true},
        {VideoCodec::xvid, "mp4v", true},
        {VideoCodec::divx, "mp4v", true},
        // AVI and Matroska name no sample-entry code: the probes say "mpeg4".
        {VideoCodec::xvid, "mpeg4", true},
        {VideoCodec::divx, "MPEG4", true},
        {VideoCodec::h264, "mpeg4", false},
        {VideoCodec::mpeg2, "mpeg2video", true},
        {VideoCodec::vp9, "vp09", true},
        {VideoCodec::h264, "hev1", false},
        {VideoCodec::h264, "av01", false},
        {VideoCodec::h265, "mp4v", false},
        {VideoCodec::av1, "avc1", false},
        {std::nullopt, "hev1", true},
        {VideoCodec::h264, std::nullopt, true},
        {VideoCodec::h264, "", true},
        {VideoCodec::h264, "   ", false},
    };
    for (const auto& c : cases) {
        // A row marked false must set both optionals, since the branch below dereferences them to
        // build the expected error.
        if (c.passes) {
            EXPECT_NO_THROW(MediaProbeValidation::validateCodecClaim(c.claim, c.probed)) << c.probed.value_or("none");
        } else {
            const auto error = probeError([&] { MediaProbeValidation::validateCodecClaim(c.claim, c.probed); });
            EXPECT_EQ(error, MediaProbeError::codecMismatch(std::string(base::rawValue(*c.claim)), *c.probed));
        }
    }
}

MediaInfo runProbe(FfmpegMediaProbe& probe, const std::filesystem::path& file,
                   std::chrono::milliseconds timeout = 10s) {
    asio::io_context io;
    std::optional<MediaInfo> result;
    std::exception_ptr failure;
    // The handler stores the exception instead of throwing from inside the event loop. On failure
    // the info argument is only a default value, so it is dropped.
    asio::co_spawn(io, probe.probe(file, timeout), [&](std::exception_ptr e, MediaInfo info) {
        failure = e;
        if (!e) result = std::move(info);
    });
    // Returns once the coroutine has finished and no work is left, so after this either failure or
    // result is set.
    io.run();
    if (failure) std::rethrow_exception(failure);
    return *result;
}

class FfmpegMediaProbeTest : public ::testing::Test {
protected:
    // Declared ahead of the probe and therefore destroyed after it, so the folder outlasts its
    // user.
    test::TempDir m_dir;
    FfmpegMediaProbe m_probe;
};

TEST_F(FfmpegMediaProbeTest, ReadsContainerCodesSizesAndAudioTracks) {
    const struct {
        const char* name;
        test::MediaFixture fixture;
        // MP4 rows expect the sample-entry code, not the encoder's name: libx264 gives avc1. The
        // same encoder in Matroska is expected as h264.
        const char* codec;
    } cases[] = {
        {"h264.mp4", {"libx264", "", 2.0, true}, "avc1"},
        {"hvc1.mp4", {"libx265", "-tag:v hvc1", 1.0, false}, "hvc1"},
        {"hev1.mp4", {"libx265", "-tag:v hev1", 1.0, false}, "hev1"},
        {"av1.mp4", {"libaom-av1", "", 1.0, false}, "av01"},
        {"vp9.mp4", {"libvpx-vp9", "", 1.0, false}, "vp09"},
        {"xvid.mp4", {"mpeg4", "", 1.0, false}, "mp4v"},
        {"clip.MKV", {"libx264", "", 1.0, false}, "h264"},
    };
    for (const auto& c : cases) {
        const auto file = test::makeMedia(m_dir / c.name, c.fixture);
        if (!file) {
            std::printf("skipped %s: this ffmpeg has no encoder %s\n", c.name, c.fixture.videoEncoder.c_str());
            continue;
        }
        const MediaInfo info = runProbe(m_probe, *file);
        EXPECT_EQ(info.videoCodec, c.codec) << c.name;
        // FFmpeg's MP4 reader leaves MPEG-4 Visual's picture size to the decoder, which reads it
        // from the first frame: from headers alone that size is unknown.
        if (std::string(c.codec) != "mp4v") {
            EXPECT_EQ(info.width, 64) << c.name;
            EXPECT_EQ(info.height, 48) << c.name;
        }
        ASSERT_TRUE(info.durationSeconds) << c.name;
        // Encoded frames needn't add up to the exact length asked for, so a 1 s clip may read as
        // 0.8 to 1.2.
        EXPECT_NEAR(*info.durationSeconds, c.fixture.seconds, 0.2) << c.name;
        // The comparison is case-sensitive, so only clip.MKV takes the first branch; its container
        // must still be reported in lower case.
        EXPECT_EQ(info.container, std::string(c.name).ends_with("MKV") ? "mkv" : "mp4");
        if (c.fixture.audio) {
            ASSERT_EQ(info.audioTracks.size(), 1u);
            EXPECT_EQ(info.audioTracks[0].codec, "mp4a");
            EXPECT_EQ(info.audioTracks[0].channels, 2);
        } else {
            EXPECT_TRUE(info.audioTracks.empty());
        }
    }
}

TEST_F(FfmpegMediaProbeTest, FindsTheMoovAtTheEndFromHeadersAlone) {
    const auto file = test::makeMedia(m_dir / "late.mp4", {"libx264", "", 1.0, false});
    if (!file) GTEST_SKIP() << "this ffmpeg has no libx264";
    const MediaInfo info = runProbe(m_probe, *file);
    EXPECT_EQ(info.videoCodec, "avc1");
}

TEST_F(FfmpegMediaProbeTest, RefusesAudioOnlyEmptyAndDisguisedFiles) {
    if (const auto audio = test::makeMedia(m_dir / "audio.mp4", {"", "", 1.0, true})) {
        EXPECT_THROW(
            {
                try {
                    // EXPECT_THROW checks only the type. The inner handler looks at the kind and
                    // then rethrows, or the macro would see no exception.
                    runProbe(m_probe, *audio);
                } catch (const MediaProbeError& e) {
                    EXPECT_EQ(e.kind(), MediaProbeError::Kind::missingVideo);
                    throw;
                }
            },
            MediaProbeError);
    } else {
        std::printf("skipped the audio-only case: this ffmpeg has no aac encoder\n");
    }
    std::ofstream(m_dir / "empty.mp4").close();
    // The s suffix keeps the zero byte and what follows it; as a plain C string the text would end
    // after three bytes.
    std::ofstream(m_dir / "program.mp4", std::ios::binary) << "MZ\x90\x00 not a video at all"s;
    for (const char* name : {"empty.mp4", "program.mp4"}) {
        // Handlers are tried in order, so a media verdict is singled out before the general
        // base::Error handler can accept it.
        try {
            runProbe(m_probe, m_dir / name);
            ADD_FAILURE() << name << " was probed";
        } catch (const MediaProbeError&) {
            ADD_FAILURE() << name << " gave a probe verdict instead of a read failure";
        } catch (const base::Error& e) {
            EXPECT_FALSE(e.userMessage().empty());
        }
    }
}

TEST_F(FfmpegMediaProbeTest, GivesUpAtTheDeadline) {
    const auto file = test::makeMedia(m_dir / "clip.mp4", {"libx264", "", 1.0, false});
    if (!file) GTEST_SKIP() << "this ffmpeg has no libx264";
    try {
        // The deadline is already a second in the past, so the outcome depends on no timing. The
        // clip itself is valid, which leaves the deadline as the reason to stop.
        FfmpegMediaProbe::probeNow(*file, std::chrono::steady_clock::now() - 1s);
        ADD_FAILURE() << "the probe ignored its deadline";
    } catch (const MediaProbeError& e) {
        EXPECT_EQ(e.kind(), MediaProbeError::Kind::timedOut);
    }
}

// Lets go of a reader that an open() of the FIFO still holds (it ends with no data), so a fault
// shows as a failed expectation instead of a hang.
void releaseFifoReaders(const std::filesystem::path& fifo) {
    // With O_NONBLOCK, opening a FIFO for writing fails at once when nobody reads it, so this
    // can't hang itself.
    const int writer = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (writer >= 0) ::close(writer);
}

TEST_F(FfmpegMediaProbeTest, RefusesWhatIsNotARegularFileBeforeReadingIt) {
    const auto fifo = m_dir / "replaced.mp4";
    // Opening a FIFO for reading normally blocks until a writer appears, and none does here: the
    // file type has to be checked without such an open.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::filesystem::path others[] = {fifo, m_dir.path(), "/dev/null"};
    {
        // A probe of its own in an inner scope: stuck readers are released at the end of the
        // block, before this probe is destroyed.
        FfmpegMediaProbe probe;
        for (const auto& file : others) {
            try {
                // Running out of time would arrive as a MediaProbeError and count as a failure, so
                // the refusal has to come from the file type.
                runProbe(probe, file, 30s);
                ADD_FAILURE() << file << " was probed";
            } catch (const MediaProbeError& error) {
                ADD_FAILURE() << file << ": " << error.userMessage();
            } catch (const base::Error& error) {
                EXPECT_NE(error.userMessage().find("isn't a regular file"), std::string::npos) << error.userMessage();
            }
        }
        releaseFifoReaders(fifo);
    }
    // The direct call must refuse the FIFO as well, without the coroutine around it.
    EXPECT_THROW(FfmpegMediaProbe::probeNow(fifo, std::chrono::steady_clock::now() + 30s), base::Error);
}

}  // namespace
}  // namespace pellora::core
