#pragma once
// The verdict on one candidate release: tier, custom-format score and matches, every reason for
// refusing it, its rank key and rank among the accepted, whether it is a pack, and the facts its
// explanation is built from. Plain values.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/decisions/CustomFormatConfig.hpp"
#include "core/decisions/RankKey.hpp"
#include "core/decisions/Rejection.hpp"
#include "core/decisions/ReleaseBlocklist.hpp"
#include "core/decisions/ReleaseCandidate.hpp"
#include "core/release/QualityTier.hpp"

namespace pellora::core {

// A headline and reason sentences: what the user reads about a decision.
struct DecisionExplanation {
    std::string headline;
    std::vector<std::string> reasons;

    // The headline alone, or the headline, ": " and the reasons joined with "; ".
    std::string text() const;

    friend bool operator==(const DecisionExplanation&, const DecisionExplanation&) = default;
};

// Inputs of the explanation only.
struct ExplanationFacts {
    std::string profileName;
    std::optional<CurrentFile> current;
    std::optional<std::string> delayNote;
    std::optional<std::string> beatTitle;        // rank 1 only: the runner-up's title
    std::optional<RankCriterion> beatCriterion;  // with beatTitle
    std::optional<double> sizeMBPerMinute;

    friend bool operator==(const ExplanationFacts&, const ExplanationFacts&) = default;
};

struct ReleaseDecision {
    ReleaseCandidate candidate;
    QualityTier tier = QualityTier::unknown;
    std::int64_t formatScore = 0;
    std::vector<FormatMatch> matchedFormats;
    std::vector<Rejection> rejections;
    RankKey rankKey;
    std::optional<std::int64_t> rank;
    bool isPack = false;
    ExplanationFacts facts;

    std::string id() const { return candidate.id(); }
    bool isAccepted() const noexcept { return rejections.empty(); }
    DecisionExplanation explanation() const;

    friend bool operator==(const ReleaseDecision&, const ReleaseDecision&) = default;
};

std::vector<ReleaseDecision> acceptedDecisions(const std::vector<ReleaseDecision>& decisions);
std::vector<ReleaseDecision> rejectedDecisions(const std::vector<ReleaseDecision>& decisions);
// The first accepted decision of the list.
const ReleaseDecision* bestDecision(const std::vector<ReleaseDecision>& decisions);

}  // namespace pellora::core

template <>
struct std::hash<pellora::core::DecisionExplanation> {
    std::size_t operator()(const pellora::core::DecisionExplanation& explanation) const noexcept;
};
template <>
struct std::hash<pellora::core::ExplanationFacts> {
    std::size_t operator()(const pellora::core::ExplanationFacts& facts) const noexcept;
};
template <>
struct std::hash<pellora::core::ReleaseDecision> {
    std::size_t operator()(const pellora::core::ReleaseDecision& decision) const noexcept;
};
