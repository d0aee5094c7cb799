#pragma once
// The decision log kept in a grab's `reason` column (why a release was taken, refused or failed) and
// its reader, which turns the stored JSON into the summary the why-this-release sheet shows. The
// member names are shared with the play pipeline and the release automation that write the log:
// "headline", "summary", "reasons", "quality", "profile", "formatScore" (integer),
// "streamabilityScore" and "streamability" (objects with "name", "points", "note"), "candidates"
// ("found", "accepted", "rejected", and "rejections" keyed by rejection code), "failure" and
// "failureDetail". Pure functions over values.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "base/JSONValue.hpp"

namespace pellora::core {

// One line of the streamability breakdown.
struct DecisionLogFactor {
    std::string name;
    std::optional<double> points;
    std::optional<std::string> note;

    friend bool operator==(const DecisionLogFactor&, const DecisionLogFactor&) = default;
};

struct DecisionLogSummary {
    std::string headline = "Release decision";
    std::optional<std::string> summary;
    std::vector<std::string> reasons;
    std::optional<std::string> quality;
    std::optional<std::string> profile;
    std::optional<std::int64_t> formatScore;
    std::optional<double> streamabilityScore;
    std::vector<DecisionLogFactor> streamability;
    std::map<std::string, std::int64_t> rejectionCounts;
    std::optional<std::string> failure;
    std::optional<std::string> failureDetail;

    friend bool operator==(const DecisionLogSummary&, const DecisionLogSummary&) = default;
};

namespace DecisionLogRenderer {

// Never fails: a member of the wrong type counts as missing, and a log that is not an object gives
// the default summary.
DecisionLogSummary render(const base::JSONValue& log);

}  // namespace DecisionLogRenderer

}  // namespace pellora::core
