/*
 * Gathers what is known about a file being imported and turns it into values for its database row
 * and its library name. The parsed names come first, and their result feeds the quality step,
 * where the probed picture size can stand in for a missing resolution. The stored line count is
 * then taken from that quality. The naming context takes the same parsed facts, not the effective
 * resolution, along with the target's episodes in sorted order. The functions share no state, so
 * each result depends on the arguments alone.
 */
#include "engine/import/ImportFacts.hpp"

#include <algorithm>

#include "base/Date.hpp"
#include "core/naming/NamingConfig.hpp"
#include "core/release/ReleaseParser.hpp"

namespace pellora::engine {

using core::QualityTier;

core::ParsedRelease releaseFacts(std::string_view releaseName, std::string_view fileName) {
    core::ParsedRelease facts = core::ReleaseParser::parse(releaseName);
    const core::ParsedRelease file = core::ReleaseParser::parseFileName(fileName);
    // Each field falls back on its own, and a list is taken whole or not at all: one language in
    // the release name keeps out two in the file name. Fields not listed here stay as the release
    // name gave them.
    if (!facts.resolution) facts.resolution = file.resolution;
    if (!facts.source) facts.source = file.source;
    if (!facts.videoCodec) facts.videoCodec = file.videoCodec;
    if (facts.hdr.empty()) facts.hdr = file.hdr;
    if (facts.audioCodecs.empty()) facts.audioCodecs = file.audioCodecs;
    if (facts.languages.empty()) facts.languages = file.languages;
    if (facts.editions.empty()) facts.editions = file.editions;
    if (facts.flags.empty()) facts.flags = file.flags;
    if (!facts.audioChannels) facts.audioChannels = file.audioChannels;
    if (!facts.releaseGroup) facts.releaseGroup = file.releaseGroup;
    if (!facts.streamingService) facts.streamingService = file.streamingService;
    // Version 1 counts as not stated. A file name's 2 replaces it, but a release name's 2 stands
    // even if the file name says 3.
    if (facts.version == 1) facts.version = file.version;
    return facts;
}

FileQuality fileQuality(const core::ParsedRelease& facts, const core::MediaInfo& media) {
    FileQuality quality;
    quality.resolution = facts.resolution;
    // The picture size is a fallback and needs both width and height; with one missing the
    // resolution stays unset.
    if (!quality.resolution && media.width && media.height) {
        quality.resolution = core::closestResolution(*media.width, *media.height);
    }
    // The tier is derived from a copy that carries the effective resolution, so a name without one
    // can still get a tier that matches the picture, and the caller's facts stay unchanged.
    core::ParsedRelease effective = facts;
    effective.resolution = quality.resolution;
    quality.tier = core::deriveQualityTier(effective);
    return quality;
}

std::optional<std::int64_t> storedResolution(const FileQuality& quality) {
    // A known resolution wins over the tier. Without one, webDL720p gives 720, and dvd gives 480
    // like the other standard-definition tiers.
    if (quality.resolution) return rawValue(*quality.resolution);
    switch (quality.tier) {
        case QualityTier::unknown:
        case QualityTier::preRelease:
            return std::nullopt;
        case QualityTier::sdtv:
        case QualityTier::dvd:
        case QualityTier::webRip480p:
        case QualityTier::webDL480p:
            return 480;
        case QualityTier::hdtv720p:
        case QualityTier::webRip720p:
        case QualityTier::webDL720p:
        case QualityTier::bluray720p:
            return 720;
        case QualityTier::hdtv1080p:
        case QualityTier::webRip1080p:
        case QualityTier::webDL1080p:
        case QualityTier::bluray1080p:
        case QualityTier::remux1080p:
            return 1080;
        case QualityTier::hdtv2160p:
        case QualityTier::webRip2160p:
        case QualityTier::webDL2160p:
        case QualityTier::bluray2160p:
        case QualityTier::remux2160p:
            return 2160;
    }
    // A tier that no case names has no line count to store.
    return std::nullopt;
}

core::NamingContext namingContext(const ImportTargetResolution& target, const core::ParsedRelease& facts,
                                  const core::MediaInfo& media, const std::filesystem::path& source) {
    // Sorted as a copy because the target is const. Episodes given as season 1 episode 3, then
    // episode 2, are named 2, 3, with season and air date taken from episode 2.
    std::vector<core::Episode> sorted = target.episodes;
    std::stable_sort(sorted.begin(), sorted.end(), [](const core::Episode& a, const core::Episode& b) {
        if (a.seasonNumber != b.seasonNumber) return a.seasonNumber < b.seasonNumber;
        return a.episodeNumber < b.episodeNumber;
    });
    std::optional<std::int64_t> season;
    std::optional<core::AirDate> airDate;
    if (!sorted.empty()) {
        season = sorted.front().seasonNumber;
        if (sorted.front().airDate) {
            // Split in UTC like every other date of the system; local time would name a daily
            // episode a day early west of Greenwich.
            const base::CalendarDay day = base::utcCalendarDay(*sorted.front().airDate);
            airDate = core::AirDate{day.year, static_cast<std::int64_t>(day.month), static_cast<std::int64_t>(day.day)};
        }
    }
    std::vector<std::int64_t> episodes;
    // Episodes without an absolute number or a title are left out, so these lists can be shorter
    // than the episode list and must not be paired with it by index.
    std::vector<std::int64_t> absolute;
    std::vector<std::string> titles;
    for (const core::Episode& episode : sorted) {
        episodes.push_back(episode.episodeNumber);
        if (episode.absoluteNumber) absolute.push_back(*episode.absoluteNumber);
        if (episode.title) titles.push_back(*episode.title);
    }
    std::string extension = source.extension().string();
    if (!extension.empty()) extension.erase(0, 1);
    return core::NamingContext(target.title.kind == core::TitleKind::series ? core::NamingContext::Kind::episode
                                                                            : core::NamingContext::Kind::movie,
                               target.title.title, target.title.year,
                               target.title.seriesType.value_or(core::SeriesType::standard), season,
                               std::move(episodes), std::move(absolute), airDate, std::move(titles), facts, media,
                               source.filename().string(), std::move(extension));
}

}  // namespace pellora::engine
