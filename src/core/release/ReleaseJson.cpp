/*
 * Reads and writes the release types as JSON, with two routes out for a parsed release. The
 * readJson and writeJson overloads go through base's reader and writer and call one another for
 * nested values. appendJsonText instead puts the text straight into a string, using a small helper
 * that handles braces, commas and keys. Both routes must give the same text, so a member added to
 * ParsedRelease has to be handled in the reader, the writer and appendJsonText, in the last at its
 * sorted place.
 */
#include "core/release/ReleaseJson.hpp"

#include <charconv>
#include <type_traits>

#include <fmt/format.h>

#include "base/JsonText.hpp"

namespace pellora::core {

// A resolution is a JSON number, unlike the text-valued vocabulary types, so it needs its own
// overloads. The number that was read goes into the message, and the dereference afterwards relies
// on fail not returning.
void readJson(const base::JsonReader& in, Resolution& out) {
    const std::int64_t lines = in.readInt64();
    const auto value = resolutionFromRawValue(lines);
    if (!value) in.fail(fmt::format("is not a known resolution ({})", lines));
    out = *value;
}

void writeJson(base::JsonWriter& out, const Resolution& value) { out.writeInt64(rawValue(value)); }

// Checks only that the three numbers are present; whether they form a real calendar date is not
// tested here.
void readJson(const base::JsonReader& in, AirDate& out) {
    out.year = in.required<std::int64_t>("year");
    out.month = in.required<std::int64_t>("month");
    out.day = in.required<std::int64_t>("day");
}

void writeJson(base::JsonWriter& out, const AirDate& value) {
    out.member("year", value.year);
    out.member("month", value.month);
    out.member("day", value.day);
}

void readJson(const base::JsonReader& in, ReleaseFlags& out) {
    // Cleared first, so that flags already in out don't mix with those read.
    out = {};
    for (const auto& element : in.elements()) out.insert(element.as<ReleaseFlag>());
}

void writeJson(base::JsonWriter& out, const ReleaseFlags& value) {
    // Begun before the loop, so an empty set is still written as an array.
    out.beginArray();
    value.forEach([&](ReleaseFlag f) { out.append().write(f); });
}

// List members are required even when they are empty, while optional members may be absent and are
// then reset. Members are assigned one at a time, so a failure part way leaves out partly
// overwritten.
void readJson(const base::JsonReader& in, ParsedRelease& out) {
    out.input = in.required<std::string>("input");
    out.title = in.required<std::string>("title");
    out.year = in.optional<std::int64_t>("year");
    out.kind = in.required<MediaKind>("kind");
    out.seasons = in.required<std::vector<std::int64_t>>("seasons");
    out.episodes = in.required<std::vector<std::int64_t>>("episodes");
    out.absoluteEpisodes = in.required<std::vector<std::int64_t>>("absoluteEpisodes");
    out.airDate = in.optional<AirDate>("airDate");
    out.isSpecial = in.required<bool>("isSpecial");
    out.resolution = in.optional<Resolution>("resolution");
    out.source = in.optional<Source>("source");
    out.videoCodec = in.optional<VideoCodec>("videoCodec");
    out.hdr = in.required<std::vector<HDRFormat>>("hdr");
    out.bitDepth = in.optional<std::int64_t>("bitDepth");
    out.audioCodecs = in.required<std::vector<AudioCodec>>("audioCodecs");
    out.audioChannels = in.optional<std::string>("audioChannels");
    out.languages = in.required<std::vector<Language>>("languages");
    out.releaseGroup = in.optional<std::string>("releaseGroup");
    out.crc32 = in.optional<std::string>("crc32");
    out.version = in.required<std::int64_t>("version");
    out.editions = in.required<std::vector<Edition>>("editions");
    out.streamingService = in.optional<std::string>("streamingService");
    out.container = in.optional<std::string>("container");
    out.episodeTitle = in.optional<std::string>("episodeTitle");
    out.flags = in.required<ReleaseFlags>("flags");
    out.unparsedTokens = in.required<std::vector<std::string>>("unparsedTokens");
}

// The order of calls here is free of the sorting rule that appendJsonText must follow, but the key
// names have to match those in readJson exactly.
void writeJson(base::JsonWriter& out, const ParsedRelease& value) {
    out.member("input", value.input);
    out.member("title", value.title);
    out.optionalMember("year", value.year);
    out.member("kind", value.kind);
    out.member("seasons", value.seasons);
    out.member("episodes", value.episodes);
    out.member("absoluteEpisodes", value.absoluteEpisodes);
    out.optionalMember("airDate", value.airDate);
    out.member("isSpecial", value.isSpecial);
    out.optionalMember("resolution", value.resolution);
    out.optionalMember("source", value.source);
    out.optionalMember("videoCodec", value.videoCodec);
    out.member("hdr", value.hdr);
    out.optionalMember("bitDepth", value.bitDepth);
    out.member("audioCodecs", value.audioCodecs);
    out.optionalMember("audioChannels", value.audioChannels);
    out.member("languages", value.languages);
    out.optionalMember("releaseGroup", value.releaseGroup);
    out.optionalMember("crc32", value.crc32);
    out.member("version", value.version);
    out.member("editions", value.editions);
    out.optionalMember("streamingService", value.streamingService);
    out.optionalMember("container", value.container);
    out.optionalMember("episodeTitle", value.episodeTitle);
    out.member("flags", value.flags);
    out.member("unparsedTokens", value.unparsedTokens);
}

namespace {

constexpr std::size_t kLongestKey = 24;  // "streamingService" is the longest, at 16

void appendInteger(std::string& out, std::int64_t value) {
    // The longest value, -9223372036854775808, takes 20 characters, so to_chars can't run out of
    // room and its error code needs no check. No terminator is written, hence the explicit length.
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    out.append(digits, static_cast<std::size_t>(end - digits));
}

// Members go out in the byte order of their keys, as a document's text has them; the caller
// writes them in that order and the writer adds the separators.
class MemberWriter {
public:
    // The braces follow the object's lifetime: the constructor opens the JSON object and the
    // destructor closes it. A writer's scope therefore has to end before anything that belongs
    // after its closing brace is appended.
    explicit MemberWriter(std::string& out) : m_out(out) { m_out += '{'; }
    ~MemberWriter() { m_out += '}'; }
    // A copy would write a second closing brace when destroyed.
    MemberWriter(const MemberWriter&) = delete;
    MemberWriter& operator=(const MemberWriter&) = delete;

