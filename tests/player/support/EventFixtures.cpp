/*
 * Turns player events into one-line JSON objects and back, so a recorded sequence can live in a
 * text file and be replayed. eventLine and parseEventLine share one name table and the same keys,
 * so a change to one needs the matching change in the other. readEventFixture passes the file's
 * lines through the parser in order.
 */
#include "player/support/EventFixtures.hpp"

#include <fstream>
#include <sstream>
#include <stdexcept>

#include <nlohmann/json.hpp>

namespace pellora::test {

namespace {

// An id missing here still survives the round trip: it is written as its decimal number and read
// back as one.
const std::pair<int, const char*> kNames[] = {
    {player::mpvapi::eventLogMessage, "log-message"},
    {player::mpvapi::eventStartFile, "start-file"},
    {player::mpvapi::eventEndFile, "end-file"},
    {player::mpvapi::eventFileLoaded, "file-loaded"},
    {player::mpvapi::eventPropertyChange, "property-change"},
};

}  // namespace

std::string eventLine(const player::mpv::EventRecord& record) {
    nlohmann::json line = nlohmann::json::object();
    line["event"] = std::to_string(record.id);
    for (const auto& [id, name] : kNames) {
        if (id == record.id) line["event"] = name;
    }
    if (record.logText) line["text"] = *record.logText;
    // Written even when both are zero, but for this event alone.
    if (record.id == player::mpvapi::eventEndFile) {
        line["reason"] = record.endReason;
        line["error"] = record.endError;
    }
    if (record.name) line["name"] = *record.name;
    if (const bool* flag = record.value.asFlag()) line["flag"] = *flag;
    if (const double* number = record.value.asNumber()) line["double"] = *number;
    if (const std::string* text = record.value.asText()) line["string"] = *text;
    return line.dump();
}

player::mpv::EventRecord parseEventLine(const std::string& text) {
    // Const, so reading a key that is absent would be undefined behaviour; hence the contains
    // check before each optional one. The event key is required: at throws without it.
    const auto line = nlohmann::json::parse(text);
    player::mpv::EventRecord record;
    const auto event = line.at("event").get<std::string>();
    record.id = -1;
    for (const auto& [id, name] : kNames) {
        if (event == name) record.id = id;
    }
    // No table name matched, so "17" becomes id 17, while an unknown word makes stoi throw.
    if (record.id == -1) record.id = std::stoi(event);
    if (line.contains("text")) record.logText = line["text"].get<std::string>();
    if (line.contains("reason")) record.endReason = line["reason"].get<int>();
    if (line.contains("error")) record.endError = line["error"].get<int>();
    if (line.contains("name")) record.name = line["name"].get<std::string>();
    if (line.contains("flag")) record.value = player::mpv::PropertyValue::flag(line["flag"].get<bool>());
    if (line.contains("double")) record.value = player::mpv::PropertyValue::number(line["double"].get<double>());
    if (line.contains("string")) record.value = player::mpv::PropertyValue::text(line["string"].get<std::string>());
    return record;
}

std::vector<player::mpv::EventRecord> readEventFixture(const std::filesystem::path& path) {
    std::ifstream in(path);
    if (!in) throw std::runtime_error("missing fixture " + path.string());
    std::vector<player::mpv::EventRecord> records;
    for (std::string line; std::getline(in, line);) {
        // The JSON parser throws on empty input, so blank lines are skipped first.
        if (!line.empty()) records.push_back(parseEventLine(line));
    }
    return records;
}

std::string readTextFile(const std::filesystem::path& path) {
    std::ifstream in(path);
    if (!in) throw std::runtime_error("missing fixture " + path.string());
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace pellora::test
