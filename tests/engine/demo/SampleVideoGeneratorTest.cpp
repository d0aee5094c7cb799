/*
 * Encodes small real clips into temporary folders and judges them from outside, through the
 * finished file and the folder around it. ffprobe, which must be installed, reports streams and
 * frames as JSON, while topLevelBoxes walks the container bytes itself to see the order of the
 * boxes. folderEntries shows whether a run left anything beside the clip. Most tests start from
 * smallSpec and change one or two values, so a run stays short and a failure points at the changed
 * value.
 */
#include "engine/demo/SampleVideoGenerator.hpp"

#include <algorithm>
#include <array>
#include <atomic>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "base/Files.hpp"
#include "support/RunCommand.hpp"
#include "support/TempDir.hpp"

namespace pellora::engine {
namespace {

namespace fs = std::filesystem;
using SampleVideoGenerator::GeneratorError;
using SampleVideoGenerator::Spec;

// The default 4.5 s at 10 frames per second makes 45 frames, long enough to need key frames after
// the first when they may be at most 2 s apart. Both sides are even, as 4:2:0 video needs.
Spec smallSpec(double duration = 4.5, int framesPerSecond = 10) {
    return Spec{.title = "Pellora Test Pattern",
                .subtitle = "S01E01 \u00B7 Episode 1",
                .duration = duration,
                .width = 192,
                .height = 108,
                .framesPerSecond = framesPerSecond,
                .hue = 0.58,
                .bitsPerSecond = 2500000};
}

// A failing command is recorded with EXPECT, because ASSERT cannot be used in a function that
// returns a value. The output is returned even then, so the caller's JSON parse may throw as well.
std::string commandOutput(const std::string& commandLine) {
    const auto result = pellora::test::runCommand(commandLine);
    EXPECT_EQ(result.status, 0) << commandLine;
    return result.output;
}

// The four-letter types of the file's top-level boxes, in order.
std::vector<std::string> topLevelBoxes(const fs::path& path) {
    const std::string bytes = base::readFile(path);
    std::vector<std::string> types;
    std::size_t offset = 0;
    // A box header is 8 bytes, a size and a type, and the size counts the header too, so adding it
    // to the offset lands on the next box. Fewer than 8 bytes left over end the walk.
    while (offset + 8 <= bytes.size()) {
        auto byte = [&](std::size_t at) { return static_cast<std::uint64_t>(static_cast<unsigned char>(bytes[at])); };
        // The size is big-endian: the bytes 00 00 00 20 give 32. Each byte is widened to 64 bits
        // first, so the shifts cannot touch a sign bit.
        std::uint64_t size = byte(offset) << 24 | byte(offset + 1) << 16 | byte(offset + 2) << 8 | byte(offset + 3);
        types.push_back(bytes.substr(offset + 4, 4));
        // Two sizes are special in MP4: 1 means that the real size follows the type as 64 bits,
        // and 0 means that the box runs to the end of the file.
        if (size == 1 && offset + 16 <= bytes.size()) {
            size = 0;
            for (std::size_t k = 0; k < 8; ++k) size = size << 8 | byte(offset + 8 + k);
        } else if (size == 0) {
            size = bytes.size() - offset;
        }
        // A size smaller than the header is malformed and would put the next read inside this box.
        // Its type has already been recorded.
        if (size < 8) break;
        offset += size;
    }
    return types;
}

// ffprobe's decimal text ("4.500000"), read without the process locale.
double seconds(const nlohmann::json& text) {
    const std::string value = text.get<std::string>();
    // from_chars leaves the result alone when it finds no number, so unreadable text stays NaN.
    // NaN fails the near and less-or-equal checks, so it cannot pass for a time.
    double result = std::numeric_limits<double>::quiet_NaN();
    std::from_chars(value.data(), value.data() + value.size(), result);
    return result;
}

// Gives bare names without descending into subfolders. The iterator's order is unspecified, so
// callers compare against at most one name or check just the count.
std::vector<fs::path> folderEntries(const fs::path& folder) {
    std::vector<fs::path> entries;
    for (const auto& entry : fs::directory_iterator(folder)) entries.push_back(entry.path().filename());
    return entries;
}

TEST(SampleVideoGenerator, CountsFramesByTruncatingRateTimesDuration) {
    struct Case {
        double duration;
        int framesPerSecond;
        long long frames;
    };
    // 4.55 s at 10 gives 45.5 and must become 45, where rounding would give 46. 0.09 s gives 0.9
    // and so no frame at all; frameCount answers 0 there, while generate refuses such a spec.
    for (const Case& c : {Case{20, 24, 480}, Case{25, 24, 600}, Case{8.5, 10, 85}, Case{4.55, 10, 45},
                          Case{0.09, 10, 0}, Case{0, 24, 0}}) {
        EXPECT_EQ(SampleVideoGenerator::frameCount(smallSpec(c.duration, c.framesPerSecond)), c.frames)
            << c.duration << " s at " << c.framesPerSecond;
    }
}

TEST(SampleVideoGenerator, WritesHighProfileH264WithKeyFramesEveryTwoSecondsAndMovieHeaderFirst) {
    test::TempDir dir;
    const fs::path clip = dir / "e1-192x108@10-4s.mp4";
    SampleVideoGenerator::generate(smallSpec(), clip);

    const auto probe = nlohmann::json::parse(
        commandOutput("ffprobe -v error -show_streams -show_frames -of json '" + clip.string() + "'"));
    ASSERT_EQ(probe.at("streams").size(), 1u) << "video only, no sound";
    const auto& stream = probe.at("streams").at(0);
    EXPECT_EQ(stream.at("codec_type"), "video");
    EXPECT_EQ(stream.at("codec_name"), "h264");
    EXPECT_EQ(stream.at("profile"), "High");
    EXPECT_EQ(stream.at("pix_fmt"), "yuv420p");
    EXPECT_EQ(stream.at("width"), 192);
    EXPECT_EQ(stream.at("height"), 108);
    EXPECT_EQ(stream.at("r_frame_rate"), "10/1");
    // Equal nominal and average rates show that the frames are evenly spaced.
    EXPECT_EQ(stream.at("avg_frame_rate"), "10/1");
    EXPECT_NEAR(seconds(stream.at("duration")), 4.5, 0.01);

    const auto& frames = probe.at("frames");
    // 4.5 s times 10 frames per second. Stopping here on a mismatch also keeps frames.back() below
    // from running on an empty list.
    ASSERT_EQ(frames.size(), 45u);
    std::vector<double> keyTimes;
    for (const auto& frame : frames) {
        if (frame.at("key_frame") == 1) keyTimes.push_back(seconds(frame.at("pts_time")));
    }
    ASSERT_FALSE(keyTimes.empty());
    EXPECT_DOUBLE_EQ(keyTimes.front(), 0.0);
    // The last frame's time closes the list, so the stretch after the final key frame is measured
    // too. With key frames at 0, 2 and 4 s and the last frame at 4.4 s, the gaps are 2, 2 and 0.4.
    keyTimes.push_back(seconds(frames.back().at("pts_time")));
    for (std::size_t k = 1; k < keyTimes.size(); ++k) EXPECT_LE(keyTimes[k] - keyTimes[k - 1], 2.0 + 1e-9);

    const auto boxes = topLevelBoxes(clip);
    const auto moov = std::find(boxes.begin(), boxes.end(), "moov");
    const auto mdat = std::find(boxes.begin(), boxes.end(), "mdat");
    ASSERT_NE(moov, boxes.end());
    ASSERT_NE(mdat, boxes.end());
    // Both iterators point into the same vector, so comparing them compares positions. With moov
    // first, a player can begin before the whole file has arrived.
    EXPECT_LT(moov, mdat);
    EXPECT_EQ(boxes.front(), "ftyp");
}

TEST(SampleVideoGenerator, ReplacesAnExistingFileAndLeavesNoTemporaryFile) {
    test::TempDir dir;
    const fs::path clip = dir / "clip.mp4";
    base::writeFileAtomically(clip, "not a video");
    SampleVideoGenerator::generate(smallSpec(1.0), clip);

    EXPECT_EQ(folderEntries(dir.path()), std::vector<fs::path>{"clip.mp4"});
    EXPECT_EQ(topLevelBoxes(clip).front(), "ftyp");
    // The old content was 11 bytes, so this size can only come from the new clip.
    EXPECT_GT(fs::file_size(clip), 1000u);
}

TEST(SampleVideoGenerator, RefusesSpecsThatCannotBeEncodedBeforeTouchingAnything) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double infinity = std::numeric_limits<double>::infinity();
    std::vector<Spec> specs;
    // Each change is made to a fresh valid spec, so a refusal can be put down to that one value.
    auto with = [&](auto change) {
        Spec spec = smallSpec();
        change(spec);
        specs.push_back(spec);
    };
    with([](Spec& s) { s.width = 0; });
    with([](Spec& s) { s.height = -108; });
    with([](Spec& s) { s.width = 191; });
    with([](Spec& s) { s.height = 107; });
    with([](Spec& s) { s.width = 32768; });
    with([&](Spec& s) { s.duration = nan; });
    with([&](Spec& s) { s.duration = infinity; });
    with([](Spec& s) { s.duration = -1; });
    // Finite, so a check for infinity alone lets it through, yet the frame count of 1e301 fits no
    // integer type.
    with([](Spec& s) { s.duration = 1e300; });
    with([](Spec& s) { s.duration = 0; });
    with([](Spec& s) { s.duration = 0.09; });
    with([](Spec& s) { s.framesPerSecond = 0; });
    with([&](Spec& s) { s.hue = nan; });
    with([](Spec& s) { s.bitsPerSecond = 0; });

