// Naming templates are typed by users and their values come from metadata services and file names:
// any bytes, read as a template or as every value, must render a relative path of plain components
// within the length limit, never reading outside the text.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "base/RawValue.hpp"
#include "base/text/Utf8.hpp"
#include "core/naming/NamingConfig.hpp"
#include "core/naming/NamingContext.hpp"
#include "core/naming/NamingPreview.hpp"
#include "core/naming/NamingTemplate.hpp"
#include "core/naming/RenderedName.hpp"

using namespace pellora::core;

namespace {

// The defaults, and two that change every rule a component passes through.
std::vector<NamingConfig> configurations() {
    NamingConfig portable;
    portable.multiEpisodeStyle = MultiEpisodeStyle::duplicate;
    portable.colon = ColonReplacement::lookalike;
    portable.characters = CharacterPolicy::portable;
    portable.spaces = SpaceReplacement::dot;
    portable.maxComponentBytes = 0;  // raised to the smallest limit
    NamingConfig dashes;
    dashes.multiEpisodeStyle = MultiEpisodeStyle::extend;
    dashes.colon = ColonReplacement::dash;
    dashes.spaces = SpaceReplacement::underscore;
    dashes.maxComponentBytes = 60;
    return {NamingConfig::defaults(), portable, dashes};
}

void check(const RenderedName& rendered, const NamingContext& context, const NamingConfig& config, bool utf8) {
    const auto limit = static_cast<std::size_t>(std::max<std::int64_t>(config.maxComponentBytes, 32));
    if (rendered.components.empty()) std::abort();
    for (const std::string& component : rendered.components) {
        if (component.empty() || component == "." || component == ".." || component.size() > limit) std::abort();
        if (component.find('/') != std::string::npos || component.find('\0') != std::string::npos) std::abort();
        if (utf8 && !pellora::base::isValidUtf8(component)) std::abort();
    }
    // The file keeps its extension and a name in front of it.
    const std::string file = rendered.fileName();
    const std::string suffix = "." + context.ext;
    if (file.size() <= suffix.size() || !file.ends_with(suffix)) std::abort();
    for (std::size_t i = 0; i < rendered.warnings.size(); ++i) {
        if (std::count(rendered.warnings.begin(), rendered.warnings.end(), rendered.warnings[i]) != 1) std::abort();
    }
}

// A sample episode whose every outside value is `text`.
NamingContext hostileValues(std::string_view text) {
    NamingContext context = NamingPreview::context(NamingPreview::Sample::multiEpisode);
    const std::string value(text);
    context.title = value;
    context.episodeTitles = {value, value};
    context.originalFilename = value;
    context.parsed.releaseGroup = value;
    context.parsed.streamingService = value;
    MediaInfo media;
    media.videoCodec = value;
    media.hdr = value;
    media.audioTracks.push_back(MediaInfo::AudioTrack{value, 6, value});
    context.media = media;
    return context;
}

constexpr std::string_view kEveryValue =
    "{Series Title} ({Year})/{Series CleanTitle:upper}/{Series Title:12} - S{season:00}E{episode:00} - "
    "{Episode Title} {Episode CleanTitle:lower} [{Release Group}] {Original Filename} {HDR} {Video Codec} "
    "{Audio Codec} {Audio Channels} {Streaming Service}.{ext}";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::vector<NamingConfig> configs = configurations();
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const bool utf8 = pellora::base::isValidUtf8(text);

    const NamingTemplate parsed(text);
    for (const bool forEpisodes : {false, true}) {
        for (const NamingIssue& issue : parsed.validate(forEpisodes)) {
            if (issue.description().empty()) std::abort();
        }
    }
    for (const auto sample : pellora::base::allCases<NamingPreview::Sample>()) {
        const NamingContext context = NamingPreview::context(sample);
        for (const NamingConfig& config : configs) check(parsed.render(context, config), context, config, utf8);
    }

    const NamingContext hostile = hostileValues(text);
    const NamingTemplate every(kEveryValue);
    for (const NamingConfig& config : configs) check(every.render(hostile, config), hostile, config, utf8);
    return 0;
}
