#pragma once
// The five ready-made quality profiles (Efficient, Balanced, Best, Anime, Remux). Their ids are fixed
// ("70656C6C-0001-4000-8000-" and the number in twelve digits) and their scores point at the built-in
// custom formats. Built once on first use (thread-safe), immutable.

#include <vector>

#include "core/release/QualityProfileConfig.hpp"

namespace pellora::core::QualityProfilePresets {

const QualityProfileConfig& efficient();
const QualityProfileConfig& balanced();
const QualityProfileConfig& best();
const QualityProfileConfig& anime();
const QualityProfileConfig& remux();

// All five in the order efficient, balanced, best, anime, remux.
const std::vector<QualityProfileConfig>& all();

}  // namespace pellora::core::QualityProfilePresets
