/*
 * Turns release decisions into sums of named point components and orders them by total. `rank`
 * first finds the best seeder count among accepted single releases, hands it to `score` for each
 * accepted decision, then sorts. `score` gathers its components from the helpers below; a helper
 * with nothing to say returns nullopt and leaves the total alone. `smallerVersion` also calls
 * `score`, but uses the bitrates and notes it yields and picks by profile rank or bitrate, not by
 * total.
 */
#include "core/decisions/StreamabilityScorer.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "base/Numbers.hpp"

namespace pellora::core::StreamabilityScorer {
namespace {

// Natural logs of 301 and 101, so the log curves in `health` reach their full value at 300 seeders
// and at 100 leechers. The +1 inside each log makes a count of 0 worth 0 points.
constexpr double kLn301 = 5.707110264748875;
constexpr double kLn101 = 4.61512051684126;
constexpr std::int64_t kMaxInt = std::numeric_limits<std::int64_t>::max();

std::string megabits(double bytesPerSecond) {
    return base::formatFixed(bytesPerSecond * 8.0 / 1'000'000.0, 1) + " Mbit/s";
}

std::string countText(const std::optional<std::int64_t>& count) { return count ? std::to_string(*count) : "?"; }

// Requiring a value above zero keeps the division in `bitrateComponent` away from a zero divisor.
bool measured(const StreamabilityInput& input) {
    return input.measuredThroughputBytesPerSecond && *input.measuredThroughputBytesPerSecond > 0;
}

// An observed seeder count for this id outranks the indexer's figure. A count of zero costs 100
// points, no count at all earns 10, and a positive count earns up to 50 on a log curve plus up to
// 5 for the rest of the swarm.
StreamabilityComponent health(const IndexerRelease& release, const std::string& id, const StreamabilityInput& input) {
    std::optional<std::int64_t> observed;
    if (input.observedSeeders) {
        const auto it = input.observedSeeders->find(id);
        if (it != input.observedSeeders->end()) observed = it->second;
    }
    const std::optional<std::int64_t> indexer = release.seeders;
    // Tested first so that an observed zero wins even when the indexer reports many seeders. When
    // the indexer gave no count, `indexer == 0` is false and the note shows "?" for it.
    if (observed && *observed == 0) {
        const std::string note =
            indexer == 0 ? "no seeders" : "observed no seeders (indexer said " + countText(indexer) + ")";
        return {"health", -100, note};
    }
    if (!observed && !indexer) return {"health", 10, "seeder count unknown"};
    if (!observed && *indexer == 0) return {"health", -100, "no seeders"};
    const std::int64_t n = observed ? *observed : *indexer;
    // Negative counts are floored at 0, because the log needs an argument above zero.
    const double nd = static_cast<double>(std::max<std::int64_t>(n, 0));
    // 10 seeders give 50 × ln 11 / ln 301, about 21 points; 300 give the full 50 and larger counts
    // gain nothing more.
    double points = 50.0 * std::min(std::log(nd + 1.0) / kLn301, 1.0);
    std::optional<double> swarm;
    if (release.leechers) {
        swarm = static_cast<double>(std::max<std::int64_t>(*release.leechers, 0));
    } else if (release.peers) {
        // `peers` is taken to include the seeders, so they are subtracted: 40 peers with 30
        // seeders leave 10. The floor covers a peer count below the seeder count, which can happen
        // when the two come from different sources.
        swarm = std::max(static_cast<double>(*release.peers) - static_cast<double>(n), 0.0);
    }
    if (swarm) points += std::min(5.0 * std::log(*swarm + 1.0) / kLn101, 5.0);
    std::string note = std::to_string(n) + " seeder" + (n == 1 ? "" : "s");
    // Optionals also compare unequal when just one holds a value, so an observed count with no
    // indexer count gets this longer note too.
    if (observed && indexer != observed) {
        note = "observed " + std::to_string(n) + " seeders (indexer said " + countText(indexer) + ")";
    }
    return {"health", points, note};
}

// Rates the needed bytes per second `b` against the connection. With a measurement there is always
// a component and `fits` is set; without one `fits` is left as passed in, and only a heavy bitrate
// produces a component.
std::optional<StreamabilityComponent> bitrateComponent(double b, const StreamabilityInput& input,
                                                       std::optional<bool>& fits) {
    if (measured(input)) {
        const double m = *input.measuredThroughputBytesPerSecond;
        // With 2'000'000 bytes per second measured, a release needing 1'500'000 has a ratio of
        // 0.75 and gets 15 points. A ratio of exactly 1.0 still fits.
        const double r = b / m;
        fits = r <= 1.0;
        double points;
        const char* phrase;
        if (r <= 0.5)
            points = 25, phrase = "well within";
        else if (r <= 0.8)
            points = 15, phrase = "comfortably within";
        else if (r <= 1.0)
            points = 5, phrase = "just within";
        else if (r <= 1.25)
            points = -15, phrase = "slightly above";
        else
            points = -60, phrase = "well above";
        return StreamabilityComponent{
            "bitrate", points, "bitrate " + megabits(b) + " is " + phrase + " your " + megabits(m) + " connection"};
    }
    // Against the assumed default, more than 4'000'000 bytes per second (32 Mbit/s) costs 20
    // points and more than 8'000'000 (64 Mbit/s) costs 40. The higher limit has to be tested
    // first, or the lower one would catch both.
    const double q = b / defaultThroughputBytesPerSecond;
    if (q > 4) {
        return StreamabilityComponent{"bitrate", -40,
                                      "bitrate " + megabits(b) + " is far above a typical " +
                                          megabits(defaultThroughputBytesPerSecond) + " connection"};
    }
    if (q > 2) {
        return StreamabilityComponent{"bitrate", -20,
                                      "bitrate " + megabits(b) + " is likely above a typical " +
                                          megabits(defaultThroughputBytesPerSecond) + " connection"};
    }
    return std::nullopt;
}

// `other` and `unknown` give no component, so they change neither the total nor the explanation.
// The switch has no default, which lets a compiler that checks enum switches point out a newly
// added kind.
std::optional<StreamabilityComponent> containerComponent(ContainerKind kind) {
    switch (kind) {
        case ContainerKind::mp4:
            return StreamabilityComponent{"container", 6, "MP4 container"};
        case ContainerKind::mkv:
            return StreamabilityComponent{"container", 4, "MKV container"};
        case ContainerKind::avi:
            return StreamabilityComponent{"container", -4, "AVI container (poor seeking)"};
        case ContainerKind::transportStream:
            return StreamabilityComponent{"container", -2, "transport stream"};
        case ContainerKind::storedArchive:
            return StreamabilityComponent{"container", -10, "stored RAR archive (streams, with extra lookups)"};
        case ContainerKind::compressedArchive:
            return StreamabilityComponent{"container", -45, "compressed archive (must unpack while playing)"};
        case ContainerKind::other:
        case ContainerKind::unknown:
            break;
    }
    return std::nullopt;
}

// Reads the indexer's count only; observed counts matter in `health`, not in the pack comparison.
std::int64_t seedersOrZero(const ReleaseDecision& d) { return d.candidate.release.seeders.value_or(0); }

// Gives 0 both when there is no accepted single release and when none of them reports seeders.
std::int64_t bestSingle(const std::vector<ReleaseDecision>& decisions) {
    std::int64_t best = 0;
    for (const auto& d : decisions) {
        if (d.isAccepted() && !d.isPack) best = std::max(best, seedersOrZero(d));
    }
    return best;
}

// Puts decisions without a rank after the ranked ones in an ascending comparison.
std::int64_t rankOrMax(const ReleaseDecision& d) { return d.rank.value_or(kMaxInt); }

}  // namespace

// An override is returned as it is, even `unknown`. An empty file list, or one that yields
// `unknown`, falls through to the guess from the parsed name.
ContainerKind resolveContainer(const ReleaseCandidate& candidate, const StreamabilityInput& input) {
    const std::string id = candidate.id();
    if (const auto it = input.containerOverrides.find(id); it != input.containerOverrides.end()) return it->second;
    if (const auto it = input.metadataFiles.find(id); it != input.metadataFiles.end() && !it->second.empty()) {
        const ContainerKind kind = containerKindFromMetadataFiles(it->second);
        if (kind != ContainerKind::unknown) return kind;
    }
    return guessContainerKind(candidate.parsed);
}

// Movies get no pack component. For wanted episodes a single release is preferred unless a pack
// has far more seeders; for a wanted season the order is reversed, and a release that is no pack
// is heavily marked down.
std::optional<StreamabilityComponent> packAdvice(const ReleaseDecision& decision, const StreamabilityInput& input,
                                                 std::int64_t bestSingleSeeders) {
    const std::int64_t s = seedersOrZero(decision);
    const std::int64_t b = bestSingleSeeders;
    const auto& scope = input.wanted.scope;
    if (std::holds_alternative<WantedItem::Movie>(scope)) return std::nullopt;
    if (std::holds_alternative<WantedItem::Episodes>(scope)) {
        if (!decision.isPack) return StreamabilityComponent{"pack", 10, "single episode (smallest download)"};
        // 4 × b is at most 9 exactly when b is at most 2; beyond a quarter of the range no count reaches it.
        const bool healthier = b <= 2 ? s >= 10 : (b <= kMaxInt / 4 && s >= 4 * b);
        // If the best single has 5 seeders, the pack needs 20 to count as healthier; if it has 0,
        // 1 or 2, the pack needs 10.
        if (healthier) {
            return StreamabilityComponent{"pack", 5,
                                          "season pack is much healthier than single episodes (" + std::to_string(s) +
                                              " vs " + std::to_string(b) + " seeders)"};
        }
        return StreamabilityComponent{"pack", -12, "season pack (more to download than one episode)"};
    }
    const MediaKind kind = decision.candidate.parsed.kind;
    if (kind == MediaKind::multiSeason || kind == MediaKind::completeSeries) {
        return StreamabilityComponent{"pack", 12, "multi-season pack (works, but larger than needed)"};
    }
    // Season packs, and anime releases judged to be packs, earn 25 points from 3 seeders up. Below
    // that, a missing count included, they earn 5.
    if ((kind == MediaKind::seasonPack || kind == MediaKind::animeAbsolute) && decision.isPack) {
        if (s < 3) return StreamabilityComponent{"pack", 5, "season pack, but a thin swarm"};
        return StreamabilityComponent{"pack", 25, "complete season pack with a healthy swarm"};
    }
    return StreamabilityComponent{"pack", -40, "single release cannot cover the whole season"};
}

// Builds the components in a fixed order, which is also the order of the reasons shown to the
// user. `bestSingleSeeders` must come from the list the decision is compared within, because
// `packAdvice` weighs a pack against it.
StreamabilityScore score(const ReleaseDecision& decision, const StreamabilityInput& input,
                         std::int64_t bestSingleSeeders) {
    StreamabilityScore out;
    out.decision = decision;
    const IndexerRelease& release = decision.candidate.release;
    const std::string id = decision.id();

    out.components.push_back(health(release, id, input));

    if (release.size) {
        const auto minutes = input.wanted.coveredRuntimeMinutes(decision.candidate.parsed);
        // The average bitrate is size over runtime: 2'700'000'000 bytes over 45 minutes (2'700
        // seconds) is 1'000'000 bytes per second. Without a runtime above zero the bitrate stays
        // empty; such a release loses ties in `rank` and is passed over by `smallerVersion`.
        if (minutes && *minutes > 0) {
            const double b = static_cast<double>(*release.size) / (*minutes * 60.0);
            out.bitrateBytesPerSecond = b;
            if (auto c = bitrateComponent(b, input, out.fitsThroughput)) out.components.push_back(std::move(*c));
        }
    }

    out.container = resolveContainer(decision.candidate, input);
    if (auto c = containerComponent(out.container)) out.components.push_back(std::move(*c));

    if (auto c = packAdvice(decision, input, bestSingleSeeders)) out.components.push_back(std::move(*c));

    if (decision.rank) {
        const std::int64_t r = *decision.rank;
        // Rank 1 earns 16 points, rank 4 earns 4, and from rank 5 on the component is dropped.
        const double points = std::max(5.0 - static_cast<double>(r), 0.0) * 4.0;
        if (points > 0)
            out.components.push_back({"profile", points, "rank #" + std::to_string(r) + " in your profile"});
    }

    if (release.magnetURL) {
        out.components.push_back({"source", 4, "magnet link (starts directly)"});
    } else {
        // Worth 0 points, yet still added so that its note appears among the reasons.
        out.components.push_back({"source", 0, "torrent file (one extra download step)"});
    }

    if (input.observedLatencySeconds) {
        const auto it = input.observedLatencySeconds->find(id);
        if (it != input.observedLatencySeconds->end()) {
            const double latency = it->second;
            // An answer within one second costs nothing, 3.5 seconds costs 5 points, and 6 seconds
            // or more costs the limit of 10.
            const double points = std::clamp((1.0 - std::max(latency, 0.0)) * 2.0, -10.0, 0.0);
            if (points < 0) {
                out.components.push_back(
                    {"responsiveness", points, "probe answered in " + base::formatFixed(latency, 1) + "s"});
            }
        }
    }

    // The sum and the reasons are taken from the finished list, so a new component has to be added
    // above this point to count.
    for (const auto& c : out.components) out.total += c.points;
    out.explanation.headline = "Streamable";
    out.explanation.reasons.push_back(std::string(displayName(decision.tier)));
    for (const auto& c : out.components) out.explanation.reasons.push_back(c.note);
    return out;
}

// Rejected decisions are dropped before scoring. The best single count is worked out once for the
// whole list, so that all packs are measured against the same number.
std::vector<StreamabilityScore> rank(const std::vector<ReleaseDecision>& decisions, const StreamabilityInput& input) {
    const std::int64_t best = bestSingle(decisions);
    std::vector<StreamabilityScore> scores;
    for (const auto& d : decisions) {
        if (d.isAccepted()) scores.push_back(score(d, input, best));
    }
    std::stable_sort(scores.begin(), scores.end(), [](const StreamabilityScore& a, const StreamabilityScore& b) {
        // Equal totals are split by a known bitrate over an unknown one, then the lower bitrate, a
        // magnet link, and the better profile rank. What is still equal keeps its input order,
        // because the sort is stable.
        if (a.total != b.total) return a.total > b.total;
        const auto& ab = a.bitrateBytesPerSecond;
        const auto& bb = b.bitrateBytesPerSecond;
        if (ab.has_value() != bb.has_value()) return ab.has_value();
        if (ab && *ab != *bb) return *ab < *bb;
        const bool am = a.decision.candidate.release.magnetURL.has_value();
        const bool bm = b.decision.candidate.release.magnetURL.has_value();
        if (am != bm) return am;
        return rankOrMax(a.decision) < rankOrMax(b.decision);
    });
    // Must follow the sort, since it relabels whichever score ended up in front; `front` needs the
    // check for an empty list.
    if (!scores.empty()) scores.front().explanation.headline = "Best to stream";
    return scores;
}

// Filters `among` down to lighter candidates, then picks one according to whether the connection
// was measured. Returns nullopt when no candidate is left.
std::optional<StreamabilityScore> smallerVersion(const ReleaseDecision& current,
                                                 const std::vector<ReleaseDecision>& among,
                                                 const StreamabilityInput& input) {
    const std::int64_t best = bestSingle(among);
    const StreamabilityScore currentScore = score(current, input, best);
    // An unknown current size becomes the largest integer, so practically any release of known
    // size counts as smaller.
    const std::int64_t currentSize = current.candidate.release.size.value_or(kMaxInt);
    const std::string currentID = current.id();
    const bool wantSeason = input.wanted.isSeason();

    std::vector<StreamabilityScore> alternatives;
    for (const auto& d : among) {
        const IndexerRelease& r = d.candidate.release;
        if (!d.isAccepted() || d.id() == currentID) continue;
        // A release with an unknown seeder count stays in; only a reported zero or less rules it
        // out.
        if (r.seeders && *r.seeders <= 0) continue;
        if (!r.size || *r.size >= currentSize) continue;
        if (wantSeason && !d.isPack) continue;
        StreamabilityScore s = score(d, input, best);
        // From here on each alternative has a bitrate. The comparisons below dereference it
        // without checking, so this filter must stay ahead of them.
        if (s.bitrateBytesPerSecond) alternatives.push_back(std::move(s));
    }
    if (alternatives.empty()) return std::nullopt;

    // Ranked releases come before unranked ones. Two unranked ones compare as equal, which the
    // sort needs for a consistent order.
    auto byRank = [](const StreamabilityScore& a, const StreamabilityScore& b) {
        if (a.decision.rank.has_value() != b.decision.rank.has_value()) return a.decision.rank.has_value();
        if (!a.decision.rank) return false;
        return *a.decision.rank < *b.decision.rank;
    };
    std::optional<StreamabilityScore> chosen;
    std::string note;
    if (measured(input)) {
        const double m = *input.measuredThroughputBytesPerSecond;
        // Leaves a fifth of the connection spare: with 2'000'000 bytes per second measured, only
        // alternatives up to 1'600'000 fit.
        const double limit = headroomRatio * m;
        std::vector<StreamabilityScore> fitting;
        for (const auto& a : alternatives) {
            if (*a.bitrateBytesPerSecond <= limit) fitting.push_back(a);
        }
        if (!fitting.empty()) {
            // Among those that fit, the best profile rank wins, not the smallest file, so no more
            // quality is given up than needed.
            std::stable_sort(fitting.begin(), fitting.end(), byRank);
            chosen = fitting.front();
            note = "bitrate " + megabits(*chosen->bitrateBytesPerSecond) + " fits your measured " + megabits(m);
        } else {
            const auto lightest = std::min_element(alternatives.begin(), alternatives.end(),
                                                   [](const StreamabilityScore& a, const StreamabilityScore& b) {
                                                       return *a.bitrateBytesPerSecond < *b.bitrateBytesPerSecond;
                                                   });
            chosen = *lightest;
            note = "nothing fits your measured " + megabits(m) + " with headroom; this is the lightest available";
        }
    } else {
        std::stable_sort(alternatives.begin(), alternatives.end(), byRank);
        chosen = alternatives.front();
        note = "smaller download than the current release";
    }
    if (currentScore.bitrateBytesPerSecond) note += " (current " + megabits(*currentScore.bitrateBytesPerSecond) + ")";
    std::string healthNote;
    // `score` always adds a "health" component, so the note is found for whichever release was
    // chosen.
    for (const auto& c : chosen->components) {
        if (c.name == "health") healthNote = c.note;
    }
    // Replaces the explanation built by `score`; the total and the components stay as they were.
    chosen->explanation = DecisionExplanation{"Try a smaller version",
                                              {std::string(displayName(chosen->decision.tier)), note, healthNote}};
    return chosen;
}

}  // namespace pellora::core::StreamabilityScorer
