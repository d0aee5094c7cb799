/*
 * Pins the exact points, notes and orderings that StreamabilityScorer gives to release decisions.
 * The tests build decisions with decision(), pair them mostly with a 10-minute wanted episode from
 * episodeInput(), and read single components back out of the score through component(). The first
 * three tests cover S::score component by component, the fourth covers S::packAdvice, and the last
 * two cover rank and smallerVersion, which choose among several decisions. Many inputs sit right
 * at a limit or one step past it, so a small shift of a threshold makes a test fail.
 */
#include "core/decisions/StreamabilityScorer.hpp"

#include <cmath>

#include <gtest/gtest.h>

namespace pellora::core {
namespace {

namespace S = StreamabilityScorer;

const base::Uuid kScorerIndexer = *base::Uuid::parse("00000000-0000-0000-0000-0000000000AA");

// Two decisions with the same guid share an id, whatever their seeders or size, so the tests can
// key observation maps by decision("a", 0).id(). An empty seeders or size stands for an indexer
// that gave no number, which scores differently from zero.
ReleaseDecision decision(std::string guid, std::optional<std::int64_t> seeders, std::optional<std::int64_t> size = {},
                         MediaKind kind = MediaKind::episode) {
    ReleaseDecision d;
    d.candidate.release.indexerID = kScorerIndexer;
    d.candidate.release.guid = std::move(guid);
    d.candidate.release.seeders = seeders;
    d.candidate.release.size = size;
    d.candidate.parsed.kind = kind;
    d.candidate.parsed.seasons = {1};
    d.candidate.parsed.episodes = {1};
    d.tier = QualityTier::webDL1080p;
    return d;
}

// One episode of 10 minutes: a size of 1,200,000,000 bytes is 2,000,000 B/s.
StreamabilityInput episodeInput(std::optional<double> throughput = std::nullopt) {
    // The 10.0 is the runtime in minutes that turns a size into a bitrate. With no throughput set,
    // the scorer judges the bitrate against fixed limits instead.
    StreamabilityInput input{WantedItem::episode("Show", 1, {1}, {}, std::nullopt, 10.0)};
    input.measuredThroughputBytesPerSecond = throughput;
    return input;
}

// Null means the scorer added no such component, which the tests tell apart from a component worth
// 0 points. The pointer reaches into s, so with a temporary score it must be used within the same
// full expression.
const StreamabilityComponent* component(const StreamabilityScore& s, std::string_view name) {
    for (const auto& c : s.components) {
        if (c.name == name) return &c;
    }
    return nullptr;
}

TEST(StreamabilityScorerTest, Health) {
    const auto input = episodeInput();
    // Returns by value, so the component is copied out before the temporary score dies. The result
    // is dereferenced unchecked: health has to be present even when the seeder count is unknown.
    auto h = [&](const ReleaseDecision& d) { return *component(S::score(d, input, 0), "health"); };
    // Points follow 50 * ln(1 + seeders) / ln(301): 300 seeders reach the full 50, and 1 seeder
    // gives 50 * 0.693 / 5.707 = 6.07.
    EXPECT_EQ(h(decision("a", 300)).points, 50.0);
    EXPECT_EQ(h(decision("a", 300)).note, "300 seeders");
    EXPECT_NEAR(h(decision("a", 1)).points, 6.07, 0.01);
    EXPECT_EQ(h(decision("a", 1)).note, "1 seeder");
    // An unknown count still earns a modest 10 points, while a known zero is punished with -100.
    EXPECT_EQ(h(decision("a", std::nullopt)).points, 10.0);
    EXPECT_EQ(h(decision("a", 0)).points, -100.0);
    // Leechers add a smaller logarithmic bonus, 5 * ln(1 + leechers) / ln(101), so 100 of them put
    // 5.0 on top of the 21.01 for 10 seeders.
    auto leech = decision("a", 10);
    leech.candidate.release.leechers = 100;
    EXPECT_NEAR(h(leech).points, 21.01 + 5.0, 0.01);
    // peers includes the seeders: 30 peers less 10 seeders leave 20 leechers, hence ln(21) in the
    // second term.
    auto peers = decision("a", 10);
    peers.candidate.release.peers = 30;
    EXPECT_NEAR(h(peers).points, 50.0 * std::log(11.0) / std::log(301.0) + 5.0 * std::log(21.0) / std::log(101.0),
                1e-9);

    auto observedInput = episodeInput();
    // An observed count replaces the indexer's, for better or worse: "z" claims 12 seeders but is
    // scored as dead. The note mentions the observation just where the two numbers differ, with
    // "?" for an indexer that gave none.
    observedInput.observedSeeders =
        std::map<std::string, std::int64_t>{{decision("a", 0).id(), 40}, {decision("z", 0).id(), 0}};
    auto hObs = [&](const ReleaseDecision& d) { return *component(S::score(d, observedInput, 0), "health"); };
    EXPECT_EQ(hObs(decision("a", 40)).note, "40 seeders");
    EXPECT_EQ(hObs(decision("a", std::nullopt)).note, "observed 40 seeders (indexer said ?)");
    EXPECT_EQ(hObs(decision("z", 12)).note, "observed no seeders (indexer said 12)");
    EXPECT_EQ(hObs(decision("z", 12)).points, -100.0);
    EXPECT_EQ(hObs(decision("z", 0)).note, "no seeders");
}

TEST(StreamabilityScorerTest, BitrateBoundaries) {
    // 10 minutes; throughput 2,000,000 B/s; size gives ratio r.
    const struct {
        double ratio;
        double points;
        std::optional<bool> fits;
    } measuredCases[] = {{0.5, 25, true}, {1.0, 5, true}, {1.25, -15, false}, {1.3, -60, false}, {0.8, 15, true}};
    // With 2,000,000 B/s over 600 seconds, ratio 1.25 becomes a size of 1,500,000,000 bytes. A
    // ratio of exactly 1.0 still fits; 1.25 no longer does but costs only 15 points, and 1.3 drops
    // to -60.
    for (const auto& c : measuredCases) {
        const auto size = static_cast<std::int64_t>(c.ratio * 2'000'000.0 * 600.0);
        const auto s = S::score(decision("a", 5, size), episodeInput(2'000'000.0), 0);
        ASSERT_NE(component(s, "bitrate"), nullptr) << c.ratio;
        EXPECT_EQ(component(s, "bitrate")->points, c.points) << c.ratio;
        EXPECT_EQ(s.fitsThroughput, c.fits) << c.ratio;
    }
    // A measured throughput of 0.0 is treated as no measurement, so fitsThroughput stays empty.
    // The first fixed limit is 4,000,000 B/s, and a bitrate equal to it gets no component.
    const auto exactFour = S::score(decision("a", 5, 4'000'000LL * 600), episodeInput(0.0), 0);
    EXPECT_EQ(component(exactFour, "bitrate"), nullptr);
    EXPECT_EQ(exactFour.bitrateBytesPerSecond, 4'000'000.0);
    EXPECT_EQ(exactFour.fitsThroughput, std::nullopt);
    // 600 extra bytes over 600 seconds make 4,000,001 B/s, one step over the limit. The same trick
    // at 8,000,000 B/s below reaches the next penalty.
    const auto above = S::score(decision("a", 5, 4'000'000LL * 600 + 600), episodeInput(), 0);
    EXPECT_EQ(component(above, "bitrate")->points, -20);
    EXPECT_EQ(component(above, "bitrate")->note,
              "bitrate 32.0 Mbit/s is likely above a typical 16.0 Mbit/s connection");
    EXPECT_EQ(component(S::score(decision("a", 5, 8'000'000LL * 600 + 600), episodeInput(), 0), "bitrate")->points,
              -40);
    // A season pack's size covers more than the wanted episode, so no runtime applies and no
    // bitrate is derived from it.
    const auto pack = S::score(decision("a", 5, 1000, MediaKind::seasonPack), episodeInput(), 0);
    EXPECT_EQ(pack.bitrateBytesPerSecond, std::nullopt);
}

TEST(StreamabilityScorerTest, ContainerProfileSourceAndLatency) {
    auto input = episodeInput();
    auto d = decision("a", 5);
    d.rank = 1;
    // An explicit override beats the file list, even when it says unknown: "x.mp4" is not
    // consulted and no container component appears.
    input.containerOverrides[d.id()] = ContainerKind::unknown;
    input.metadataFiles[d.id()] = {"x.mp4"};
    input.observedLatencySeconds = std::map<std::string, double>{{d.id(), 20.0}};
    auto s = S::score(d, input, 0);
    EXPECT_EQ(s.container, ContainerKind::unknown);
    EXPECT_EQ(component(s, "container"), nullptr);
    EXPECT_EQ(component(s, "profile")->points, 16);
    EXPECT_EQ(component(s, "profile")->note, "rank #1 in your profile");
    // The source component is present with 0 points, unlike the container one, which is left out
    // altogether.
    EXPECT_EQ(component(s, "source")->points, 0);
    EXPECT_EQ(component(s, "responsiveness")->points, -10);
    EXPECT_EQ(component(s, "responsiveness")->note, "probe answered in 20.0s");
    // Reasons open with the quality tier and end with the responsiveness note.
    EXPECT_EQ(s.explanation.reasons.front(), displayName(QualityTier::webDL1080p));
    EXPECT_EQ(s.explanation.reasons.back(), "probe answered in 20.0s");

    // With the override gone, the metadata file name decides the container. A fast probe of 1.0
    // second and a rank of 5 are too ordinary to earn a component.
    input.containerOverrides.clear();
    (*input.observedLatencySeconds)[d.id()] = 1.0;
    d.rank = 5;
    s = S::score(d, input, 0);
    EXPECT_EQ(s.container, ContainerKind::mp4);
    EXPECT_EQ(component(s, "container")->points, 6);
    EXPECT_EQ(component(s, "profile"), nullptr);
    EXPECT_EQ(component(s, "responsiveness"), nullptr);
    // A file list with no recognised container falls through to the one parsed from the release
    // name.
    input.metadataFiles[d.id()] = {"readme.txt"};
    d.candidate.parsed.container = "avi";
    EXPECT_EQ(S::score(d, input, 0).container, ContainerKind::avi);
}

TEST(StreamabilityScorerTest, PackAdvice) {
    const auto episodes = episodeInput();
    auto pack = [](std::int64_t seeders, MediaKind kind = MediaKind::seasonPack) {
        auto d = decision("p", seeders, std::nullopt, kind);
        d.isPack = true;
        return d;
    };
    // The last argument is the best seeder count among single episodes. For a wanted episode, a
    // pack needs at least four times that count and at least 10 seeders: 10 against 2 passes,
    // while 9 against 2 clears 8 but misses the floor.
    EXPECT_EQ(S::packAdvice(decision("a", 5), episodes, 0)->points, 10);
    EXPECT_EQ(S::packAdvice(pack(10), episodes, 2)->points, 5);
    EXPECT_EQ(S::packAdvice(pack(9), episodes, 2)->points, -12);
    EXPECT_EQ(S::packAdvice(pack(40), episodes, 10)->note,
              "season pack is much healthier than single episodes (40 vs 10 seeders)");
    // 39 is one short of 4 * 10.
    EXPECT_EQ(S::packAdvice(pack(39), episodes, 10)->points, -12);
    // Four times this count does not fit in 64 bits, so the comparison has to avoid overflow and
    // still find the pack weaker.
    EXPECT_EQ(S::packAdvice(pack(39), episodes, std::numeric_limits<std::int64_t>::max())->points, -12);
    StreamabilityInput season{WantedItem::season("Show", 1)};
    // For a wanted season the preference turns round: packs gain, single episodes lose 40, and the
    // thin-swarm note stops at 3 seeders.
    EXPECT_EQ(S::packAdvice(pack(2), season, 0)->note, "season pack, but a thin swarm");
    EXPECT_EQ(S::packAdvice(pack(3), season, 0)->points, 25);
    EXPECT_EQ(S::packAdvice(decision("a", 5), season, 0)->points, -40);
    EXPECT_EQ(S::packAdvice(pack(3, MediaKind::completeSeries), season, 0)->points, 12);
    StreamabilityInput movie{WantedItem::movie("Film", 2000)};
    EXPECT_EQ(S::packAdvice(decision("a", 5, std::nullopt, MediaKind::movie), movie, 0), std::nullopt);
}

TEST(StreamabilityScorerTest, RankOrdersAcceptedAndTiesOnKnownBitrate) {
    auto known = decision("known", std::nullopt, 600'000'000);  // 1,000,000 B/s: no bitrate component
    auto unknown = decision("unknown", std::nullopt, std::nullopt);
    auto rejected = decision("rejected", 500, 100);
    rejected.rejections = {Rejection::Sample{}};
    // Both accepted decisions score the same, and the unknown size comes first in the input, so
    // known can lead only through the tie-break on bitrate. The rejected one has 500 seeders but
    // is dropped before ranking.
    const auto scores = S::rank({unknown, rejected, known}, episodeInput());
    ASSERT_EQ(scores.size(), 2u);
    EXPECT_EQ(scores[0].id(), known.id());
    EXPECT_EQ(scores[0].explanation.headline, "Best to stream");
    EXPECT_EQ(scores[1].explanation.headline, "Streamable");
    EXPECT_TRUE(S::rank({rejected}, episodeInput()).empty());
}

TEST(StreamabilityScorerTest, SmallerVersion) {
    auto current = decision("cur", 50, 6'000'000'000);      // 10,000,000 B/s over 10 minutes
    auto fitsExactly = decision("fit", 20, 4'800'000'000);  // 8,000,000 B/s
    fitsExactly.rank = 3;
    auto lighter = decision("light", 20, 1'200'000'000);
    lighter.rank = 2;
    auto noSeeders = decision("none", 0, 100);
    // noSeeders is by far the smallest at 100 bytes, yet a release with zero seeders is no
    // alternative.
    const std::vector<ReleaseDecision> among{current, fitsExactly, lighter, noSeeders};

    auto result = S::smallerVersion(current, among, episodeInput(10'000'000.0));
    ASSERT_TRUE(result);
    EXPECT_EQ(result->id(), lighter.id());  // both fit; the better rank wins
    EXPECT_EQ(result->explanation.headline, "Try a smaller version");
    // 1,200,000,000 bytes over 600 seconds are 2,000,000 B/s, or 16.0 Mbit/s.
    EXPECT_EQ(result->explanation.reasons[1],
              "bitrate 16.0 Mbit/s fits your measured 80.0 Mbit/s (current 80.0 Mbit/s)");
    EXPECT_EQ(result->explanation.reasons[2], "20 seeders");

    // The candidate needs headroom: 8,000,000 B/s is exactly 80% of the measured 10,000,000 and
    // still counts as fitting.
    auto tight = S::smallerVersion(current, {current, fitsExactly}, episodeInput(10'000'000.0));
    EXPECT_EQ(tight->id(), fitsExactly.id());
    // When nothing fits, a smaller release is still offered and the reason says so. rfind with
    // position 0 makes this a prefix check.
    auto none = S::smallerVersion(current, {current, fitsExactly}, episodeInput(1'000'000.0));
    EXPECT_EQ(none->explanation.reasons[1].rfind("nothing fits your measured 8.0 Mbit/s with headroom", 0), 0u);
    auto unmeasured = S::smallerVersion(current, {fitsExactly, lighter}, episodeInput());
    EXPECT_EQ(unmeasured->id(), lighter.id());
    EXPECT_EQ(S::smallerVersion(current, {current, noSeeders}, episodeInput()), std::nullopt);
    StreamabilityInput season{WantedItem::season("Show", 1, 10, 10.0)};
    // The advice is given for a wanted episode; a wanted season gets none even with a runtime and
    // the same candidates.
    EXPECT_EQ(S::smallerVersion(current, among, season), std::nullopt);
}

}  // namespace
}  // namespace pellora::core
