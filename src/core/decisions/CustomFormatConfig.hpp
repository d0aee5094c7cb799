#pragma once
// Custom formats: user-defined patterns over releases ("Dolby Vision", "Low-quality groups"), each a
// named list of specifications that test one aspect of a release. A quality profile scores formats
// by id. Plain values, free to copy and share; their JSON form keeps the field names as keys.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/Json.hpp"
#include "base/RawValue.hpp"
#include "base/Uuid.hpp"

namespace pellora::core {

struct ReleaseCandidate;

// What a specification tests. The position of a case is its type index in a compiled format.
enum class SpecificationType : std::uint8_t {
    releaseTitle,
    releaseGroup,
    source,
    resolution,
    videoCodec,
    hdr,
    audioCodec,
    audioChannels,
    language,
    edition,
    streamingService,
    indexerFlag,
    releaseFlag,
    size
};

}  // namespace pellora::core

namespace pellora::base {

template <>
struct RawValueNames<core::SpecificationType> {
    static constexpr std::array<std::string_view, 14> names{
        "releaseTitle",  "releaseGroup", "source",  "resolution",       "videoCodec",  "hdr",         "audioCodec",
        "audioChannels", "language",     "edition", "streamingService", "indexerFlag", "releaseFlag", "size"};
};

}  // namespace pellora::base

namespace pellora::core {

struct FormatSpecification {
    std::string name;  // shown, and used in validation messages
    SpecificationType type = SpecificationType::releaseTitle;
    std::string value;          // the pattern or vocabulary word; not read by `size`
    std::optional<double> min;  // GiB, inclusive; `size` only
    std::optional<double> max;  // GiB, inclusive; `size` only
    bool negate = false;        // passes exactly when its test fails
    bool required = false;      // the format cannot match unless this passes

    FormatSpecification() = default;
    // An empty name becomes "<type>: <value>" ("videoCodec: h265").
    FormatSpecification(std::string name, SpecificationType type, std::string value,
                        std::optional<double> min = std::nullopt, std::optional<double> max = std::nullopt,
                        bool negate = false, bool required = false);

    friend bool operator==(const FormatSpecification&, const FormatSpecification&) = default;
};

struct CustomFormatConfig {
    base::Uuid id;  // also the key of its score in a profile, as upper-case text
    std::string name;
    std::vector<FormatSpecification> specifications;

    // Compiles the format and digests the candidate afresh; for one-off checks. A decision run
    // compiles its formats once instead (FormatScorer).
    bool matches(const ReleaseCandidate& candidate) const;

    // One text per unusable specification, in order; empty when there are none. Warms the shared
    // pattern cache for the format's title and group patterns.
    std::vector<std::string> validationIssues() const;

    friend bool operator==(const CustomFormatConfig&, const CustomFormatConfig&) = default;
};

// One format a release matched, with the profile's score for it at the time.
struct FormatMatch {
    base::Uuid formatID;
    std::string name;
    std::int64_t score = 0;

    friend bool operator==(const FormatMatch&, const FormatMatch&) = default;
};

// JSON: "type" is required for a specification; a format needs "name" (a missing "id" gives a new
// random one, missing "specifications" an empty list); a match needs all three keys.
void readJson(const base::JsonReader& in, FormatSpecification& out);
void writeJson(base::JsonWriter& out, const FormatSpecification& value);
void readJson(const base::JsonReader& in, CustomFormatConfig& out);
void writeJson(base::JsonWriter& out, const CustomFormatConfig& value);
void readJson(const base::JsonReader& in, FormatMatch& out);
void writeJson(base::JsonWriter& out, const FormatMatch& value);

}  // namespace pellora::core

template <>
struct std::hash<pellora::core::FormatSpecification> {
    std::size_t operator()(const pellora::core::FormatSpecification& s) const noexcept;
};
template <>
struct std::hash<pellora::core::CustomFormatConfig> {
    std::size_t operator()(const pellora::core::CustomFormatConfig& f) const noexcept;
};
template <>
struct std::hash<pellora::core::FormatMatch> {
    std::size_t operator()(const pellora::core::FormatMatch& m) const noexcept;
};
