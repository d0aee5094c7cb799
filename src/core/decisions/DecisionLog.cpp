/*
 * Turns a stored JSON log into a display summary without rejecting it. `render` starts from a
 * default summary and sets a field only after a type check on the matching member, and the two
 * helpers turn an absent or mistyped member into nullopt. The members are read independently, so
 * one bad member does not cost the others.
 */
#include "core/decisions/DecisionLog.hpp"

namespace pellora::core::DecisionLogRenderer {
namespace {

std::optional<std::string> stringMember(const base::JSONValue& object, std::string_view key) {
    const base::JSONValue* value = object[key];
    // An empty string still counts as present and is returned.
    if (const std::string* text = value ? value->asString() : nullptr) return *text;
    return std::nullopt;
}

// Integers and reals both read as a real; the two stay apart everywhere else.
std::optional<double> realMember(const base::JSONValue& object, std::string_view key) {
    const base::JSONValue* value = object[key];
    if (!value) return std::nullopt;
    // Whole numbers beyond 2^53 may lose their lowest digits in this cast.
    if (const std::int64_t* i = value->asInt()) return static_cast<double>(*i);
    if (const double* d = value->asDouble()) return *d;
    return std::nullopt;
}

}  // namespace

DecisionLogSummary render(const base::JSONValue& log) {
    DecisionLogSummary out;
    if (!log.asObject()) return out;

    if (const base::JSONValue* factors = log["streamability"]; factors && factors->asArray()) {
        for (const base::JSONValue& element : *factors->asArray()) {
            if (!element.asObject()) continue;
            auto name = stringMember(element, "name");
            // The name is the one member a factor must have; without points or a note the line is
            // kept, with those fields unset.
            if (!name) continue;
            out.streamability.push_back(
                {std::move(*name), realMember(element, "points"), stringMember(element, "note")});
        }
    }
    if (const base::JSONValue* candidates = log["candidates"]; candidates && candidates->asObject()) {
        if (const base::JSONValue* rejections = (*candidates)["rejections"]; rejections && rejections->asObject()) {
            for (const auto& [code, count] : *rejections->asObject()) {
                // A count stored as a real, such as 3.0, is skipped, not converted.
                if (const std::int64_t* n = count.asInt()) out.rejectionCounts.emplace(code, *n);
            }
        }
    }
    // Assigned only when present, so the default headline survives a log without one.
    if (auto headline = stringMember(log, "headline")) out.headline = std::move(*headline);
    out.summary = stringMember(log, "summary");
    out.quality = stringMember(log, "quality");
    out.profile = stringMember(log, "profile");
    out.failure = stringMember(log, "failure");
    out.failureDetail = stringMember(log, "failureDetail");
    if (const base::JSONValue* reasons = log["reasons"]; reasons && reasons->asArray()) {
        for (const base::JSONValue& element : *reasons->asArray()) {
            // Elements that are not strings are left out; the rest keep their order.
            if (const std::string* text = element.asString()) out.reasons.push_back(*text);
        }
    }
    if (const base::JSONValue* score = log["formatScore"]) {
        if (const std::int64_t* n = score->asInt()) out.formatScore = *n;
    }
    out.streamabilityScore = realMember(log, "streamabilityScore");
    return out;
}

}  // namespace pellora::core::DecisionLogRenderer