    test::TempDir dir;
    const fs::path clip = dir / "clip.mp4";
    base::writeFileAtomically(clip, "old clip");
    for (const Spec& spec : specs) {
        try {
            SampleVideoGenerator::generate(spec, clip);
            ADD_FAILURE() << "accepted " << spec.width << "x" << spec.height << " for " << spec.duration << " s";
        } catch (const GeneratorError& error) {
            EXPECT_EQ(error.kind(), GeneratorError::Kind::writerFailed);
            EXPECT_FALSE(error.reason().empty());
            EXPECT_EQ(error.technicalDetail(), error.reason());
        }
        // The same old clip serves every case, so its content and the folder are checked after
        // each refusal rather than once at the end.
        EXPECT_EQ(base::readFile(clip), "old clip");
        EXPECT_EQ(folderEntries(dir.path()).size(), 1u);
    }
}

TEST(SampleVideoGenerator, FailureLeavesNoPartialClip) {
    test::TempDir dir;
    // A folder that is not empty cannot be replaced by the finished clip.
    const fs::path blocked = dir / "clip.mp4";
    fs::create_directory(blocked);
    base::writeFileAtomically(blocked / "keep", "x");
    EXPECT_THROW(SampleVideoGenerator::generate(smallSpec(0.5), blocked), GeneratorError);
    // The blocked target is still there and nothing lies beside it, so the failed replacement
    // cleaned up after itself.
    EXPECT_EQ(folderEntries(dir.path()), std::vector<fs::path>{"clip.mp4"});

    // A missing parent folder is an error; generate must not create it.
    EXPECT_THROW(SampleVideoGenerator::generate(smallSpec(0.5), dir / "missing" / "clip.mp4"), GeneratorError);
    EXPECT_FALSE(fs::exists(dir / "missing"));
}

// A clip whose start has been given up stops at its next frame and leaves nothing behind; one that
// is not given up is written whole.
TEST(SampleVideoGenerator, AnAbandonedClipStopsAndLeavesNoFile) {
    test::TempDir dir;
    std::atomic<bool> abandon = true;
    // The flag is set before the call, so the 600 frames of this 60 s clip are never all encoded.
    EXPECT_THROW(SampleVideoGenerator::generate(smallSpec(60.0), dir / "clip.mp4", &abandon), GeneratorError);
    EXPECT_TRUE(folderEntries(dir.path()).empty());

    // The same flag and path are used again, so clearing the flag is what lets the second clip
    // through.
    abandon = false;
    SampleVideoGenerator::generate(smallSpec(0.5), dir / "clip.mp4", &abandon);
    EXPECT_EQ(folderEntries(dir.path()), std::vector<fs::path>{"clip.mp4"});
}

TEST(SampleVideoGenerator, WritesClipsOnSeveralThreadsAtOnce) {
    test::TempDir dir;
    std::vector<std::thread> threads;
    // An array keeps a separate object per flag, so threads may write neighbours without a lock.
    // vector<bool> packs flags into shared words, and the same writes would race.
    std::array<bool, 3> written{};
    for (std::size_t k = 0; k < written.size(); ++k) {
        // k is copied because the loop goes on changing it. The rest is captured by reference,
        // which holds because the threads are joined before those locals go away. An exception
        // leaving this lambda would end the whole process.
        threads.emplace_back([&, k] {
            Spec spec = smallSpec(1.0);
            spec.hue = 0.3 * static_cast<double>(k);
            SampleVideoGenerator::generate(spec, dir / ("clip" + std::to_string(k) + ".mp4"));
            written[k] = true;
        });
    }
    for (auto& thread : threads) thread.join();
    for (std::size_t k = 0; k < written.size(); ++k) {
        EXPECT_TRUE(written[k]);
        EXPECT_EQ(topLevelBoxes(dir / ("clip" + std::to_string(k) + ".mp4")).front(), "ftyp");
    }
}

}  // namespace
}  // namespace pellora::engine
