#pragma once
// The video files held in the library: `MediaFile` is one imported file of a title (table
// `mediaFile`, path unique over all rows), `MediaFileEpisode` links a file to each episode it holds
// (a movie's file has none), and `MediaInfo` is what a media probe found inside a file, stored in
// the file's row as compact JSON with sorted keys (absent members left out).

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "base/Date.hpp"
#include "base/Json.hpp"
#include "base/Uuid.hpp"
#include "core/records/db/JsonColumnCodec.hpp"
#include "core/records/db/Record.hpp"

namespace pellora::core {

struct MediaInfo {
    struct AudioTrack {
        std::string codec;
        std::optional<std::int64_t> channels;
        std::optional<std::string> language;

        friend bool operator==(const AudioTrack&, const AudioTrack&) = default;
    };

    std::optional<double> durationSeconds;
    std::optional<std::string> container;  // the file's extension in lower case, e.g. "mkv"
    std::optional<std::string> videoCodec;
    std::optional<std::int64_t> width;
    std::optional<std::int64_t> height;
    std::optional<std::string> hdr;
    std::vector<AudioTrack> audioTracks;  // in stream order
    std::vector<std::string> subtitleLanguages;

    friend bool operator==(const MediaInfo&, const MediaInfo&) = default;
};

void readJson(const base::JsonReader& in, MediaInfo::AudioTrack& out);
void writeJson(base::JsonWriter& out, const MediaInfo::AudioTrack& value);
// Every non-optional member is required: a MediaInfo without "audioTracks" or "subtitleLanguages"
// fails to decode.
void readJson(const base::JsonReader& in, MediaInfo& out);
void writeJson(base::JsonWriter& out, const MediaInfo& value);

template <>
struct SqlCodec<MediaInfo> {
    // Fails for a non-finite duration, which JSON cannot hold.
    static void bind(SqlStatement& s, int index, const MediaInfo& value) {
        SqlCodec<std::string>::bind(s, index, toStoredJson(base::toJsonText(value)));
    }
    static MediaInfo read(const SqlStatement& s, int column) { return readJsonColumn<MediaInfo>(s, column); }
};

struct MediaFile {
    base::Uuid id;
    base::Uuid titleId;
    std::string path;
    std::int64_t size = 0;
    std::optional<std::string> qualityName;  // the quality tier's display name
    std::optional<std::int64_t> resolution;  // lines: 480, 576, 720, 1080, 2160
    std::optional<std::string> source;       // Source case name
    std::optional<std::string> videoCodec;
    std::optional<std::string> audioCodec;
    std::optional<std::string> releaseGroup;
    std::optional<std::int64_t> customFormatScore;
    std::optional<MediaInfo> mediaInfo;
    base::Date importedAt;
    base::Date createdAt;
    base::Date updatedAt;

    friend bool operator==(const MediaFile&, const MediaFile&) = default;
};

struct MediaFileEpisode {
    base::Uuid mediaFileId;
    base::Uuid episodeId;

    friend bool operator==(const MediaFileEpisode&, const MediaFileEpisode&) = default;
};

template <>
struct RecordTraits<MediaFile> {
    static constexpr std::string_view table = "mediaFile";
    static constexpr std::size_t keyCount = 1;
    static constexpr auto fields = std::make_tuple(
        column("id", &MediaFile::id), column("titleId", &MediaFile::titleId), column("path", &MediaFile::path),
        column("size", &MediaFile::size), column("qualityName", &MediaFile::qualityName),
        column("resolution", &MediaFile::resolution), column("source", &MediaFile::source),
        column("videoCodec", &MediaFile::videoCodec), column("audioCodec", &MediaFile::audioCodec),
        column("releaseGroup", &MediaFile::releaseGroup), column("customFormatScore", &MediaFile::customFormatScore),
        column("mediaInfo", &MediaFile::mediaInfo), column("importedAt", &MediaFile::importedAt),
        column("createdAt", &MediaFile::createdAt), column("updatedAt", &MediaFile::updatedAt));
};

template <>
struct RecordTraits<MediaFileEpisode> {
    static constexpr std::string_view table = "mediaFileEpisode";
    static constexpr std::size_t keyCount = 2;
    static constexpr auto fields = std::make_tuple(column("mediaFileId", &MediaFileEpisode::mediaFileId),
                                                   column("episodeId", &MediaFileEpisode::episodeId));
};

}  // namespace pellora::core
