/*
 * Expands a compact table of presets into full quality profiles. Rows are numbered from 1 in table
 * order and each is built into a profile with an id made from its number. The finished vector is
 * kept for the life of the process, and the named accessors return references into it by position.
 * Row order therefore decides both a profile's id and which accessor returns it.
 */
#include "core/decisions/QualityProfilePresets.hpp"

#include <fmt/format.h>

#include "core/decisions/BuiltInFormats.hpp"

namespace pellora::core::QualityProfilePresets {
namespace {

using T = QualityTier;
using Scores = std::vector<std::pair<const CustomFormatConfig*, std::int64_t>>;

// One table row, holding only what differs between presets; build fills in the settings they
// share. Scores refer to the built-in formats by pointer, and only the format's id ends up in the
// profile.
struct Preset {
    const char* name;
    std::set<QualityTier> allowed;
    QualityTier cutoff;
    std::int64_t upgradeUntil;
    SizePreference size;
    Scores scores;
};

QualityProfileConfig build(int number, const Preset& preset) {
    QualityProfileConfig profile;
    // Twelve-digit padding gives the text the full length of a UUID, so the parse result can be
    // dereferenced directly: number 1 gives 70656C6C-0001-4000-8000-000000000001.
    profile.id = *base::Uuid::parse(fmt::format("70656C6C-0001-4000-8000-{:012d}", number));
    profile.name = preset.name;
    profile.groups = QualityProfileConfig::standardGroups(preset.allowed);
    profile.upgradeAllowed = true;
    profile.cutoff = preset.cutoff;
    // A minimum of 0 is what makes the -10000 scores act as refusals. All the positive scores in
    // the Best row add up to 560, far too little to offset one of them, whereas Anime's -50 for
    // hardcoded subtitles can be outweighed by its 100 for animeBDGroups.
    profile.minFormatScore = 0;
    profile.upgradeUntilFormatScore = preset.upgradeUntil;
    profile.minFormatScoreIncrement = 1;
    profile.sizePreference = preset.size;
    // Every preset refuses 3D and low-quality groups outright.
    Scores scores{{&BuiltInFormats::threeD(), -10000}, {&BuiltInFormats::lowQualityGroups(), -10000}};
    scores.insert(scores.end(), preset.scores.begin(), preset.scores.end());
    // Scores are keyed by the format's id in upper-case text, so a lookup has to use the same
    // form.
    for (const auto& [format, score] : scores) profile.formatScores.emplace(format->id.upperText(), score);
    return profile;
}

std::vector<QualityProfileConfig> buildAll() {
    namespace F = BuiltInFormats;
    // Add new rows at the end. A row placed before Best would turn Best from number 3 into 4, and
    // seeding, which matches by id, would take the old Best row in a database for a different
    // preset.
    const Preset presets[] = {
        {"Efficient",
         {T::hdtv720p, T::webRip720p, T::webDL720p, T::hdtv1080p, T::webRip1080p, T::webDL1080p, T::bluray1080p},
         T::webDL1080p,
         60,
         SizePreference::smaller,
         {{&F::hevc(), 60}, {&F::properRepack(), 5}, {&F::freeleech(), 5}, {&F::hardcodedSubs(), -10000}}},
        {"Balanced",
         {T::hdtv720p, T::webRip720p, T::webDL720p, T::bluray720p, T::hdtv1080p, T::webRip1080p, T::webDL1080p,
          T::bluray1080p},
         T::bluray1080p,
         50,
         SizePreference::nearPreferred,
         {{&F::hdr10(), 20},
          {&F::atmos(), 20},
          {&F::losslessAudio(), 10},
          {&F::properRepack(), 5},
          {&F::freeleech(), 5},
          {&F::hardcodedSubs(), -10000}}},
        {"Best",
         {T::webDL1080p, T::webRip1080p, T::bluray1080p, T::remux1080p, T::webRip2160p, T::webDL2160p, T::bluray2160p,
          T::remux2160p},
         T::bluray2160p,
         300,
         SizePreference::larger,
         {{&F::dolbyVision(), 150},
          {&F::hdr10Plus(), 120},
          {&F::hdr10(), 100},
          {&F::atmos(), 100},
          {&F::losslessAudio(), 75},
          {&F::properRepack(), 10},
          {&F::freeleech(), 5},
          {&F::hardcodedSubs(), -10000}}},
        {"Anime",
         {T::hdtv720p, T::webRip720p, T::webDL720p, T::bluray720p, T::webRip1080p, T::webDL1080p, T::bluray1080p},
         T::bluray1080p,
         150,
         SizePreference::nearPreferred,
         {{&F::hevc(), 15},
          {&F::properRepack(), 10},
          {&F::hardcodedSubs(), -50},
          {&F::dualAudio(), 30},
          {&F::animeWebGroups(), 75},
          {&F::animeBDGroups(), 100}}},
        {"Remux",
         {T::remux1080p, T::remux2160p},
         T::remux2160p,
         300,
         SizePreference::larger,
         {{&F::dolbyVision(), 150},
          {&F::hdr10Plus(), 120},
          {&F::hdr10(), 100},
          {&F::atmos(), 100},
          {&F::losslessAudio(), 75},
          {&F::properRepack(), 10},
          {&F::hardcodedSubs(), -10000}}},
    };
    std::vector<QualityProfileConfig> profiles;
    int number = 1;
    for (const Preset& preset : presets) profiles.push_back(build(number++, preset));
    return profiles;
}

}  // namespace

const std::vector<QualityProfileConfig>& all() {
    static const std::vector<QualityProfileConfig> profiles = buildAll();
    return profiles;
}

// These positions must follow the row order in buildAll.
const QualityProfileConfig& efficient() { return all()[0]; }
const QualityProfileConfig& balanced() { return all()[1]; }
const QualityProfileConfig& best() { return all()[2]; }
const QualityProfileConfig& anime() { return all()[3]; }
const QualityProfileConfig& remux() { return all()[4]; }

}  // namespace pellora::core::QualityProfilePresets