    // One append per key: the driver writes some thirty keys a name, and byte-wise appends
    // cost more than the parse.
    // `after` (at most two bytes) follows the colon.
    void key(std::string_view name, std::string_view after = {}) {
        // Whatever might not fit the fixed buffer takes this slower path, which gives the same
        // layout and also escapes the key.
        if (name.size() > kLongestKey || after.size() > 2) {
            if (!m_first) m_out += ',';
            m_first = false;
            base::appendJsonString(m_out, name);
            m_out += ':';
            m_out += after;
            return;
        }
        // The 6 extra bytes cover a comma, two quotes, a colon and the two bytes of `after`. A
        // later "year" fills 8 bytes, `,"year":`, and a 24-character key with everything added
        // fills exactly 30.
        char buffer[kLongestKey + 6];
        std::size_t length = 0;
        if (!m_first) buffer[length++] = ',';
        m_first = false;
        buffer[length++] = '"';
        name.copy(buffer + length, name.size());  // our own keys: nothing to escape
        length += name.size();
        buffer[length++] = '"';
        buffer[length++] = ':';
        after.copy(buffer + length, after.size());
        length += after.size();
        m_out.append(buffer, length);
    }
    void integer(std::string_view name, std::int64_t value) {
        key(name);
        appendInteger(m_out, value);
    }
    void text(std::string_view name, std::string_view value) {
        key(name);
        base::appendJsonString(m_out, value);
    }
    template <class T>
    void optionalText(std::string_view name, const std::optional<T>& value) {
        // An absent value writes neither key nor null and leaves m_first alone, so the next member
        // still gets the right separator.
        if (value) text(name, rawText(*value));
    }
    template <class T>
    void list(std::string_view name, const std::vector<T>& values) {
        if (values.empty()) {
            // Both brackets go out in the same append as the key.
            key(name, "[]");
            return;
        }
        key(name, "[");
        for (std::size_t i = 0; i < values.size(); ++i) {
            if (i > 0) m_out += ',';
            // The branch not taken is discarded at compile time, so integers need no rawText
            // overload; they are written bare and everything else as quoted, escaped text.
            if constexpr (std::is_same_v<T, std::int64_t>) {
                appendInteger(m_out, values[i]);
            } else {
                base::appendJsonString(m_out, rawText(values[i]));
            }
        }
        m_out += ']';
    }

private:
    // Returns a view into the caller's string, valid only as long as that string; the callers here
    // use it at once.
    static std::string_view rawText(const std::string& value) { return value; }
    template <base::TextRawValued E>
    static std::string_view rawText(E value) {
        return base::rawValue(value);
    }

