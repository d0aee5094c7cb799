#pragma once
// The fourteen custom formats the application ships with. Their ids are fixed
// ("70656C6C-0000-4000-8000-" and the number in twelve digits), so scores stored in quality profiles
// keep pointing at the same format on every launch. Built once on first use (thread-safe), immutable.

#include <vector>

#include "core/decisions/CustomFormatConfig.hpp"

namespace pellora::core::BuiltInFormats {

const CustomFormatConfig& dolbyVision();
const CustomFormatConfig& hdr10Plus();
const CustomFormatConfig& hdr10();
const CustomFormatConfig& atmos();
const CustomFormatConfig& losslessAudio();
const CustomFormatConfig& hevc();
const CustomFormatConfig& properRepack();
const CustomFormatConfig& freeleech();
const CustomFormatConfig& hardcodedSubs();
const CustomFormatConfig& threeD();
const CustomFormatConfig& lowQualityGroups();
const CustomFormatConfig& dualAudio();
const CustomFormatConfig& animeWebGroups();
const CustomFormatConfig& animeBDGroups();

// All fourteen, in the order above (numbers 1 to 14).
const std::vector<CustomFormatConfig>& all();

}  // namespace pellora::core::BuiltInFormats
