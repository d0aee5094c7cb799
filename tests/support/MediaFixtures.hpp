#pragma once
// Tiny media files made with the ffmpeg command at test time: a few frames of a test pattern in a
// chosen codec and container. An encoder that this machine's ffmpeg lacks gives no file, so the
// test can skip with a message instead of failing.

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <set>
#include <string>

namespace pellora::test {

// The names of the encoders the ffmpeg command offers.
inline const std::set<std::string>& ffmpegEncoders() {
    static const std::set<std::string> encoders = [] {
        std::set<std::string> names;
        FILE* pipe = ::popen("ffmpeg -hide_banner -encoders 2>/dev/null", "r");
        if (!pipe) return names;
        char line[512];
        while (std::fgets(line, sizeof line, pipe)) {
            // " V....D libx264   description": flags, then the name.
            std::string text(line);
            if (text.size() < 9 || text[0] != ' ' || text[7] != ' ') continue;
            const auto end = text.find(' ', 8);
            names.insert(text.substr(8, end == std::string::npos ? std::string::npos : end - 8));
        }
        ::pclose(pipe);
        return names;
    }();
    return encoders;
}

struct MediaFixture {
    std::string videoEncoder;    // empty: audio only
    std::string extraArguments;  // e.g. "-tag:v hev1" or "-movflags +faststart"
    double seconds = 1.0;
    bool audio = false;
};

// Writes the fixture to `file`; none when an encoder is missing (or ffmpeg fails).
inline std::optional<std::filesystem::path> makeMedia(const std::filesystem::path& file, const MediaFixture& fixture) {
    if (!fixture.videoEncoder.empty() && !ffmpegEncoders().contains(fixture.videoEncoder)) return std::nullopt;
    if (fixture.audio && !ffmpegEncoders().contains("aac")) return std::nullopt;
    std::string command = "ffmpeg -nostdin -hide_banner -loglevel error -y";
    // std::to_string follows the process locale (a decimal comma under de_DE); to_chars does not.
    char number[32];
    const auto written = std::to_chars(number, number + sizeof number, fixture.seconds);
    const std::string seconds(number, written.ptr);
    if (!fixture.videoEncoder.empty()) {
        command += " -f lavfi -i testsrc=size=64x48:rate=10:duration=" + seconds;
    }
    if (fixture.audio) command += " -f lavfi -i sine=frequency=440:duration=" + seconds;
    if (!fixture.videoEncoder.empty()) {
        command += " -c:v " + fixture.videoEncoder + " -pix_fmt yuv420p";
        if (fixture.videoEncoder == "libaom-av1") command += " -cpu-used 8 -row-mt 1";
        if (fixture.videoEncoder == "libsvtav1") command += " -preset 12";
        if (fixture.videoEncoder == "libx265") command += " -x265-params log-level=none";
    }
    if (fixture.audio) command += " -c:a aac -ac 2";
    command += " " + fixture.extraArguments + " '" + file.string() + "' >/dev/null 2>&1";
    if (std::system(command.c_str()) != 0 || !std::filesystem::exists(file)) return std::nullopt;
    return file;
}

}  // namespace pellora::test
