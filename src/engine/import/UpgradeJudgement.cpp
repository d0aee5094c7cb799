/*
 * Finds the library files that compete with a new file and picks those it may replace. The list
 * from existingFiles goes to replaceableFiles, which rates each old file through storedTier and
 * compares it with the new tier. The two treat episodes differently: sharing one episode makes a
 * series file a competitor, but it can be replaced only when the new file covers all of its
 * episodes.
 */
#include "engine/import/UpgradeJudgement.hpp"

#include <algorithm>
#include <unordered_set>

#include "base/RawValue.hpp"
#include "core/records/db/Record.hpp"
#include "core/release/ReleaseParser.hpp"

namespace pellora::engine {

std::vector<PreviousFile> existingFiles(core::SqlConnection& connection, const ImportTargetResolution& target) {
    const std::vector<base::Uuid> targetIDs = target.episodeIDs();
    const std::unordered_set<base::Uuid> wanted(targetIDs.begin(), targetIDs.end());
    const bool series = target.title.kind == core::TitleKind::series;
    std::vector<PreviousFile> result;
    for (core::MediaFile& row : core::fetchRecords<core::MediaFile>(connection, "WHERE titleId = ?", target.title.id)) {
        PreviousFile file{std::move(row), {}};
        for (const core::MediaFileEpisode& link :
             core::fetchRecords<core::MediaFileEpisode>(connection, "WHERE mediaFileId = ?", file.record.id)) {
            file.episodeIDs.push_back(link.episodeId);
        }
        // A series file without episode links shares nothing with the target and is dropped here.
        // For a movie every file of the title is kept.
        if (series && std::none_of(file.episodeIDs.begin(), file.episodeIDs.end(),
                                   [&](const base::Uuid& id) { return wanted.contains(id); })) {
            continue;
        }
        result.push_back(std::move(file));
    }
    return result;
}

core::QualityTier storedTier(const core::MediaFile& file) {
    // The parsed quality name is the base, and a missing name parses as empty text. Each stored
    // column below overrides its part only when its value is recognised, so an unknown one leaves
    // the parsed part standing.
    core::ParsedRelease parsed = core::ReleaseParser::parse(file.qualityName.value_or(""));
    if (file.resolution) {
        if (const auto resolution = core::resolutionFromRawValue(*file.resolution)) parsed.resolution = resolution;
    }
    if (file.source) {
        if (const auto source = base::fromRawValue<core::Source>(*file.source)) parsed.source = source;
    }
    if (file.videoCodec) {
        if (const auto codec = base::fromRawValue<core::VideoCodec>(*file.videoCodec)) parsed.videoCodec = codec;
    }
    return core::deriveQualityTier(parsed);
}

std::vector<PreviousFile> replaceableFiles(const std::vector<PreviousFile>& existing,
                                           const ImportTargetResolution& target, core::QualityTier newTier,
                                           const std::optional<core::QualityProfileConfig>& profile) {
    std::vector<PreviousFile> replaced;
    if (existing.empty()) return replaced;
    const std::vector<base::Uuid> targetIDs = target.episodeIDs();
    const std::unordered_set<base::Uuid> covered(targetIDs.begin(), targetIDs.end());
    const bool series = target.title.kind == core::TitleKind::series;
    for (const PreviousFile& file : existing) {
        // A file that also holds an episode the new file lacks is never replaced.
        if (series && !std::all_of(file.episodeIDs.begin(), file.episodeIDs.end(),
                                   [&](const base::Uuid& id) { return covered.contains(id); })) {
            continue;
        }
        const core::QualityTier oldTier = storedTier(file.record);
        bool replace = false;
        if (profile) {
            if (!profile->upgradeAllowed) {
                replace = false;
            } else {
                const auto newGroup = profile->groupIndex(newTier);
                const auto oldGroup = profile->groupIndex(oldTier);
                // Groups decide when the profile places both tiers: group 1 gives way to group 3,
                // while two tiers in the same group tie and the old file stays, even if their
                // ranks differ. If either tier has no group, plain rank decides.
                replace = newGroup && oldGroup ? *oldGroup < *newGroup : core::rank(oldTier) < core::rank(newTier);
            }
        } else {
            replace = core::rank(oldTier) < core::rank(newTier);
        }
        if (replace) replaced.push_back(file);
    }
    return replaced;
}

}  // namespace pellora::engine
