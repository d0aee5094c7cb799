/*
 * Turns a finished decision into the sentences a user reads, filters decision lists by acceptance,
 * and hashes the decision types. explanation() works only from what is stored in the decision, so
 * the engine has to fill in the rank and facts beforehand. Acceptance means an empty rejection
 * list throughout; the rank only chooses the headline of an accepted release.
 */
#include "core/decisions/ReleaseDecision.hpp"

#include <algorithm>
#include <cstdlib>

#include "base/HashCombine.hpp"
#include "core/decisions/DecisionFormatting.hpp"

namespace pellora::core {
namespace {

// Absolute value as unsigned, since negating the lowest int64 would overflow. The subtraction
// wraps modulo 2^64: -5 becomes 5, and the lowest value becomes 2^63.
std::uint64_t magnitude(std::int64_t score) {
    return score < 0 ? 0u - static_cast<std::uint64_t>(score) : static_cast<std::uint64_t>(score);
}

}  // namespace

std::string DecisionExplanation::text() const {
    if (reasons.empty()) return headline;
    std::string out = headline + ": ";
    for (std::size_t i = 0; i < reasons.size(); ++i) {
        if (i) out += "; ";
        out += reasons[i];
    }
    return out;
}

// Rejected releases get only their rejection messages. For the others the reasons follow a fixed
// order: profile, upgrade, format score, seeders, size, delay note, runner-up. A part without data
// is left out, so no sentence has a gap.
DecisionExplanation ReleaseDecision::explanation() const {
    DecisionExplanation out;
    if (!rejections.empty()) {
        out.headline = "Rejected";
        for (const Rejection& rejection : rejections) out.reasons.push_back(rejection.message());
        return out;
    }
    // An empty rank compares unequal to 1, so an accepted decision that was never ranked reads
    // "Acceptable".
    out.headline = rank == 1 ? "Picked because" : "Acceptable";
    out.reasons.push_back(std::string(displayName(tier)) + " is in your " + facts.profileName + " profile");
    if (facts.current) {
        out.reasons.push_back("upgrade from " + std::string(displayName(facts.current->tier)) + " (score " +
                              formatSignedScore(facts.current->formatScore) + ")");
    }
    // Matches that add up to zero, such as +50 and -50, are still worth showing, so the line is
    // dropped only when there are neither matches nor a score.
    if (!matchedFormats.empty() || formatScore != 0) {
        std::vector<FormatMatch> sorted = matchedFormats;
        // The strongest influence comes first whatever its sign: scores 10, -100 and 50 are listed
        // as -100, 50, 10. Equal magnitudes keep their stored order. The sort runs on a copy
        // because the decision is const.
        std::stable_sort(sorted.begin(), sorted.end(), [](const FormatMatch& a, const FormatMatch& b) {
            return magnitude(a.score) > magnitude(b.score);
        });
        std::string names;
        for (std::size_t i = 0; i < sorted.size(); ++i) {
            if (i) names += ", ";
            names += sorted[i].name;
        }
        std::string line = "custom format score " + formatSignedScore(formatScore);
        if (!names.empty()) line += " (" + names + ")";
        out.reasons.push_back(std::move(line));
    }
    const IndexerRelease& release = candidate.release;
    if (release.seeders) {
        // Only exactly one seeder is singular; zero gives "0 seeders".
        out.reasons.push_back(std::to_string(*release.seeders) + " seeder" + (*release.seeders == 1 ? "" : "s"));
    }
    if (release.size) {
        std::string line = formatByteSize(*release.size);
        if (facts.sizeMBPerMinute) line += " (" + formatMegabytesPerMinute(*facts.sizeMBPerMinute) + " MB/min)";
        out.reasons.push_back(std::move(line));
    }
    if (facts.delayNote) out.reasons.push_back(*facts.delayNote);
    // Both are needed for the sentence. The engine sets them together, and only on the first
    // decision when the second is accepted too.
    if (facts.beatTitle && facts.beatCriterion) {
        out.reasons.push_back("ranked above \"" + *facts.beatTitle + "\" on " +
                              std::string(label(*facts.beatCriterion)));
    }
    return out;
}

// Copies whole decisions and keeps their order, so a list ranked by the engine stays ranked.
std::vector<ReleaseDecision> acceptedDecisions(const std::vector<ReleaseDecision>& decisions) {
    std::vector<ReleaseDecision> out;
    for (const auto& d : decisions) {
        if (d.isAccepted()) out.push_back(d);
    }
    return out;
}

std::vector<ReleaseDecision> rejectedDecisions(const std::vector<ReleaseDecision>& decisions) {
    std::vector<ReleaseDecision> out;
    for (const auto& d : decisions) {
        if (!d.isAccepted()) out.push_back(d);
    }
    return out;
}

// The result points into the given vector: it lasts only as long as that vector is neither changed
// nor destroyed, and must not be taken from a temporary. It is the best decision only if the list
// is already ranked; null means that none is accepted.
const ReleaseDecision* bestDecision(const std::vector<ReleaseDecision>& decisions) {
    for (const auto& d : decisions) {
        if (d.isAccepted()) return &d;
    }
    return nullptr;
}

}  // namespace pellora::core

