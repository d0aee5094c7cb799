/*
 * Pins down how custom formats, their specifications and match results are built, written as JSON
 * and read back, and which specifications a format reports as unusable. Reading fills in optional
 * keys but throws on missing required ones and on wrong types. Validation works differently: it
 * returns its findings as a list of messages.
 */
#include "core/decisions/CustomFormatConfig.hpp"

#include <gtest/gtest.h>

namespace pellora::core {
namespace {

using T = SpecificationType;

TEST(FormatSpecification, EmptyNameFallsBackToTypeAndValue) {
    // The fallback is made at construction, so JSON without a name decodes to the same derived
    // name.
    EXPECT_EQ(FormatSpecification("", T::videoCodec, "h265").name, "videoCodec: h265");
    EXPECT_EQ(FormatSpecification("HEVC", T::videoCodec, "h265").name, "HEVC");
}

TEST(FormatSpecification, JsonDefaultsAndRoundTrip) {
    const auto decoded = base::fromJsonText<FormatSpecification>(R"({"type":"hdr","value":"dolbyVision"})");
    EXPECT_EQ(decoded, FormatSpecification("hdr: dolbyVision", T::hdr, "dolbyVision"));
    EXPECT_FALSE(decoded.min);
    EXPECT_FALSE(decoded.negate);

    const std::string text = base::toJsonText(FormatSpecification("Small", T::size, "", std::nullopt, 4.5, true));
    // Keys come out in alphabetical order. The unset min is left out rather than written as null,
    // while required is written although it is false.
    EXPECT_EQ(text, R"({"max":4.5,"name":"Small","negate":true,"required":false,"type":"size","value":""})");
    EXPECT_EQ(base::fromJsonText<FormatSpecification>(text),
              FormatSpecification("Small", T::size, "", std::nullopt, 4.5, true));

    const std::string noBounds = base::toJsonText(FormatSpecification("", T::source, "web"));
    EXPECT_EQ(noBounds.find("min"), std::string::npos);
    EXPECT_EQ(base::fromJsonText<FormatSpecification>(noBounds), FormatSpecification("", T::source, "web"));

    // These fail for three reasons: no type, a type in the wrong letter case, and a number where a
    // boolean belongs.
    for (const char* bad :
         {R"({"value":"x"})", R"({"type":"Source","value":"x"})", R"({"type":"source","negate":1})"}) {
        EXPECT_THROW(base::fromJsonText<FormatSpecification>(bad), base::JsonError) << bad;
    }
}

TEST(CustomFormatConfig, JsonNeedsANameAndMakesUpAnId) {
    const char* text = R"({"name":"Fmt"})";
    // Decoding without an id makes a new one each time, so the same text read twice gives two
    // formats that compare unequal.
    const auto a = base::fromJsonText<CustomFormatConfig>(text);
    const auto b = base::fromJsonText<CustomFormatConfig>(text);
    EXPECT_TRUE(a.specifications.empty());
    EXPECT_NE(a.id, b.id);
    EXPECT_NE(a, b);
    EXPECT_THROW(base::fromJsonText<CustomFormatConfig>(R"({"id":"6F9619FF-8B86-D011-B42D-00C04FC964FF"})"),
                 base::JsonError);

    const CustomFormatConfig format{
        *base::Uuid::parse("6F9619FF-8B86-D011-B42D-00C04FC964FF"), "DV", {FormatSpecification("", T::hdr, "dv")}};
    EXPECT_EQ(base::fromJsonText<CustomFormatConfig>(base::toJsonText(format)), format);

    const FormatMatch match{format.id, "DV", -25};
    EXPECT_EQ(base::fromJsonText<FormatMatch>(base::toJsonText(match)), match);
    // Unlike a format, a match has to refer to an existing id, so a missing one is an error here.
    EXPECT_THROW(base::fromJsonText<FormatMatch>(R"({"name":"DV","score":1})"), base::JsonError);
}

TEST(CustomFormatConfig, ValidationReportsUnusableSpecificationsInOrder) {
    const CustomFormatConfig format{
        base::Uuid::random(),
        "F",
        {FormatSpecification("T", T::releaseTitle, ""), FormatSpecification("Group", T::releaseGroup, "NTb|FLUX"),
         FormatSpecification("S", T::size, ""), FormatSpecification("V", T::source, ""),
         FormatSpecification("Bad", T::releaseGroup, "foo\\"),
         FormatSpecification("Max only", T::size, "", std::nullopt, 10.0),
         FormatSpecification("Unknown word", T::source, "floppy")}};
    EXPECT_EQ(format.validationIssues(),
              (std::vector<std::string>{"Invalid pattern in \"T\"", "Size specification \"S\" has no bounds",
                                        "Specification \"V\" has no value", "Invalid pattern in \"Bad\""}));
}

}  // namespace
}  // namespace pellora::core
