/*
 * Shows what templates yield by rendering them for fixed sample files. For one preview, the
 * template text is parsed once, rendered with the sample's context and a changed copy of the
 * configuration, and then validated. The full list repeats this for each sample, with slot
 * choosing which of the configuration's templates belongs to it.
 */
#include "core/naming/NamingPreview.hpp"

#include "core/release/ReleaseParser.hpp"

namespace pellora::core {
namespace {

// A pointer to member lets one mapping serve both ways: previews reads the template through it,
// and preview writes to its copy through it. Single and multi-episode samples share the episode
// template.
std::string NamingConfig::*slot(NamingPreview::Sample sample) {
    switch (sample) {
        case NamingPreview::Sample::movie:
            return &NamingConfig::movieTemplate;
        case NamingPreview::Sample::episode:
        case NamingPreview::Sample::multiEpisode:
            return &NamingConfig::episodeTemplate;
        case NamingPreview::Sample::daily:
            return &NamingConfig::dailyTemplate;
        case NamingPreview::Sample::anime:
            return &NamingConfig::animeTemplate;
    }
    return &NamingConfig::episodeTemplate;
}

}  // namespace

std::string NamingPreview::sentence() const { return "Would produce: " + rendered.relativePath(); }

std::string_view NamingPreview::label(Sample sample) {
    switch (sample) {
        case Sample::movie:
            return "Movie";
        case Sample::episode:
            return "Episode";
        case Sample::multiEpisode:
            return "Multi-episode file";
        case Sample::daily:
            return "Daily show";
        case Sample::anime:
            return "Anime";
    }
    return {};
}

NamingContext NamingPreview::context(Sample sample) {
    ParsedRelease parsed = ReleaseParser::parse("Sample.Title.2020.1080p.WEB-DL.DDP5.1.H.264-GROUP");
    // Set outright, so the sample's group is the same whatever the parser made of the name.
    parsed.releaseGroup = "GROUP";
    using Kind = NamingContext::Kind;
    switch (sample) {
        case Sample::movie:
            return NamingContext(Kind::movie, "Sample Movie: The Beginning", 2020, SeriesType::standard, std::nullopt,
                                 {}, {}, std::nullopt, {}, parsed, std::nullopt,
                                 "Sample.Movie.2020.1080p.WEB-DL.H264-GROUP.mkv", "mkv");
        case Sample::episode:
            return NamingContext(Kind::episode, "Sample Series", 2020, SeriesType::standard, 1, {5}, {}, std::nullopt,
                                 {"The One With the Preview"}, parsed, std::nullopt,
                                 "Sample.Series.S01E05.1080p.WEB-DL.H264-GROUP.mkv", "mkv");
        // Two consecutive numbers let the multi-episode style show: with two digits, prefixedRange
        // gives 05-E06 for this file.
        case Sample::multiEpisode:
            return NamingContext(Kind::episode, "Sample Series", 2020, SeriesType::standard, 1, {5, 6}, {},
                                 std::nullopt, {"Part One", "Part Two"}, parsed, std::nullopt,
                                 "Sample.Series.S01E05E06.1080p.WEB-DL.H264-GROUP.mkv", "mkv");
        // The air date is what makes templateFor choose the daily template for this context; the
        // season number is the year itself.
        case Sample::daily:
            return NamingContext(Kind::episode, "Sample Tonight", 2020, SeriesType::daily, 2020, {41}, {},
                                 AirDate{2020, 5, 12}, {"Guest Host"}, parsed, std::nullopt,
                                 "Sample.Tonight.2020.05.12.1080p.WEB-DL.H264-GROUP.mkv", "mkv");
        // The absolute number 27 stands beside season 1, episode 3; with an empty absolute list
        // templateFor would fall back to the episode template.
        case Sample::anime:
            return NamingContext(Kind::episode, "Sample Quest", 2020, SeriesType::anime, 1, {3}, {27}, std::nullopt,
                                 {"Departure"}, parsed, std::nullopt, "[GROUP] Sample Quest - 27 [1080p].mkv", "mkv");
    }
    return {};
}

NamingPreview NamingPreview::preview(std::string_view templateText, Sample sample, const NamingConfig& config) {
    const NamingTemplate parsed(templateText);
    const NamingContext sampleContext = context(sample);
    NamingConfig copy = config;
    // render receives a configuration whose slot for this sample holds the text under preview. The
    // caller's configuration stays unchanged, and its other settings, such as the colon and
    // multi-episode choices, still apply.
    copy.*slot(sample) = std::string(templateText);
    NamingPreview result;
    result.sample = sample;
    result.templateText = std::string(templateText);
    result.rendered = parsed.render(sampleContext, copy);
    // The argument is false for the movie sample and true for the four others, whose contexts are
    // all of the episode kind.
    result.issues = parsed.validate(sample != Sample::movie);
    return result;
}

std::vector<NamingPreview> NamingPreview::previews(const NamingConfig& config) {
    std::vector<NamingPreview> result;
    // The episode and multiEpisode rounds take the same template text and differ only in the
    // sample it is rendered for.
    for (const Sample sample : base::allCases<Sample>())
        result.push_back(preview(config.*slot(sample), sample, config));
    return result;
}

}  // namespace pellora::core
