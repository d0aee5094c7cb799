#pragma once
// One subtitle available for a title, an episode or a particular media file (table
// `subtitleTrack`): a stream inside the file, a file beside it, or one fetched from a provider.
// Nothing ties the optional fields to the origin. Its keyed JSON form is that of RecordJson.hpp.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>

#include "base/Date.hpp"
#include "base/RawValue.hpp"
#include "base/Uuid.hpp"
#include "core/records/db/Record.hpp"

namespace pellora::core {

struct SubtitleTrack {
    enum class Origin { embedded, external, downloaded };

    base::Uuid id;
    base::Uuid titleId;
    std::optional<base::Uuid> episodeId;
    std::optional<base::Uuid> mediaFileId;
    std::string language;
    std::string format;
    Origin origin = Origin::embedded;
    std::optional<std::string> provider;
    std::optional<std::string> path;
    std::optional<std::int64_t> embeddedIndex;
    bool isForced = false;
    bool isHearingImpaired = false;
    std::optional<std::int64_t> score;
    base::Date createdAt;
    base::Date updatedAt;

    friend bool operator==(const SubtitleTrack&, const SubtitleTrack&) = default;
};

}  // namespace pellora::core

namespace pellora::base {

template <>
struct RawValueNames<core::SubtitleTrack::Origin> {
    static constexpr std::array<std::string_view, 3> names{"embedded", "external", "downloaded"};
};

}  // namespace pellora::base

namespace pellora::core {

template <>
struct RecordTraits<SubtitleTrack> {
    static constexpr std::string_view table = "subtitleTrack";
    static constexpr std::size_t keyCount = 1;
    static constexpr auto fields = std::make_tuple(
        column("id", &SubtitleTrack::id), column("titleId", &SubtitleTrack::titleId),
        column("episodeId", &SubtitleTrack::episodeId), column("mediaFileId", &SubtitleTrack::mediaFileId),
        column("language", &SubtitleTrack::language), column("format", &SubtitleTrack::format),
        column("origin", &SubtitleTrack::origin), column("provider", &SubtitleTrack::provider),
        column("path", &SubtitleTrack::path), column("embeddedIndex", &SubtitleTrack::embeddedIndex),
        column("isForced", &SubtitleTrack::isForced), column("isHearingImpaired", &SubtitleTrack::isHearingImpaired),
        column("score", &SubtitleTrack::score), column("createdAt", &SubtitleTrack::createdAt),
        column("updatedAt", &SubtitleTrack::updatedAt));
};

}  // namespace pellora::core
