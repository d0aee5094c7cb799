#pragma once
// The inputs of one rendering of a naming template, and the value of each token for them.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/naming/NamingConfig.hpp"
#include "core/naming/NamingContext.hpp"

namespace pellora::core {

struct NamingRenderState {
    const NamingContext& context;
    const NamingConfig& config;
    std::optional<std::int64_t> episodeTitleLimit;  // characters; set while shortening a file name
    const ParsedRelease& effective;                 // context.effectiveParsed(), computed once
    QualityTier tier;

    // The value of a token given its normalised key and format; empty for an unknown key.
    std::string tokenValue(std::string_view key, const std::optional<std::string>& format) const;
};

// The episode titles without empty entries, joined with " + ".
std::string joinedEpisodeTitles(const NamingContext& context);
// Every scalar that is not a letter, mark or number becomes a space; runs of spaces collapse and the
// ends are trimmed ("S.H.I.E.L.D." gives "S H I E L D").
std::string cleanTitle(std::string_view text);

}  // namespace pellora::core
