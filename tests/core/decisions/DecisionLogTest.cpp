/*
 * Feeds JSON logs of release decisions to the renderer and compares the summaries it builds.
 * Rendering is tolerant: a value of the wrong shape is dropped on its own, and what is missing
 * keeps the default from DecisionLogSummary. The inputs run from logs with nothing usable, through
 * a full stream attempt, to a shorter search grab.
 */
#include "core/decisions/DecisionLog.hpp"

#include <gtest/gtest.h>

namespace pellora::core {
namespace {

DecisionLogSummary renderText(std::string_view text) {
    return DecisionLogRenderer::render(base::JSONValue::decode(text));
}

TEST(DecisionLogRenderer, EmptyOrForeignLogsGiveTheDefault) {
    for (const char* text : {"null", "{}", "[1,2]", "\"text\"", "3"}) {
        EXPECT_EQ(renderText(text), DecisionLogSummary{}) << text;
    }
    EXPECT_EQ(DecisionLogSummary{}.headline, "Release decision");
}

TEST(DecisionLogRenderer, ReadsAStreamAttemptLog) {
    // Broken entries are skipped one by one. The reason 4, the streamability item without a name
    // and the bare 7 vanish, but Codec stays without points because only its points value is
    // unusable. The rejection count written as the text "3" is dropped as well.
    const auto summary = renderText(R"js({
        "headline": "Starts fast", "summary": "1080p WEB-DL (12 seeders)", "reasons": ["Many seeders", 4, "Small"],
        "engineExplanation": "Accepted", "streamabilityScore": 40,
        "streamability": [{"points": 12}, {"name": "Seeders", "points": 12}, {"name": "Size", "points": -2.5, "note": "big"},
                          {"name": "Codec", "points": "x"}, 7],
        "profile": "Balanced", "quality": "1080p WEB-DL", "formatScore": 25, "engineRank": null, "isPack": false,
        "attempt": 2, "stage": "movie", "indexer": "Local",
        "candidates": {"found": 9, "accepted": 3, "rejected": 6, "rejections": {"wrongTitle": 4, "blocklisted": 2, "bad": "3"}},
        "failure": "No metadata", "failureDetail": "timed out"})js");
    DecisionLogSummary expected;
    expected.headline = "Starts fast";
    expected.summary = "1080p WEB-DL (12 seeders)";
    expected.reasons = {"Many seeders", "Small"};
    expected.quality = "1080p WEB-DL";
    expected.profile = "Balanced";
    expected.formatScore = 25;
    expected.streamabilityScore = 40.0;
    expected.streamability = {
        {"Seeders", 12.0, std::nullopt}, {"Size", -2.5, "big"}, {"Codec", std::nullopt, std::nullopt}};
    expected.rejectionCounts = {{"blocklisted", 2}, {"wrongTitle", 4}};
    expected.failure = "No metadata";
    expected.failureDetail = "timed out";
    EXPECT_EQ(summary, expected);
}

TEST(DecisionLogRenderer, KeepsIntegersApartFromReals) {
    // A format score has to be a JSON integer: 12.5 is not rounded and "12" is not converted. The
    // streamability score is a real, so an integer 40 widens to 40.0.
    EXPECT_FALSE(renderText(R"({"formatScore": 12.5})").formatScore);
    EXPECT_FALSE(renderText(R"({"formatScore": "12"})").formatScore);
    EXPECT_EQ(renderText(R"({"streamabilityScore": 40})").streamabilityScore, 40.0);
    EXPECT_EQ(renderText(R"({"streamabilityScore": 40.25})").streamabilityScore, 40.25);
}

TEST(DecisionLogRenderer, ReadsASearchGrabLog) {
    const auto summary = renderText(R"({"profile": "Best", "quality": "2160p WEB-DL", "formatScore": -10,
        "explanation": "Accepted", "rejections": [{"code": "delayed", "message": "Delayed"}]})");
    // The headline keeps its default. The rejections list leaves rejectionCounts empty, because in
    // the stream attempt log the counts come from the object inside candidates.
    DecisionLogSummary expected;
    expected.profile = "Best";
    expected.quality = "2160p WEB-DL";
    expected.formatScore = -10;
    EXPECT_EQ(summary, expected);
}

}  // namespace
}  // namespace pellora::core
