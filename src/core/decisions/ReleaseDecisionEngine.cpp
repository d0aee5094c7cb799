/*
 * Judges each candidate against one DecisionContext and returns all of them, refused ones
 * included, in ranked order. The constructor flattens the quality profile into tables by tier;
 * judge() then collects rejections and builds a rank key, and decideAll() sorts the verdicts and
 * only afterwards moves or copies candidates into the result. Rejections accumulate instead of
 * stopping at the first, but some checks run only if earlier ones passed, so their order matters.
 * The engine itself stays unchanged during a run; the title memo belongs to the run.
 */
#include "core/decisions/ReleaseDecisionEngine.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numeric>

#include <sys/mman.h>

#include "core/decisions/CandidateFacts.hpp"

namespace pellora::core {
namespace {

constexpr std::int64_t kMaxInt = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t kMinInt = std::numeric_limits<std::int64_t>::min();
constexpr double kLn101Percent = 0.009950330853168092;

// Clamps instead of overflowing. Overflow needs two operands of the same sign, so the sign of b
// alone tells which limit was passed.
std::int64_t saturatingAdd(std::int64_t a, std::int64_t b) {
    std::int64_t out = 0;
    if (__builtin_add_overflow(a, b, &out)) return b > 0 ? kMaxInt : kMinInt;
    return out;
}

// Half away from zero; the results stay whole numbers or infinities.
double nearest(double x) { return std::round(x); }

// A large result (45 MB at 20,000 candidates) is mapped afresh by the allocator on every run and
// faults in page by page as it is filled, which cost more than the judging; in huge pages it faults
// in a few hundred times fewer steps. Only whole huge pages inside a block of several are advised.
void adviseHugePages(void* data, std::size_t bytes) {
    constexpr std::uintptr_t kHugePage = std::uintptr_t{2} << 20;
    // Below 8 MiB the block is left alone.
    if (bytes < 4 * kHugePage) return;
    const auto begin = reinterpret_cast<std::uintptr_t>(data);
    // Rounds the start up and the end down to 2 MiB borders, so memory next to the block is not
    // touched. A 10 MiB block starting at 3 MiB runs to 13 MiB, and the advised part is 4 to 12
    // MiB.
    const std::uintptr_t first = (begin + kHugePage - 1) & ~(kHugePage - 1);
    const std::uintptr_t last = (begin + bytes) & ~(kHugePage - 1);
    if (last <= first) return;
    // Advice only: where huge pages are off, nothing changes.
    ::madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
}

// Season 0 holds the specials. Only the episode scope counts here; other scopes give false.
bool isSpecialsEpisodes(const WantedItem& wanted) {
    const auto* episodes = std::get_if<WantedItem::Episodes>(&wanted.scope);
    return episodes && episodes->season == 0;
}

}  // namespace

// A decision without its candidate, which is large: candidates are judged where they lie and
// copied or moved once, into the result in its final order.
struct ReleaseDecisionEngine::Verdict {
    QualityTier tier = QualityTier::unknown;
    std::int64_t formatScore = 0;
    std::vector<FormatMatch> matchedFormats;
    std::vector<Rejection> rejections;
    RankKey rankKey;
    bool isPack = false;
    std::optional<std::string> delayNote;
    // Stays empty when the size is missing or below one byte, or when no runtime is known.
    std::optional<double> sizeMBPerMinute;
};

// m_formats is built from m_context, not from the moved-from parameter, so m_context has to be
// declared before it. The loop resolves each tier once, so judge() needs no search through the
// profile.
ReleaseDecisionEngine::ReleaseDecisionEngine(DecisionContext context)
    : m_context(std::move(context)), m_formats(m_context.formats, m_context.profile.formatScores) {
    const QualityProfileConfig& profile = m_context.profile;
    for (std::size_t t = 0; t < 20; ++t) {
        const auto tier = static_cast<QualityTier>(t);
        // A tier that is in no group keeps index -1 and is not allowed. If several groups list a
        // tier, the first one wins.
        m_groupIndexByTier[t] = -1;
        m_allowedByTier[t] = false;
        for (std::size_t g = 0; g < profile.groups.size(); ++g) {
            const auto& tiers = profile.groups[g].tiers;
            if (std::find(tiers.begin(), tiers.end(), tier) != tiers.end()) {
                m_groupIndexByTier[t] = static_cast<std::int64_t>(g);
                m_allowedByTier[t] = profile.groups[g].allowed;
                break;
            }
        }
        // The built-in definition applies unless the profile overrides the tier; the first
        // override found replaces it whole.
        m_definitionByTier[t] = QualityDefinition::defaultDefinition(tier);
        for (const auto& override : profile.definitionOverrides) {
            if (override.tier == tier) {
                m_definitionByTier[t] = override;
                break;
            }
        }
    }
}

// Expresses the size preference as a number that is lower for a better fit. Results are rounded to
// whole steps, so nearly equal sizes tie and leave the choice to other criteria.
double ReleaseDecisionEngine::sizeDistance(const ReleaseCandidate& candidate, QualityTier tier,
                                           const std::optional<double>& sizeMBPerMinute) const {
    const auto& size = candidate.release.size;
    switch (m_context.profile.sizePreference) {
        case SizePreference::smaller:
        case SizePreference::larger: {
            // An unknown size gets infinity under both preferences, so it never looks better than
            // a known one.
            if (!size) return std::numeric_limits<double>::infinity();
            // Counts steps of one percent in size, as the divisor is ln 1.01: 1,000,000,000 bytes
            // give 2083 and twice that gives 2752. The floor of 1.0 keeps the logarithm from going
            // negative or being taken of zero.
            const double steps = nearest(std::log(std::max(1.0, static_cast<double>(*size))) / kLn101Percent);
            // Adding 0.0 turns a negative zero into plain zero.
            return m_context.profile.sizePreference == SizePreference::smaller ? steps : -steps + 0.0;
        }
        case SizePreference::nearPreferred: {
            if (!sizeMBPerMinute) return 0;
            const double preferred = m_definitionByTier[static_cast<std::size_t>(tier)].preferredMBPerMinute;
            // Written as a negation so that NaN is caught along with zero and negative values
            // before the division.
            if (!(preferred > 0)) return 0;
            // The distance in percent of the preferred rate: 50 MB/min against a preferred 40
            // gives 25, and so does 30.
            return nearest(std::fabs(*sizeMBPerMinute - preferred) / preferred * 100.0);
        }
    }
    return 0;
}

// Reads the candidate in place and fills a Verdict. The checks run from identity through quality,
// size and availability to upgrade and delay, and the later ones look at what the earlier ones
// found. The sequence is the candidate's position in the input.
ReleaseDecisionEngine::Verdict ReleaseDecisionEngine::judge(const ReleaseCandidate& candidate, std::int64_t sequence,
                                                            FormatScorer::TitleMemo& titles) const {
    const DecisionContext& ctx = m_context;
    const IndexerRelease& release = candidate.release;
    const ParsedRelease& parsed = candidate.parsed;
    Verdict d;
    auto& rejections = d.rejections;

    const bool titleMatches = ctx.wanted.matchesTitle(parsed);
    if (!titleMatches) rejections.push_back(Rejection::WrongTitle{parsed.title, ctx.wanted.title});
    // The year is compared only once the title fits, as a wrong title already explains the
    // refusal.
    if (const auto* movie = std::get_if<WantedItem::Movie>(&ctx.wanted.scope); titleMatches && movie) {
        if (movie->year && parsed.year) {
            const std::int64_t a = *movie->year, b = *parsed.year;
            std::int64_t gap = 0;
            // One year of difference is tolerated: 2019 against 2020 passes, 2018 does not. A
            // subtraction that overflows counts as far apart.
            const bool farApart = __builtin_sub_overflow(a, b, &gap) || gap >= 2 || gap <= -2;
            if (farApart) rejections.push_back(Rejection::WrongYear{b, a});
        }
    }
    const WantedItem::Match match = ctx.wanted.match(parsed);
    if (std::holds_alternative<WantedItem::Pack>(match)) {
        // Recorded even when the pack is welcome, since the decision reports it either way.
        d.isPack = true;
        if (!ctx.wanted.isSeason() && !ctx.allowPacksForEpisodes) rejections.push_back(Rejection::PackNotWanted{});
    } else if (const auto* mismatch = std::get_if<WantedItem::Mismatch>(&match)) {
        // Added only when nothing else was found, so a wrong title is not followed by a pointless
        // episode mismatch.
        if (rejections.empty()) rejections.push_back(Rejection::WrongEpisode{mismatch->expected, mismatch->found});
    }
    if (parsed.flags.contains(ReleaseFlag::sample)) rejections.push_back(Rejection::Sample{});
    if (parsed.flags.contains(ReleaseFlag::extra)) rejections.push_back(Rejection::ExtraContent{});
    // Any one of the three is enough to fetch the release.
    if (!release.downloadURL && !release.magnetURL && !release.infoHash) {
        rejections.push_back(Rejection::NoDownloadLink{});
    }
    // Remembers how many problems concern what the release is, before quality and the rest add
    // theirs. The upgrade check below depends on this count being taken here.
    const std::size_t identityRejectionCount = rejections.size();

    d.tier = deriveQualityTier(parsed);
    // The tables were filled by the tier's enumerator value, so rank() has to yield that same
    // number.
    const auto t = static_cast<std::size_t>(rank(d.tier));
    const std::int64_t groupIndex = m_groupIndexByTier[t];
    const bool allowed = m_allowedByTier[t];
    if (!allowed) rejections.push_back(Rejection::QualityNotAllowed{d.tier});

    if (!m_formats.empty()) {
        FormatScorer::Result result = m_formats.score(candidate, titles);
        d.matchedFormats = std::move(result.matches);
        d.formatScore = result.score;
    }
    // Runs without any formats too: the score is then 0, which a positive minimum still refuses.
    if (d.formatScore < ctx.profile.minFormatScore) {
        rejections.push_back(Rejection::FormatScoreBelowMinimum{d.formatScore, ctx.profile.minFormatScore});
    }

    if (release.size && *release.size >= 1) {
        if (const auto runtime = ctx.wanted.coveredRuntimeMinutes(parsed)) {
            // Bytes to units of 1,048,576, then per minute: 2,147,483,648 bytes over 120 minutes
            // give about 17.07. The rate is kept even for a tier that is not allowed, because
            // ranking and explanation use it; only the limits are skipped.
            const double perMinute = static_cast<double>(*release.size) / 1048576.0 / *runtime;
            d.sizeMBPerMinute = perMinute;
            if (allowed) {
                const QualityDefinition& definition = m_definitionByTier[t];
                if (perMinute < definition.minMBPerMinute) {
                    rejections.push_back(Rejection::SizeTooSmall{perMinute, definition.minMBPerMinute});
                } else if (definition.maxMBPerMinute && perMinute > *definition.maxMBPerMinute &&
                           !isSpecialsEpisodes(ctx.wanted)) {
                    rejections.push_back(Rejection::SizeTooLarge{perMinute, *definition.maxMBPerMinute});
                }
            }
        }
    }

    // An unknown seeder count is not held against the release.
    if (release.seeders && *release.seeders < ctx.minimumSeeders) {
        rejections.push_back(Rejection::TooFewSeeders{*release.seeders, ctx.minimumSeeders});
    }
    if (auto reason = ctx.blocklist.reason(release, ctx.episodeID)) {
        rejections.push_back(Rejection::Blocklisted{std::move(*reason)});
    }
    if (release.size && ctx.freeSpaceBytes) {
        // The reserve must remain after the download: with 10 GB reserved and a 4 GB release, 13
        // GB free is refused and exactly 14 GB passes. Saturation keeps a huge sum from wrapping
        // to a negative that would always fit.
        const std::int64_t required = saturatingAdd(ctx.reservedFreeSpaceBytes, *release.size);
        if (*ctx.freeSpaceBytes < required) {
            rejections.push_back(Rejection::NotEnoughFreeSpace{required, *ctx.freeSpaceBytes});
        }
    }
    // Comparing with the held file makes sense only for the right release in an allowed tier.
    // Later rejections, such as too few seeders, do not suppress it.
    if (ctx.current && allowed && identityRejectionCount == 0) {
        if (auto rejection = upgradeRejection(ctx.profile, *ctx.current, d.tier, d.formatScore)) {
            rejections.push_back(std::move(*rejection));
        }
    }
    // The delay comes last and only for a release that is otherwise acceptable, so Delayed never
    // stands beside another rejection.
    if (rejections.empty() && !ctx.ignoreDelay && ctx.delayProfile) {
        const auto verdict = ctx.delayProfile->evaluate(
            groupIndex >= 0 ? std::optional<std::size_t>(static_cast<std::size_t>(groupIndex)) : std::nullopt,
            d.formatScore, ctx.profile, release.publishDate, ctx.now);
        if (const base::Date* until = verdict.until()) {
            // A note is kept only when a delay is configured and was waived; without a delay there
            // is nothing to explain.
            rejections.push_back(Rejection::Delayed{*until});
        } else if (ctx.delayProfile->delayMinutes >= 1 && verdict.reason()) {
            d.delayNote = "no delay: " + *verdict.reason();
        }
    }

    // Filled for refused releases too, as they are also sorted by it.
    RankKey& key = d.rankKey;
    key.qualityGroup = groupIndex;
    key.formatScore = d.formatScore;
    const auto priority = ctx.indexerPriorities.find(release.indexerID);
    // An indexer without a configured priority gets 25.
    key.indexerPriority = priority == ctx.indexerPriorities.end() ? 25 : priority->second;
    key.seederBucket = RankKey::seederBucketFor(release.seeders);
    key.sizeDistance = sizeDistance(candidate, d.tier, d.sizeMBPerMinute);
    if (release.publishDate) {
        const auto age = ctx.now - *release.publishDate;
        // A publish date in the future counts as age 0, and part hours are cut off: 90 minutes
        // give 1.
        key.ageHours = age.count() <= 0 ? 0 : std::chrono::duration_cast<std::chrono::hours>(age).count();
    } else {
        // A missing date counts as the greatest possible age.
        key.ageHours = kMaxInt;
    }
    key.tiebreak = release.guid;
    key.sequence = sequence;
    return d;
}

// Candidates that are const are copied into their decisions, others moved.
template <class Candidates>
std::vector<ReleaseDecision> ReleaseDecisionEngine::decideAll(Candidates& candidates) const {
    std::vector<Verdict> judged;
    judged.reserve(candidates.size());
    // One memo serves the whole run and is passed to each judge() call, which leaves the const
    // engine untouched.
    FormatScorer::TitleMemo titles = m_formats.titleMemo();
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        judged.push_back(judge(candidates[i], static_cast<std::int64_t>(i), titles));
    }
    // 0 accepted, 1 refused only for reasons that may clear up, 2 refused otherwise.
    std::vector<int> cls(judged.size());
    for (std::size_t i = 0; i < judged.size(); ++i) {
        const auto& r = judged[i].rejections;
        // One lasting reason is enough for class 2: too few seeders with too little space is 1,
        // but adding a wrong title makes it 2.
        cls[i] = r.empty()                                                                             ? 0
                 : std::all_of(r.begin(), r.end(), [](const Rejection& x) { return x.isTemporary(); }) ? 1
                                                                                                       : 2;
    }
    std::vector<std::size_t> order(judged.size());
    std::iota(order.begin(), order.end(), 0);
    // Sorts indexes, not the large verdicts. The class outweighs the rank key, so all accepted
    // releases come first, and equal keys keep their input order.
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        if (cls[a] != cls[b]) return cls[a] < cls[b];
        return RankKey::ranksBefore(judged[a].rankKey, judged[b].rankKey);
    });
    std::vector<ReleaseDecision> out;
    out.reserve(judged.size());
    // Must follow reserve(), which allocates the block, and precede the first push_back, whose
    // writes bring its pages in.
    adviseHugePages(out.data(), out.capacity() * sizeof(ReleaseDecision));
    std::int64_t next = 1;
    for (const std::size_t i : order) {
        Verdict& v = judged[i];
        const bool accepted = v.rejections.empty();
        // All judging is done by now, and each index occurs once in the order, so nothing reads a
        // candidate after it is moved. Ranks run 1, 2, 3 over the accepted ones; refused ones get
        // none.
        out.push_back(ReleaseDecision{.candidate = std::move(candidates[i]),
                                      .tier = v.tier,
                                      .formatScore = v.formatScore,
                                      .matchedFormats = std::move(v.matchedFormats),
                                      .rejections = std::move(v.rejections),
                                      .rankKey = std::move(v.rankKey),
                                      .rank = accepted ? std::optional<std::int64_t>(next++) : std::nullopt,
                                      .isPack = v.isPack,
                                      .facts = ExplanationFacts{.profileName = m_context.profile.name,
                                                                .current = m_context.current,
                                                                .delayNote = std::move(v.delayNote),
                                                                .beatTitle = std::nullopt,
                                                                .beatCriterion = std::nullopt,
                                                                .sizeMBPerMinute = v.sizeMBPerMinute}});
    }
    // Accepted decisions come first, so an accepted second implies an accepted first. With a
    // single accepted release there is no runner-up to name.
    if (out.size() >= 2 && out[1].isAccepted()) {
        out[0].facts.beatTitle = out[1].candidate.release.title;
        out[0].facts.beatCriterion = RankKey::compare(out[0].rankKey, out[1].rankKey).criterion;
    }
    return out;
}

std::vector<ReleaseDecision> ReleaseDecisionEngine::decide(const std::vector<ReleaseCandidate>& candidates) const {
    return decideAll(candidates);
}

// The named parameter is a non-const lvalue here, so its elements are moved out; the caller's
// vector keeps its size but should not be read for content afterwards.
std::vector<ReleaseDecision> ReleaseDecisionEngine::decide(std::vector<ReleaseCandidate>&& candidates) const {
    return decideAll(candidates);
}

// Copies the context and builds the tier tables and format scorer anew on each call; for several
// lists under one context, keep an engine instead.
std::vector<ReleaseDecision> ReleaseDecisionEngine::decide(const std::vector<ReleaseCandidate>& candidates,
                                                           const DecisionContext& context) {
    return ReleaseDecisionEngine(context).decide(candidates);
}

}  // namespace pellora::core