namespace {
// Feeds a presence byte before the value, so an absent optional differs from one holding zero or
// an empty string, and neighbouring optionals of the same type do not run together.
template <class T, class F>
void hashOptional(std::size_t& seed, const std::optional<T>& value, F feed) {
    pellora::base::hashCombine(seed, static_cast<unsigned char>(value ? 1 : 0));
    if (value) feed(*value);
}
}  // namespace

std::size_t std::hash<pellora::core::DecisionExplanation>::operator()(
    const pellora::core::DecisionExplanation& explanation) const noexcept {
    using pellora::base::hashCombine;
    std::size_t seed = 0;
    hashCombine(seed, explanation.headline);
    // The count marks where the list ends; the lists in the decision hash below are fed the same
    // way.
    hashCombine(seed, explanation.reasons.size());
    for (const auto& r : explanation.reasons) hashCombine(seed, r);
    return seed;
}

std::size_t std::hash<pellora::core::ExplanationFacts>::operator()(
    const pellora::core::ExplanationFacts& facts) const noexcept {
    using namespace pellora::core;
    using pellora::base::hashCombine;
    std::size_t seed = 0;
    hashCombine(seed, facts.profileName);
    hashOptional(seed, facts.current, [&](const CurrentFile& f) { hashCombine(seed, f); });
    hashOptional(seed, facts.delayNote, [&](const std::string& s) { hashCombine(seed, s); });
    hashOptional(seed, facts.beatTitle, [&](const std::string& s) { hashCombine(seed, s); });
    hashOptional(seed, facts.beatCriterion,
                 [&](RankCriterion c) { hashCombine(seed, std::string_view(pellora::base::rawValue(c))); });
    // 0.0 and -0.0 compare equal but differ in their bits, so both are fed as 0.0 to keep equal
    // facts on equal hashes.
    hashOptional(seed, facts.sizeMBPerMinute, [&](double v) { hashCombine(seed, v == 0.0 ? 0.0 : v); });
    return seed;
}

// Covers the fields that operator== compares. A field added to the struct should be fed here too,
// or decisions differing only in it will collide.
std::size_t std::hash<pellora::core::ReleaseDecision>::operator()(
    const pellora::core::ReleaseDecision& decision) const noexcept {
    using namespace pellora::core;
    using pellora::base::hashCombine;
    std::size_t seed = 0;
    hashCombine(seed, decision.candidate);
    hashCombine(seed, std::string_view(pellora::base::rawValue(decision.tier)));
    hashCombine(seed, decision.formatScore);
    hashCombine(seed, decision.matchedFormats.size());
    for (const auto& m : decision.matchedFormats) {
        hashCombine(seed, m.formatID);
        hashCombine(seed, m.name);
        hashCombine(seed, m.score);
    }
    hashCombine(seed, decision.rejections.size());
    for (const auto& r : decision.rejections) hashCombine(seed, r);
    hashCombine(seed, decision.rankKey);
    hashOptional(seed, decision.rank, [&](std::int64_t r) { hashCombine(seed, r); });
    hashCombine(seed, decision.isPack);
    hashCombine(seed, decision.facts);
    return seed;
}
