/*
 * Turns a parsed release into a single quality tier and supplies each tier's label, nominal
 * resolution and default size limits. The source picks a family of tiers, the resolution picks the
 * member within it, and the video codec decides only when the resolution is missing. The tables
 * are indexed directly by the tier's numeric value, so their rows must stay in the order of the
 * enum.
 */
#include "core/release/QualityTier.hpp"

#include "base/HashCombine.hpp"

namespace pellora::core {

namespace {

// Indexed by rank. A list that is too short would still compile and leave empty labels at the end,
// so a tier added to the enum needs its entry here at the same position, as well as in
// kResolutions and defaults().
constexpr std::array<std::string_view, 20> kDisplayNames{
    "Unknown quality", "Pre-release (CAM/TS)", "SDTV",        "DVD",         "480p WEBRip",  "480p WEB-DL",
    "720p HDTV",       "720p WEBRip",          "720p WEB-DL", "720p Bluray", "1080p HDTV",   "1080p WEBRip",
    "1080p WEB-DL",    "1080p Bluray",         "1080p Remux", "2160p HDTV",  "2160p WEBRip", "2160p WEB-DL",
    "2160p Bluray",    "2160p Remux"};

constexpr std::array<int, 20> kResolutions{0,    0,    480,  480,  480,  480,  720,  720,  720,  720,
                                           1080, 1080, 1080, 1080, 1080, 2160, 2160, 2160, 2160, 2160};

// An empty optional compares unequal to each of these codecs, so an unknown codec does not count
// as SD.
bool isSdCodec(const std::optional<VideoCodec>& codec) {
    return codec == VideoCodec::xvid || codec == VideoCodec::divx || codec == VideoCodec::mpeg2;
}

// The tier of a family at 480p (576p and unknown resolutions too), 720p, 1080p and 2160p.
QualityTier byResolution(const std::optional<Resolution>& r, QualityTier sd, QualityTier hd720, QualityTier hd1080,
                         QualityTier uhd) {
    if (r == Resolution::p720) return hd720;
    if (r == Resolution::p1080) return hd1080;
    if (r == Resolution::p2160) return uhd;
    return sd;
}

}  // namespace

std::string_view displayName(QualityTier tier) { return kDisplayNames[static_cast<std::size_t>(tier)]; }
int resolution(QualityTier tier) { return kResolutions[static_cast<std::size_t>(tier)]; }

QualityTier deriveQualityTier(const ParsedRelease& release) {
    using T = QualityTier;
    const auto& r = release.resolution;
    if (!release.source) {
        // With neither source nor resolution, an SD codec is the only clue left, and it gives dvd.
        if (!r) return isSdCodec(release.videoCodec) ? T::dvd : T::unknown;
        // A known resolution without a source is ranked as WEB-DL: a bare 1080p release becomes
        // webDL1080p.
        return byResolution(r, T::webDL480p, T::webDL720p, T::webDL1080p, T::webDL2160p);
    }
    switch (*release.source) {
        case Source::webDL:
            return byResolution(r, T::webDL480p, T::webDL720p, T::webDL1080p, T::webDL2160p);
        case Source::webRip:
            return byResolution(r, T::webRip480p, T::webRip720p, T::webRip1080p, T::webRip2160p);
        case Source::bluRay:
            // Must come before byResolution, which would treat the missing resolution as SD and
            // return dvd. A Blu-ray source at 480p does end up as dvd.
            if (!r) return T::bluray1080p;
            return byResolution(r, T::dvd, T::bluray720p, T::bluray1080p, T::bluray2160p);
        case Source::remux:
            // There are only two remux tiers, so anything but 2160p, a missing resolution or 720p
            // included, becomes remux1080p.
            return r == Resolution::p2160 ? T::remux2160p : T::remux1080p;
        case Source::hdtv:
            // Without a resolution, an SD codec points to sdtv; otherwise the lowest HD tier of
            // the family is assumed.
            if (!r) return isSdCodec(release.videoCodec) ? T::sdtv : T::hdtv720p;
            return byResolution(r, T::sdtv, T::hdtv720p, T::hdtv1080p, T::hdtv2160p);
        case Source::sdtv:
        case Source::vhs:
            // From here on the source alone decides, whatever resolution was parsed: a DVD source
            // marked 1080p is still dvd.
            return T::sdtv;
        case Source::dvd:
            return T::dvd;
        case Source::cam:
        case Source::telesync:
        case Source::telecine:
        case Source::screener:
        case Source::workprint:
            return T::preRelease;
    }
    // Reached only by a source value that no case names. The switch has no default, so compilers
    // that check enum switches can point out a missing case.
    return T::unknown;
}

const std::array<QualityDefinition, 20>& QualityDefinition::defaults() {
    using T = QualityTier;
    // Columns are tier, minimum, preferred and maximum. For hdtv720p, 60 minutes of runtime means
    // at least 240 MB, 2100 MB preferred and at most 9000 MB. The table is built on first use and
    // lives until the program ends, so references into it stay valid.
    static const std::array<QualityDefinition, 20> table{{
        {T::unknown, 0, 50, std::nullopt},
        {T::preRelease, 0, 20, 200},
        {T::sdtv, 2, 15, 60},
        {T::dvd, 3, 25, 100},
        {T::webRip480p, 3, 15, 100},
        {T::webDL480p, 3, 15, 100},
        {T::hdtv720p, 4, 35, 150},
        {T::webRip720p, 4, 35, 150},
        {T::webDL720p, 4, 35, 150},
        {T::bluray720p, 8, 50, 250},
        {T::hdtv1080p, 8, 60, 250},
        {T::webRip1080p, 8, 60, 350},
        {T::webDL1080p, 8, 60, 350},
        {T::bluray1080p, 15, 100, 450},
        {T::remux1080p, 60, 250, std::nullopt},
        {T::hdtv2160p, 30, 150, 700},
        {T::webRip2160p, 30, 200, 800},
        {T::webDL2160p, 30, 200, 800},
        {T::bluray2160p, 60, 300, 1200},
        {T::remux2160p, 120, 500, std::nullopt},
    }};
    return table;
}

const QualityDefinition& QualityDefinition::defaultDefinition(QualityTier tier) {
    // Picks the row by position without checking its tier field, so a row out of rank order would
    // silently give another tier's sizes.
    return defaults()[static_cast<std::size_t>(tier)];
}

}  // namespace pellora::core

std::size_t std::hash<pellora::core::QualityDefinition>::operator()(
    const pellora::core::QualityDefinition& d) const noexcept {
    // Equal floats hash alike: +0 and -0 compare equal, so both hash as +0.
    const auto value = [](double v) { return v == 0 ? 0.0 : v; };
    std::size_t seed = 0;
    pellora::base::hashCombine(seed, d.tier);
    pellora::base::hashCombine(seed, value(d.minMBPerMinute));
    pellora::base::hashCombine(seed, value(d.preferredMBPerMinute));
    // Keeps "no maximum" distinct from a maximum of 0.
    pellora::base::hashCombine(seed, d.maxMBPerMinute.has_value());
    if (d.maxMBPerMinute) pellora::base::hashCombine(seed, value(*d.maxMBPerMinute));
    return seed;
}
