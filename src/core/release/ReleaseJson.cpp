#include "core/release/ReleaseJson.hpp"

#include <fmt/format.h>

namespace pellora::core {

void readJson(const base::JsonReader& in, Resolution& out) {
    const std::int64_t lines = in.readInt64();
    const auto value = resolutionFromRawValue(lines);
    if (!value) in.fail(fmt::format("is not a known resolution ({})", lines));
    out = *value;
}

void writeJson(base::JsonWriter& out, const Resolution& value) { out.writeInt64(rawValue(value)); }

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
    out = {};
    for (const auto& element : in.elements()) out.insert(element.as<ReleaseFlag>());
}

void writeJson(base::JsonWriter& out, const ReleaseFlags& value) {
    out.beginArray();
    value.forEach([&](ReleaseFlag f) { out.append().write(f); });
}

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

void readJson(const base::JsonReader& in, QualityDefinition& out) {
    out.tier = in.required<QualityTier>("tier");
    out.minMBPerMinute = in.required<double>("minMBPerMinute");
    out.preferredMBPerMinute = in.required<double>("preferredMBPerMinute");
    out.maxMBPerMinute = in.optional<double>("maxMBPerMinute");
}

void writeJson(base::JsonWriter& out, const QualityDefinition& value) {
    out.member("tier", value.tier);
    out.member("minMBPerMinute", value.minMBPerMinute);
    out.member("preferredMBPerMinute", value.preferredMBPerMinute);
    out.optionalMember("maxMBPerMinute", value.maxMBPerMinute);
}

}  // namespace pellora::core
