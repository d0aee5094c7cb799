/*
 * Builds, checks, stores and hashes custom formats and their matches. JSON reading passes each
 * specification through its constructor, so stored and hand-made ones get their names by the same
 * rule. Validation is a separate step that reading does not run: a format with an unusable pattern
 * still loads, and validationIssues reports it when asked. The hashes cover the fields that the
 * defaulted equality compares, so a field added to one of these types needs adding to its hash and
 * JSON functions too.
 */
#include "core/decisions/CustomFormatConfig.hpp"

#include <fmt/format.h>

#include "base/HashCombine.hpp"
#include "core/decisions/PatternMatcher.hpp"

namespace pellora::core {
namespace {

std::string defaultName(SpecificationType type, std::string_view value) {
    return fmt::format("{}: {}", base::rawValue(type), value);
}

base::Uuid readUuid(const base::JsonReader& in) {
    const auto uuid = base::Uuid::parse(in.readString());
    // The failure call must not return, because the empty optional would be dereferenced on the
    // next line.
    if (!uuid) in.fail("is not a UUID");
    return *uuid;
}

}  // namespace

FormatSpecification::FormatSpecification(std::string n, SpecificationType t, std::string v, std::optional<double> lower,
                                         std::optional<double> upper, bool neg, bool req)
    : name(std::move(n)), type(t), value(std::move(v)), min(lower), max(upper), negate(neg), required(req) {
    // Reads the members, since the parameters have already been moved from. The name is made once
    // and does not follow later changes to type or value; a size specification without a value is
    // called "size: ".
    if (name.empty()) name = defaultName(type, value);
}

std::vector<std::string> CustomFormatConfig::validationIssues() const {
    std::vector<std::string> issues;
    for (const FormatSpecification& spec : specifications) {
        switch (spec.type) {
            case SpecificationType::releaseTitle:
            case SpecificationType::releaseGroup:
                // Group patterns are told from title patterns by the second argument, so each is
                // checked as the kind it will be used as.
                if (!PatternMatcher::make(spec.value, spec.type == SpecificationType::releaseGroup)->isValid())
                    issues.push_back(fmt::format("Invalid pattern in \"{}\"", spec.name));
                break;
            case SpecificationType::size:
                // One bound is enough: a minimum of 2 with no maximum is accepted as an open
                // range.
                if (!spec.min && !spec.max)
                    issues.push_back(fmt::format("Size specification \"{}\" has no bounds", spec.name));
                break;
            default:
                if (spec.value.empty()) issues.push_back(fmt::format("Specification \"{}\" has no value", spec.name));
                break;
        }
    }
    return issues;
}

void readJson(const base::JsonReader& in, FormatSpecification& out) {
    const auto typeReader = in.member("type");
    const auto type = base::fromRawValue<SpecificationType>(typeReader.readString());
    if (!type) typeReader.fail("is not a specification type");
    // Replaces the whole object, so nothing of its earlier content survives a missing key. The
    // text {"type":"videoCodec","value":"h265"} yields the name "videoCodec: h265", no bounds, and
    // both flags false.
    out = FormatSpecification(in.optional<std::string>("name").value_or(""), *type,
                              in.optional<std::string>("value").value_or(""), in.optional<double>("min"),
                              in.optional<double>("max"), in.optional<bool>("negate").value_or(false),
                              in.optional<bool>("required").value_or(false));
}

void writeJson(base::JsonWriter& out, const FormatSpecification& value) {
    out.member("name", value.name);
    out.member("type", base::rawValue(value.type));
    out.member("value", value.value);
    out.optionalMember("min", value.min);
    out.optionalMember("max", value.max);
    out.member("negate", value.negate);
    out.member("required", value.required);
}

void readJson(const base::JsonReader& in, CustomFormatConfig& out) {
    const auto id = in.optionalMember("id");
    // Only a missing id is replaced; a malformed one fails. Reading the same text without an id
    // twice gives two unequal formats, because equality includes the id.
    out.id = id ? readUuid(*id) : base::Uuid::random();
    out.name = in.required<std::string>("name");
    out.specifications =
        in.optional<std::vector<FormatSpecification>>("specifications").value_or(std::vector<FormatSpecification>{});
}

void writeJson(base::JsonWriter& out, const CustomFormatConfig& value) {
    // Upper case matches the form in which a quality profile keys its scores.
    out.member("id", value.id.upperText());
    out.member("name", value.name);
    out.member("specifications", value.specifications);
}

void readJson(const base::JsonReader& in, FormatMatch& out) {
    out.formatID = readUuid(in.member("formatID"));
    out.name = in.required<std::string>("name");
    out.score = in.required<std::int64_t>("score");
}

void writeJson(base::JsonWriter& out, const FormatMatch& value) {
    out.member("formatID", value.formatID.upperText());
    out.member("name", value.name);
    out.member("score", value.score);
}

}  // namespace pellora::core

using pellora::base::hashCombine;

std::size_t std::hash<pellora::core::FormatSpecification>::operator()(
    const pellora::core::FormatSpecification& s) const noexcept {
    std::size_t seed = 0;
    hashCombine(seed, s.name);
    hashCombine(seed, std::string(pellora::base::rawValue(s.type)));
    hashCombine(seed, s.value);
    // Hashing presence as well as value keeps the two bounds apart: a lone minimum of 5 feeds in
    // true, 5, false, while a lone maximum of 5 feeds in false, true, 5.
    for (const auto& bound : {s.min, s.max}) {
        hashCombine(seed, bound.has_value());
        if (bound) hashCombine(seed, *bound);
    }
    hashCombine(seed, s.negate);
    hashCombine(seed, s.required);
    return seed;
}

std::size_t std::hash<pellora::core::CustomFormatConfig>::operator()(
    const pellora::core::CustomFormatConfig& f) const noexcept {
    std::size_t seed = 0;
    hashCombine(seed, f.id);
    hashCombine(seed, f.name);
    // Specifications are fed in list order, which agrees with equality, where order counts as
    // well.
    for (const auto& spec : f.specifications) hashCombine(seed, spec);
    return seed;
}

std::size_t std::hash<pellora::core::FormatMatch>::operator()(const pellora::core::FormatMatch& m) const noexcept {
    std::size_t seed = 0;
    hashCombine(seed, m.formatID);
    // The score is part of the value, so one format matched under two different scores counts as
    // two distinct matches.
    hashCombine(seed, m.name);
    hashCombine(seed, m.score);
    return seed;
}
