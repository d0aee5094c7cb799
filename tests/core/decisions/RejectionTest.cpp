/*
 * Pins down what a Rejection shows to the outside: its code and temporary flag, its sentence for
 * the user, and its JSON. The code doubles as the single key of the JSON object, and the fields of
 * the chosen alternative form the value under it. Reading goes the other way, picking the
 * alternative by the known key and throwing JsonError when the key count or the value does not
 * fit. Quality names come from displayName, so the sentence tests fix only the text around them.
 */
#include "core/decisions/Rejection.hpp"

#include <gtest/gtest.h>

#include "core/decisions/DecisionFormatting.hpp"

namespace pellora::core {
namespace {

using R = Rejection;

TEST(RejectionTest, CodesAndTemporaryFlags) {
    // The order matters: each entry is compared with the code at the same index in
    // Rejection::codes(), so a new alternative has to be added here at the matching position.
    const std::vector<Rejection> all{R::WrongTitle{},
                                     R::WrongYear{},
                                     R::WrongEpisode{},
                                     R::PackNotWanted{},
                                     R::Sample{},
                                     R::ExtraContent{},
                                     R::NoDownloadLink{},
                                     R::QualityNotAllowed{},
                                     R::UpgradesDisabled{},
                                     R::CutoffMet{},
                                     R::NotAnUpgrade{},
                                     R::UpgradeScoreTooSmall{},
                                     R::UpgradeScoreReached{},
                                     R::SizeTooSmall{},
                                     R::SizeTooLarge{},
                                     R::TooFewSeeders{},
                                     R::Blocklisted{},
                                     R::FormatScoreBelowMinimum{},
                                     R::NotEnoughFreeSpace{},
                                     R::Delayed{}};
    // A fatal assertion, so a wrong count stops the test before the loop indexes codes() with it.
    ASSERT_EQ(all.size(), 20u);
    for (std::size_t i = 0; i < all.size(); ++i) {
        EXPECT_EQ(all[i].code(), Rejection::codes()[i]);
        const std::string json = base::toJsonText(all[i]);
        // Skips the two characters {" at the start of the JSON, so what follows must be the code
        // itself. For Sample the text is {"sample":{}} and the part compared is sample.
        EXPECT_EQ(json.substr(2, all[i].code().size()), all[i].code()) << json;
        EXPECT_EQ(base::fromJsonText<Rejection>(json), all[i]) << json;
        // Only these three can clear up by themselves; the other seventeen must report false.
        const bool temporary =
            all[i].is<R::TooFewSeeders>() || all[i].is<R::NotEnoughFreeSpace>() || all[i].is<R::Delayed>();
        EXPECT_EQ(all[i].isTemporary(), temporary) << all[i].code();
    }
}

TEST(RejectionTest, Sentences) {
    // The rows cover the edges of the wording. One seeder is singular but zero is plural, and a
    // score of 0 carries no plus sign. Rates below the minimum keep one decimal, so 99.96 reads
    // 100.0, while rates above the maximum are whole numbers, so 250.6 reads 251. The unit is
    // chosen before rounding: 1073741823 bytes is one short of a GB, so it stays in MB and rounds
    // to 1024 MB.
    const std::vector<std::pair<Rejection, std::string>> cases{
        {R::TooFewSeeders{1, 3}, "Only 1 seeder (minimum 3)"},
        {R::TooFewSeeders{0, 3}, "Only 0 seeders (minimum 3)"},
        {R::CutoffMet{QualityTier::bluray1080p, 150}, "You already have " +
                                                          std::string(displayName(QualityTier::bluray1080p)) +
                                                          " (score +150), which meets your cutoff"},
        {R::UpgradeScoreTooSmall{-20, 0, 10}, "Score 0 improves on -20 by less than the required 10"},
        {R::UpgradeScoreReached{5, 100}, "Your file's score +5 already reaches the upgrade-until score 100"},
        {R::SizeTooSmall{12.34, 99.96}, "Only 12.3 MB/min; 100.0 MB/min is the minimum for this quality"},
        {R::SizeTooLarge{250.6, 100.0}, "251 MB/min is above the 100 MB/min maximum for this quality"},
        {R::NotEnoughFreeSpace{1610612736, 524288000}, "Needs 1.5 GB but only 500 MB is free"},
        {R::NotEnoughFreeSpace{1073741824, 1073741823}, "Needs 1.0 GB but only 1024 MB is free"},
        {R::WrongTitle{"The Office", "Office"}, "Title \"The Office\" does not match \"Office\""},
        {R::WrongYear{2019, 2020}, "Year 2019 does not match 2020"},
        {R::WrongEpisode{"S01E02", "S01E03"}, "Wanted S01E02 but this is S01E03"},
        {R::Blocklisted{""}, "Blocklisted: "},
        {R::FormatScoreBelowMinimum{-5, 10}, "Custom format score -5 is below your minimum of +10"},
        {R::NoDownloadLink{}, "No download link or magnet from the indexer"},
    };
    for (const auto& [rejection, text] : cases) EXPECT_EQ(rejection.message(), text);
    // The current file's tier is given first and the candidate's second, while the sentence names
    // the candidate first. Two different tiers are used so that a swap would show.
    const std::string notUpgrade =
        Rejection(R::NotAnUpgrade{QualityTier::bluray1080p, QualityTier::hdtv720p}).message();
    EXPECT_EQ(notUpgrade, std::string(displayName(QualityTier::hdtv720p)) + " is not an upgrade over your " +
                              std::string(displayName(QualityTier::bluray1080p)));
    EXPECT_EQ(formatByteSize(0), "0 MB");
    // rfind with position 0 can match only at the start, so this tests the prefix and leaves the
    // formatted time open.
    EXPECT_EQ(Rejection(R::Delayed{}).message().rfind("Held back by your delay profile until ", 0), 0u);
}

TEST(RejectionTest, JsonShapes) {
    EXPECT_EQ(base::toJsonText(Rejection(R::Sample{})), R"({"sample":{}})");
    // A field without a name is written under the key _0, whereas named fields, as in cutoffMet
    // below, keep their names. An alternative without fields is an empty object.
    EXPECT_EQ(base::toJsonText(Rejection(R::QualityNotAllowed{QualityTier::webDL1080p})),
              R"({"qualityNotAllowed":{"_0":"webDL1080p"}})");
    EXPECT_EQ(base::toJsonText(Rejection(R::CutoffMet{QualityTier::bluray1080p, 40})),
              R"({"cutoffMet":{"current":"bluray1080p","currentScore":40}})");
    // Unknown keys are skipped both beside the code and inside its value, so they do not count
    // towards the one key expected.
    EXPECT_EQ(base::fromJsonText<Rejection>(R"({"sample":{},"other":1})"), Rejection(R::Sample{}));
    EXPECT_EQ(base::fromJsonText<Rejection>(R"({"sample":{"x":2}})"), Rejection(R::Sample{}));
}

TEST(RejectionTest, JsonReadingFailures) {
    // No known key and two known keys fail alike, with the same message for the user.
    for (const char* text : {R"({})", R"({"sample":{},"delayed":{"until":"2024-01-01T00:00:00Z"}})"}) {
        try {
            (void)base::fromJsonText<Rejection>(text);
            ADD_FAILURE() << text;
        } catch (const base::JsonError& error) {
            EXPECT_EQ(std::string(error.userMessage()), "Invalid number of keys found, expected one.");
        }
    }
    // In turn: a root that is not an object, a missing _0, a value that is a number or null where
    // an object is needed, a fraction where a whole number is needed, and a tier name that does
    // not exist.
    for (const char* text :
         {R"([])", R"({"qualityNotAllowed":{"tier":"sdtv"}})", R"({"sample":3})", R"({"sample":null})",
          R"({"tooFewSeeders":{"found":1.5,"required":2}})", R"({"qualityNotAllowed":{"_0":"fancy"}})"}) {
        EXPECT_THROW((void)base::fromJsonText<Rejection>(text), base::JsonError) << text;
    }
}

TEST(RejectionTest, SignedZeroRatesAreEqualAndHashAlike) {
    // 0.0 and -0.0 compare equal but differ in their bits. A hash made from the raw bits would
    // break the rule that equal values hash alike, and lookups in unordered containers would miss.
    const Rejection a = R::SizeTooSmall{0.0, 5.0};
    const Rejection b = R::SizeTooSmall{-0.0, 5.0};
    EXPECT_EQ(a, b);
    EXPECT_EQ(std::hash<Rejection>{}(a), std::hash<Rejection>{}(b));
    EXPECT_NE(Rejection(R::TooFewSeeders{1, 2}), Rejection(R::TooFewSeeders{2, 1}));
}

}  // namespace
}  // namespace pellora::core
