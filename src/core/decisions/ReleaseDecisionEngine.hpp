#pragma once
// Judges a search's releases against one decision context and returns one decision per release:
// accepted first, then those refused only for reasons that may clear up, then the rest, each group
// best first. Built once per context (formats compiled, tier tables filled); `decide` is pure.

#include <array>
#include <cstdint>
#include <vector>

#include "core/decisions/CompiledFormat.hpp"
#include "core/decisions/DecisionContext.hpp"
#include "core/decisions/ReleaseDecision.hpp"

namespace pellora::core {

class ReleaseDecisionEngine {
public:
    explicit ReleaseDecisionEngine(DecisionContext context);

    std::vector<ReleaseDecision> decide(const std::vector<ReleaseCandidate>& candidates) const;
    // The same decisions, with each candidate moved into its decision instead of copied.
    std::vector<ReleaseDecision> decide(std::vector<ReleaseCandidate>&& candidates) const;
    static std::vector<ReleaseDecision> decide(const std::vector<ReleaseCandidate>& candidates,
                                               const DecisionContext& context);

    const DecisionContext& context() const noexcept { return m_context; }

private:
    struct Verdict;

    template <class Candidates>
    std::vector<ReleaseDecision> decideAll(Candidates& candidates) const;

    Verdict judge(const ReleaseCandidate& candidate, std::int64_t sequence, FormatScorer::TitleMemo& titles) const;
    double sizeDistance(const ReleaseCandidate& candidate, QualityTier tier,
                        const std::optional<double>& sizeMBPerMinute) const;

    DecisionContext m_context;
    FormatScorer m_formats;
    std::array<std::int64_t, 20> m_groupIndexByTier{};
    std::array<bool, 20> m_allowedByTier{};
    std::array<QualityDefinition, 20> m_definitionByTier{};
};

}  // namespace pellora::core
