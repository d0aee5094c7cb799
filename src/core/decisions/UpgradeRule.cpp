/*
 * Decides whether a release may replace a file already held, by comparing quality groups first and
 * format scores second. The profile's cutoff group divides the cases: below it a better group is
 * enough, while from it upward only a higher score counts.
 */
#include "core/decisions/DecisionContext.hpp"

#include <algorithm>
#include <limits>

namespace pellora::core {

// Returns nullopt when the upgrade is allowed, otherwise the reason it is not.
std::optional<Rejection> upgradeRejection(const QualityProfileConfig& profile, const CurrentFile& current,
                                          QualityTier candidateTier, std::int64_t candidateScore) {
    if (!profile.upgradeAllowed) return Rejection::UpgradesDisabled{current.tier};
    // A tier outside the profile gets -1 and so ranks below every group in it.
    auto index = [&](QualityTier tier) -> std::int64_t {
        const auto i = profile.groupIndex(tier);
        return i ? static_cast<std::int64_t>(*i) : -1;
    };
    const std::int64_t cur = index(current.tier);
    const std::int64_t cand = index(candidateTier);
    const auto cut = static_cast<std::int64_t>(profile.cutoffGroupIndex());
    const std::int64_t s = current.formatScore;
    const std::int64_t t = candidateScore;
    const std::int64_t target = profile.upgradeUntilFormatScore;
    // At least 1, so an equal score never passes as an upgrade even if the profile sets the
    // increment to 0.
    const std::int64_t step = std::max<std::int64_t>(profile.minFormatScoreIncrement, 1);
    const Rejection notAnUpgrade = Rejection::NotAnUpgrade{current.tier, candidateTier};

    if (cur < cut) {
        if (cand > cur) return std::nullopt;
        if (cand < cur) return notAnUpgrade;
        if (s >= target) return Rejection::UpgradeScoreReached{s, target};
    } else {
        // The target score is checked before the groups, so once it is reached even a better tier
        // is refused.
        if (s >= target) return Rejection::CutoffMet{current.tier, s};
        if (cand < cur) return notAnUpgrade;
    }
    std::int64_t d = 0;
    // Saturates on overflow, so a huge gain stays positive and a huge loss stays negative.
    if (__builtin_sub_overflow(t, s, &d)) {
        d = t > s ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
    }
    // With a current score of 10 and a step of 5, a candidate at 15 passes, 12 is too small a
    // gain, and 10 or less is no upgrade.
    if (d >= step) return std::nullopt;
    if (d > 0) return Rejection::UpgradeScoreTooSmall{s, t, step};
    return notAnUpgrade;
}

}  // namespace pellora::core
