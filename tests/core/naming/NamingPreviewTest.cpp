/*
 * Checks the example names shown for a naming configuration. One call renders every built-in
 * sample with the configuration's own templates, the other renders a single sample with a template
 * passed in beside the settings. Each result carries the rendered path together with the issues
 * found in the template.
 */
#include "core/naming/NamingPreview.hpp"

#include <gtest/gtest.h>

namespace pellora::core {
namespace {

using Sample = NamingPreview::Sample;

TEST(NamingPreview, DefaultConfiguration) {
    const auto previews = NamingPreview::previews(NamingConfig{});
    ASSERT_EQ(previews.size(), 5u);
    // The list follows the enumerator values, so position and sample can stand for each other.
    // Reordering the enum or the list alone breaks this.
    for (std::size_t i = 0; i < previews.size(); ++i) {
        EXPECT_EQ(previews[i].id(), static_cast<Sample>(i));
        EXPECT_TRUE(previews[i].issues.empty()) << NamingPreview::label(previews[i].sample);
    }
    const auto& episode = previews[1].rendered;
    ASSERT_EQ(episode.components.size(), 3u);
    EXPECT_EQ(episode.components[0], "Sample Series (2020)");
    EXPECT_EQ(episode.components[1], "Season 01");
    EXPECT_TRUE(episode.fileName().starts_with("Sample Series - S01E05 - The One With the Preview ["));
    EXPECT_TRUE(episode.fileName().ends_with("].mkv"));
    EXPECT_EQ(previews[1].sentence(), "Would produce: " + episode.relativePath());

    EXPECT_EQ(previews[0].rendered.components[0], "Sample Movie - The Beginning (2020)");
    // Episodes 5 and 6 are consecutive, so the default style writes a range, and their titles are
    // joined with " + ".
    EXPECT_TRUE(previews[2].rendered.fileName().starts_with("Sample Series - S01E05-E06 - Part One + Part Two ["));
    // Season 1 is padded to 01 above, while a four-digit season keeps all its digits.
    EXPECT_EQ(previews[3].rendered.components[1], "Season 2020");
    EXPECT_TRUE(previews[3].rendered.fileName().starts_with("Sample Tonight - 2020-05-12 - Guest Host ["));
    EXPECT_TRUE(previews[4].rendered.fileName().starts_with("Sample Quest - S01E03 - 027 - Departure ["));
    EXPECT_EQ(NamingPreview::label(Sample::multiEpisode), "Multi-episode file");
    EXPECT_EQ(base::fromRawValue<Sample>("multiEpisode"), Sample::multiEpisode);
}

TEST(NamingPreview, UsesTheTemplateGivenWithTheOtherSettings) {
    NamingConfig config;
    config.multiEpisodeStyle = MultiEpisodeStyle::repeated;
    // The passed template replaces the configuration's own, but the style still comes from the
    // configuration: repeated gives E05E06 where the default gives E05-E06.
    const auto multi = NamingPreview::preview("S{season:00}E{episode:00}.{ext}", Sample::multiEpisode, config);
    EXPECT_EQ(multi.rendered.fileName(), "S01E05E06.mkv");

    const std::string movieTemplate = "{Movie Title}.{ext}";
    // Issues depend on the sample as well as the template. A title alone is enough for a movie,
    // but it cannot tell one episode from another.
    EXPECT_TRUE(NamingPreview::preview(movieTemplate, Sample::movie, config).issues.empty());
    EXPECT_EQ(NamingPreview::preview(movieTemplate, Sample::episode, config).issues,
              std::vector<NamingIssue>{NamingIssue::of(NamingIssue::Kind::noEpisodeIdentity)});

    // An empty template is reported and still rendered, so a preview has a file name to show even
    // then.
    const auto empty = NamingPreview::preview("", Sample::episode, config);
    EXPECT_EQ(empty.issues, std::vector<NamingIssue>{NamingIssue::of(NamingIssue::Kind::emptyTemplate)});
    EXPECT_EQ(empty.rendered.components, std::vector<std::string>{"Unknown.mkv"});
}

}  // namespace
}  // namespace pellora::core
