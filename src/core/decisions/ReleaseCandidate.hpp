#pragma once
// One search result together with the parse of its name: the unit the decision engine judges and
// ranks and custom formats test. A plain value, free to copy and to hand between threads.

#include <cstddef>
#include <functional>
#include <string>

#include "core/records/IndexerRelease.hpp"
#include "core/release/ParsedRelease.hpp"

namespace pellora::core {

struct ReleaseCandidate {
    IndexerRelease release;
    ParsedRelease parsed;

    ReleaseCandidate() = default;
    // Parses the release title the way ReleaseParser::parse does (a title holding "/" as a path).
    explicit ReleaseCandidate(IndexerRelease release);
    // Takes both as given; the parse is not checked against the title.
    ReleaseCandidate(IndexerRelease release, ParsedRelease parsed)
        : release(std::move(release)), parsed(std::move(parsed)) {}

    // The release's own id: the indexer's lower-case UUID, ":", the guid.
    std::string id() const { return release.id(); }

    friend bool operator==(const ReleaseCandidate&, const ReleaseCandidate&) = default;
};

}  // namespace pellora::core

template <>
struct std::hash<pellora::core::ReleaseCandidate> {
    std::size_t operator()(const pellora::core::ReleaseCandidate& candidate) const noexcept;
};
