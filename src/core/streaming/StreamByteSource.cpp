/*
 * Gives a stream source its fallback behaviour, its errors and its media type. A source that
 * overrides only the pure virtual calls ignores hints about coming reads and offers no file span,
 * so its bytes are served through readInto. Errors are built in four fixed forms, and the type
 * comes from the file name alone, never from the content.
 */
#include "core/streaming/StreamByteSource.hpp"

#include <cstring>
#include <utility>

#include <fmt/format.h>

#include "base/Error.hpp"
#include "base/text/Text.hpp"

namespace pellora::core {

// Private, so errors come from the factories below; only fileUnavailable carries an errno, the
// others store 0.
StreamSourceError::StreamSourceError(Kind kind, int errnoValue, std::string userMessage, std::string detail)
    : base::Error(std::move(userMessage), std::move(detail)), m_kind(kind), m_errno(errnoValue) {}

StreamSourceError StreamSourceError::fileUnavailable(int errnoValue) {
    return {Kind::fileUnavailable, errnoValue, "The video file could not be read.",
            fmt::format("errno {}: {}", errnoValue, base::systemErrorText(errnoValue))};
}

StreamSourceError StreamSourceError::invalidRange() {
    return {Kind::invalidRange, 0, "The video file was asked for an invalid range.", "negative offset or length"};
}

StreamSourceError StreamSourceError::unavailable() {
    return {Kind::unavailable, 0, "That part of the video is not available.",
            "pieces are missing and the torrent reports no more"};
}

StreamSourceError StreamSourceError::shortRead() {
    return {Kind::shortRead, 0, "The video file ended sooner than expected.", "end of file before the asked count"};
}

asio::awaitable<ByteBuffer> StreamByteSource::read(std::int64_t offset, std::int64_t length) {
    // Not a coroutine itself: it hands on the awaitable of the source's own readInto, with an
    // empty buffer that has no allocation to reuse.
    return readInto(offset, length, ByteBuffer{});
}

asio::awaitable<void> StreamByteSource::prioritize(std::int64_t, std::int64_t) { co_return; }

asio::awaitable<std::optional<FileSpan>> StreamByteSource::fileSpan(std::int64_t, std::int64_t) {
    co_return std::nullopt;
}

std::string contentTypeForFileName(std::string_view fileName) {
    // Folders are cut off first, so a dot in them is not taken for an extension: "a.b/film" leaves
    // "film", which has none.
    const auto slash = fileName.find_last_of('/');
    const std::string_view name = slash == std::string_view::npos ? fileName : fileName.substr(slash + 1);
    const auto dot = name.find_last_of('.');
    const std::string extension =
        dot == std::string_view::npos ? std::string() : base::toAsciiLower(name.substr(dot + 1));
    struct Entry {
        std::string_view extension;
        std::string_view type;
    };
    // Keys must be lower case and without the dot, as they are compared exactly with the lowered
    // extension: "Show.E02.MKV" looks up "mkv".
    static constexpr Entry kTypes[] = {
        {"mkv", "video/x-matroska"}, {"mka", "audio/x-matroska"},     {"mp4", "video/mp4"},       {"m4v", "video/mp4"},
        {"mov", "video/quicktime"},  {"webm", "video/webm"},          {"avi", "video/x-msvideo"}, {"ts", "video/mp2t"},
        {"m2ts", "video/mp2t"},      {"mpg", "video/mpeg"},           {"mpeg", "video/mpeg"},     {"mp3", "audio/mpeg"},
        {"m4a", "audio/mp4"},        {"flac", "audio/flac"},          {"ogg", "audio/ogg"},       {"opus", "audio/ogg"},
        {"wav", "audio/wav"},        {"srt", "application/x-subrip"}, {"vtt", "text/vtt"},
    };
    for (const auto& entry : kTypes) {
        if (entry.extension == extension) return std::string(entry.type);
    }
    return "application/octet-stream";
}

}  // namespace pellora::core
