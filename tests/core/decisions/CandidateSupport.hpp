/*
 * Fills an IndexerRelease from a title and a set of options, then hands it to ReleaseCandidate, so
 * a test names just the fields it is about.
 */
#pragma once
// Candidates for decision tests, built from a release name the way a search result arrives.

#include <cstdint>
#include <optional>
#include <string>

#include "base/Uuid.hpp"
#include "core/decisions/ReleaseCandidate.hpp"

namespace pellora::test {

inline const base::Uuid kIndexerA = *base::Uuid::parse("11111111-2222-4333-8444-555555555555");

struct ReleaseOptions {
    // Left empty, the size and both factors arrive as unknown, not as zero; a download factor of
    // 0.0 would make the release freeleech.
    std::optional<std::int64_t> size;
    std::optional<double> downloadFactor;
    std::optional<double> uploadFactor;
    std::string guid = "guid-1";
    base::Uuid indexer = kIndexerA;
};

inline core::ReleaseCandidate candidate(const std::string& title, ReleaseOptions options = {}) {
    core::IndexerRelease release;
    release.indexerID = options.indexer;
    release.indexerName = "Test";
    release.title = title;
    release.guid = options.guid;
    release.size = options.size;
    release.downloadVolumeFactor = options.downloadFactor;
    release.uploadVolumeFactor = options.uploadFactor;
    return core::ReleaseCandidate(std::move(release));
}

}  // namespace pellora::test
