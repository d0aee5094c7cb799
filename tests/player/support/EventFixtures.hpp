#pragma once
// libmpv event sequences captured from real mpv 0.35 runs, stored one JSON object a line:
// {"event":"start-file"}, {"event":"file-loaded"}, {"event":"end-file","reason":0,"error":0},
// {"event":"log-message","text":"..."}, {"event":"property-change","name":"time-pos","double":1.5}
// (or "flag", "string", or neither for a property without a value).

#include <filesystem>
#include <string>
#include <vector>

#include "player/mpv/MPVEventTranslation.hpp"

namespace pellora::test {

std::string eventLine(const player::mpv::EventRecord& record);
player::mpv::EventRecord parseEventLine(const std::string& line);
std::vector<player::mpv::EventRecord> readEventFixture(const std::filesystem::path& path);
std::string readTextFile(const std::filesystem::path& path);

}  // namespace pellora::test
