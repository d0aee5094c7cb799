/*
 * Converts a media probe's result and its audio tracks to and from JSON. The reader and writer of
 * a type must agree on the key names and on which members may be absent, because the text is
 * stored and read back later.
 */
#include "core/library/MediaFile.hpp"

namespace pellora::core {

void readJson(const base::JsonReader& in, MediaInfo::AudioTrack& out) {
    out.codec = in.required<std::string>("codec");
    out.channels = in.optional<std::int64_t>("channels");
    out.language = in.optional<std::string>("language");
}

void writeJson(base::JsonWriter& out, const MediaInfo::AudioTrack& value) {
    out.beginObject();
    out.member("codec", value.codec);
    out.optionalMember("channels", value.channels);
    out.optionalMember("language", value.language);
}

// Fills `out` member by member, so when a required list is missing the optional members have
// already been assigned; do not use the value after a failure.
void readJson(const base::JsonReader& in, MediaInfo& out) {
    out.durationSeconds = in.optional<double>("durationSeconds");
    out.container = in.optional<std::string>("container");
    out.videoCodec = in.optional<std::string>("videoCodec");
    out.width = in.optional<std::int64_t>("width");
    out.height = in.optional<std::int64_t>("height");
    out.hdr = in.optional<std::string>("hdr");
    out.audioTracks = in.required<std::vector<MediaInfo::AudioTrack>>("audioTracks");
    out.subtitleLanguages = in.required<std::vector<std::string>>("subtitleLanguages");
}

void writeJson(base::JsonWriter& out, const MediaInfo& value) {
    out.beginObject();
    out.optionalMember("durationSeconds", value.durationSeconds);
    out.optionalMember("container", value.container);
    out.optionalMember("videoCodec", value.videoCodec);
    out.optionalMember("width", value.width);
    out.optionalMember("height", value.height);
    out.optionalMember("hdr", value.hdr);
    // Both lists are written even when empty, because the reader requires their keys.
    out.member("audioTracks", value.audioTracks);
    out.member("subtitleLanguages", value.subtitleLanguages);
}

}  // namespace pellora::core
