#pragma once
// Scores accepted releases for watching at once while they download (swarm health, bitrate against
// the connection, container, pack fit, profile rank, link kind, responsiveness), orders them and
// explains each score; also offers a smaller alternative to a release too heavy to stream.
// Pure functions: no state, no clock, no I/O.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/decisions/ContainerKind.hpp"
#include "core/decisions/ReleaseDecision.hpp"
#include "core/decisions/WantedItem.hpp"

namespace pellora::core {

// What a streamability run knows of the network and of each release's files, keyed by release id.
struct StreamabilityInput {
    WantedItem wanted;
    std::optional<double> measuredThroughputBytesPerSecond;  // absent, zero or negative: not measured
    std::map<std::string, ContainerKind> containerOverrides;
    std::map<std::string, std::vector<std::string>> metadataFiles;
    std::optional<std::map<std::string, std::int64_t>> observedSeeders;
    std::optional<std::map<std::string, double>> observedLatencySeconds;
};

struct StreamabilityComponent {
    std::string name;
    double points = 0;
    std::string note;
    friend bool operator==(const StreamabilityComponent&, const StreamabilityComponent&) = default;
};

struct StreamabilityScore {
    ReleaseDecision decision;
    double total = 0;
    std::vector<StreamabilityComponent> components;
    std::optional<double> bitrateBytesPerSecond;
    std::optional<bool> fitsThroughput;
    ContainerKind container = ContainerKind::unknown;
    DecisionExplanation explanation;

    std::string id() const { return decision.id(); }
    friend bool operator==(const StreamabilityScore&, const StreamabilityScore&) = default;
};

namespace StreamabilityScorer {

inline constexpr double headroomRatio = 0.8;
inline constexpr double defaultThroughputBytesPerSecond = 2'000'000;

// Scores the accepted decisions and returns them best for streaming first.
std::vector<StreamabilityScore> rank(const std::vector<ReleaseDecision>& decisions, const StreamabilityInput& input);
// Scores one decision, whatever its rejections.
StreamabilityScore score(const ReleaseDecision& decision, const StreamabilityInput& input,
                         std::int64_t bestSingleSeeders);
// The optional "pack" component: how well what the release covers fits what is wanted.
std::optional<StreamabilityComponent> packAdvice(const ReleaseDecision& decision, const StreamabilityInput& input,
                                                 std::int64_t bestSingleSeeders);
// A smaller accepted alternative to `current` within `among`, headed "Try a smaller version".
std::optional<StreamabilityScore> smallerVersion(const ReleaseDecision& current,
                                                 const std::vector<ReleaseDecision>& among,
                                                 const StreamabilityInput& input);
// The container of one candidate: the caller's override, then its torrent file names, then its name.
ContainerKind resolveContainer(const ReleaseCandidate& candidate, const StreamabilityInput& input);

}  // namespace StreamabilityScorer

}  // namespace pellora::core
