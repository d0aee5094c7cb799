#pragma once
// What a naming template would produce for five built-in sample files (a movie, an episode, a
// two-episode file, a daily show and an anime episode), with the template's issues, for the settings
// screens. Pure values; each call builds its samples afresh.

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "base/RawValue.hpp"
#include "core/naming/NamingConfig.hpp"
#include "core/naming/NamingContext.hpp"
#include "core/naming/NamingTemplate.hpp"
#include "core/naming/RenderedName.hpp"

namespace pellora::core {

struct NamingPreview {
    enum class Sample { movie, episode, multiEpisode, daily, anime };

    Sample sample = Sample::movie;
    std::string templateText;
    RenderedName rendered;
    std::vector<NamingIssue> issues;

    Sample id() const { return sample; }
    // "Would produce: " and the rendered path.
    std::string sentence() const;

    static std::string_view label(Sample sample);
    static NamingContext context(Sample sample);
    static NamingPreview preview(std::string_view templateText, Sample sample, const NamingConfig& config);
    // One preview per sample, in sample order, each of the configuration's template for that sample.
    static std::vector<NamingPreview> previews(const NamingConfig& config);

    friend bool operator==(const NamingPreview&, const NamingPreview&) = default;
};

}  // namespace pellora::core

namespace pellora::base {

template <>
struct RawValueNames<core::NamingPreview::Sample> {
    static constexpr std::array<std::string_view, 5> names{"movie", "episode", "multiEpisode", "daily", "anime"};
};

}  // namespace pellora::base
