#pragma once
// The one measure of a release's quality: twenty tiers in rank order (a source family at a resolution),
// each with its built-in size definition in megabytes (2^20 bytes) per minute of runtime. Plain values.

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "base/RawValue.hpp"
#include "core/release/ParsedRelease.hpp"

namespace pellora::core {

// Declaration order is rank (0 to 19, higher is better); comparisons compare ranks.
enum class QualityTier : std::uint8_t {
    unknown,
    preRelease,
    sdtv,
    dvd,
    webRip480p,
    webDL480p,
    hdtv720p,
    webRip720p,
    webDL720p,
    bluray720p,
    hdtv1080p,
    webRip1080p,
    webDL1080p,
    bluray1080p,
    remux1080p,
    hdtv2160p,
    webRip2160p,
    webDL2160p,
    bluray2160p,
    remux2160p
};

}  // namespace pellora::core

namespace pellora::base {

template <>
struct RawValueNames<core::QualityTier> {
    static constexpr std::array<std::string_view, 20> names{
        "unknown",    "preRelease", "sdtv",        "dvd",        "webRip480p",  "webDL480p",  "hdtv720p",
        "webRip720p", "webDL720p",  "bluray720p",  "hdtv1080p",  "webRip1080p", "webDL1080p", "bluray1080p",
        "remux1080p", "hdtv2160p",  "webRip2160p", "webDL2160p", "bluray2160p", "remux2160p"};
};

}  // namespace pellora::base

namespace pellora::core {

// The label shown in lists and messages ("1080p WEB-DL").
std::string_view displayName(QualityTier tier);
constexpr int rank(QualityTier tier) { return static_cast<int>(tier); }
// The nominal vertical resolution: 0 for unknown and pre-release, else 480, 720, 1080 or 2160.
int resolution(QualityTier tier);

// The tier of a parsed release, from its source, resolution and video codec only.
QualityTier deriveQualityTier(const ParsedRelease& release);

// One tier's acceptable sizes in MB (2^20 bytes) per minute of runtime; no maximum means no upper limit.
struct QualityDefinition {
    QualityTier tier = QualityTier::unknown;
    double minMBPerMinute = 0;
    double preferredMBPerMinute = 0;
    std::optional<double> maxMBPerMinute;

    // The built-in definitions, one per tier in rank order.
    static const std::array<QualityDefinition, 20>& defaults();
    static const QualityDefinition& defaultDefinition(QualityTier tier);

    friend bool operator==(const QualityDefinition&, const QualityDefinition&) = default;
};

}  // namespace pellora::core

template <>
struct std::hash<pellora::core::QualityDefinition> {
    std::size_t operator()(const pellora::core::QualityDefinition& d) const noexcept;
};
