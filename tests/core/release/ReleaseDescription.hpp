#pragma once
// A compact one-line description of a parsed release, so that golden tables can state the fields they
// check as "title=Show s=1 e=2,3 res=720" and a failure shows every field at once.

#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "core/release/ParsedRelease.hpp"

namespace pellora::test {

inline std::string joined(const auto& list, auto&& text) {
    std::string out;
    for (const auto& v : list) {
        if (!out.empty()) out += ',';
        out += text(v);
    }
    return out;
}

// Every field as "key=value"; absent and empty fields are written as "key=-".
inline std::vector<std::pair<std::string, std::string>> describeFields(const core::ParsedRelease& r) {
    const auto num = [](std::int64_t v) { return std::to_string(v); };
    const auto raw = [](auto v) { return std::string(base::rawValue(v)); };
    const auto opt = [](const auto& o, auto&& f) -> std::string { return o ? f(*o) : "-"; };
    const auto str = [](const std::string& s) { return s; };
    const auto list = [](const auto& l, auto&& f) -> std::string { return l.empty() ? "-" : joined(l, f); };
    std::vector<std::string> flags;
    r.flags.forEach([&](core::ReleaseFlag f) { flags.emplace_back(base::rawValue(f)); });
    return {
        {"title", r.title.empty() ? "-" : r.title},
        {"year", opt(r.year, num)},
        {"kind", raw(r.kind)},
        {"s", list(r.seasons, num)},
        {"e", list(r.episodes, num)},
        {"abs", list(r.absoluteEpisodes, num)},
        {"date", opt(r.airDate, [](const core::AirDate& d) { return d.description(); })},
        {"special", r.isSpecial ? "yes" : "no"},
        {"res", opt(r.resolution, [](core::Resolution v) { return std::to_string(rawValue(v)); })},
        {"src", opt(r.source, raw)},
        {"codec", opt(r.videoCodec, raw)},
        {"hdr", list(r.hdr, raw)},
        {"bits", opt(r.bitDepth, num)},
        {"audio", list(r.audioCodecs, raw)},
        {"ch", opt(r.audioChannels, str)},
        {"lang", list(r.languages, raw)},
        {"group", opt(r.releaseGroup, str)},
        {"crc", opt(r.crc32, str)},
        {"v", num(r.version)},
        {"ed", list(r.editions, raw)},
        {"svc", opt(r.streamingService, str)},
        {"ext", opt(r.container, str)},
        {"eptitle", opt(r.episodeTitle, str)},
        {"flags", list(flags, str)},
        {"rest", list(r.unparsedTokens, str)},
    };
}

// The fields named in `expected` ("title=The Show s=1"), rendered from the release in the same order.
// Values run to the next " key=" so titles may hold spaces.
inline std::string describeAs(const core::ParsedRelease& r, std::string_view expected) {
    const auto fields = describeFields(r);
    std::vector<std::string> keys;
    std::size_t pos = 0;
    while (pos < expected.size()) {
        const std::size_t eq = expected.find('=', pos);
        if (eq == std::string_view::npos) break;
        keys.emplace_back(expected.substr(pos, eq - pos));
        std::size_t next = expected.size();
        for (const auto& [key, value] : fields) {
            const std::string marker = " " + key + "=";
            const std::size_t at = expected.find(marker, eq);
            if (at != std::string_view::npos && at < next) next = at;
        }
        pos = next == expected.size() ? next : next + 1;
    }
    std::string out;
    for (const auto& key : keys) {
        for (const auto& [name, value] : fields) {
            if (name == key) {
                if (!out.empty()) out += ' ';
                out += name + "=" + value;
            }
        }
    }
    return out;
}

inline std::string describeAll(const core::ParsedRelease& r) {
    std::string out;
    for (const auto& [name, value] : describeFields(r)) {
        if (value == "-" || (name == "special" && value == "no") || (name == "v" && value == "1")) continue;
        if (!out.empty()) out += ' ';
        out += name + "=" + value;
    }
    return out;
}

}  // namespace pellora::test