    // Shared with nested writers and with code that appends values directly after key(), whereas
    // m_first belongs to this one object.
    std::string& m_out;
    bool m_first = true;
};

}  // namespace

// Keys must be written in byte order, where capitals sort before small letters: "episodeTitle"
// precedes "episodes" because T is below s. Text is added after whatever out already holds, and
// the closing brace comes when members is destroyed on return.
void appendJsonText(std::string& out, const ParsedRelease& value) {
    MemberWriter members(out);
    members.list("absoluteEpisodes", value.absoluteEpisodes);
    if (value.airDate) {
        members.key("airDate");
        // The enclosing if ends this writer's life, closing the inner object before the next key.
        // 5 March 2024 gives {"day":5,"month":3,"year":2024}.
        MemberWriter date(out);
        date.integer("day", value.airDate->day);
        date.integer("month", value.airDate->month);
        date.integer("year", value.airDate->year);
    }
    members.optionalText("audioChannels", value.audioChannels);
    members.list("audioCodecs", value.audioCodecs);
    if (value.bitDepth) members.integer("bitDepth", *value.bitDepth);
    members.optionalText("container", value.container);
    members.optionalText("crc32", value.crc32);
    members.list("editions", value.editions);
    members.optionalText("episodeTitle", value.episodeTitle);
    members.list("episodes", value.episodes);
    // The flags are no vector, so list() can't take them and the brackets and commas are handled
    // by hand. With no flags the two brackets meet as [].
    members.key("flags", "[");
    bool firstFlag = true;
    value.flags.forEach([&](ReleaseFlag flag) {
        if (!firstFlag) out += ',';
        firstFlag = false;
        base::appendJsonString(out, base::rawValue(flag));
    });
    out += ']';
    members.list("hdr", value.hdr);
    members.text("input", value.input);
    members.key("isSpecial");
    out += value.isSpecial ? "true" : "false";
    members.text("kind", base::rawValue(value.kind));
    members.list("languages", value.languages);
    members.optionalText("releaseGroup", value.releaseGroup);
    // Written as a bare number, just as writeJson does for a Resolution.
    if (value.resolution) members.integer("resolution", rawValue(*value.resolution));
    members.list("seasons", value.seasons);
    members.optionalText("source", value.source);
    members.optionalText("streamingService", value.streamingService);
    members.text("title", value.title);
    members.list("unparsedTokens", value.unparsedTokens);
    members.integer("version", value.version);
    members.optionalText("videoCodec", value.videoCodec);
    if (value.year) members.integer("year", *value.year);
}

void readJson(const base::JsonReader& in, QualityDefinition& out) {
    out.tier = in.required<QualityTier>("tier");
    out.minMBPerMinute = in.required<double>("minMBPerMinute");
    out.preferredMBPerMinute = in.required<double>("preferredMBPerMinute");
    // A missing key becomes an empty optional, meaning no upper limit, and replaces a maximum
    // already in out.
    out.maxMBPerMinute = in.optional<double>("maxMBPerMinute");
}

void writeJson(base::JsonWriter& out, const QualityDefinition& value) {
    out.member("tier", value.tier);
    out.member("minMBPerMinute", value.minMBPerMinute);
    out.member("preferredMBPerMinute", value.preferredMBPerMinute);
    out.optionalMember("maxMBPerMinute", value.maxMBPerMinute);
}

}  // namespace pellora::core
