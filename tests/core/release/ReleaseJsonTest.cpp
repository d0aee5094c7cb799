/*
 * Pins the JSON form of releases, vocabulary values, air dates and quality definitions. The tests
 * write a value with base::toJsonText or appendJsonText, compare the text or read it back with
 * base::fromJsonText, and expect base::JsonError for input that has the wrong type, an unknown
 * value or a missing key. Most releases come out of ReleaseParser, so the round trips run on
 * values the parser really produces.
 */
#include "core/release/ReleaseJson.hpp"

#include <gtest/gtest.h>

#include "core/release/ReleaseParser.hpp"

namespace pellora::core {
namespace {

TEST(ReleaseJson, VocabularyValuesAreTheirRawValues) {
    EXPECT_EQ(base::toJsonText(Source::webDL), "\"webDL\"");
    EXPECT_EQ(base::toJsonText(Resolution::p1080), "1080");
    EXPECT_EQ(base::fromJsonText<Resolution>("2160"), Resolution::p2160);
    // Keys are written in alphabetical order, so day comes before year. Reading takes them in
    // another order and ignores keys it does not know, as the next check shows.
    EXPECT_EQ(base::toJsonText(AirDate{2024, 3, 7}), R"({"day":7,"month":3,"year":2024})");
    EXPECT_EQ(base::fromJsonText<AirDate>(R"({"year":2024,"month":3,"day":7,"extra":1})"), (AirDate{2024, 3, 7}));
    // The first value is a known number written as a string, the second a number that is no known
    // resolution. Both must throw; a quoted 2160 is not converted.
    for (std::string_view bad : {R"("2160")", "900"}) {
        EXPECT_THROW(base::fromJsonText<Resolution>(bad), base::JsonError) << bad;
    }
    for (std::string_view bad : {R"("uhd")", R"("WebDL")", "3"}) {
        EXPECT_THROW(base::fromJsonText<Source>(bad), base::JsonError) << bad;
    }
    EXPECT_THROW(base::fromJsonText<AirDate>(R"({"year":2024,"month":3})"), base::JsonError);
    // A day given as text is refused just like the missing day above.
    EXPECT_THROW(base::fromJsonText<AirDate>(R"({"year":2024,"month":3,"day":"7"})"), base::JsonError);
}

TEST(ReleaseJson, ParsedReleasesRoundTrip) {
    for (std::string_view name :
         {"The.Matrix.1999.1080p.BluRay.x264-GRP", "Show.S02E05.The.Name.720p.WEB-DL.DDP5.1.H.264-GRP",
          "[SubGroup] Title - 05v2 [1080p][ABCD1234].mkv", "Show.2019.03.14.720p.HDTV", "Show/Season 1/05.mkv",
          "Movie.2019.2160p.HDR10+.DV.PROPER.REPACK.German.DL-GRP", ""}) {
        const ParsedRelease r = ReleaseParser::parse(name);
        EXPECT_EQ(base::fromJsonText<ParsedRelease>(base::toJsonText(r)), r) << name;
    }
}

TEST(ReleaseJson, AppendedTextIsTheDocumentsText) {
    // The odd names near the end hold a quote, a backslash, a tab, a control character and broken
    // UTF-8, so the two writers must agree on escaping as well.
    for (std::string_view name :
         {"The.Matrix.1999.1080p.BluRay.x264-GRP", "Show.S02E05.The.Name.720p.WEB-DL.DDP5.1.H.264-GRP",
          "[SubGroup] Title - 05v2 [1080p][ABCD1234].mkv", "Show.2019.03.14.720p.HDTV",
          "Show.S01-S03.COMPLETE.2160p.UHD.BluRay.REMUX.HDR10.DV.TrueHD.7.1.Atmos-GRP",
          "Movie.2019.2160p.HDR10+.DV.PROPER.REPACK.German.DL.Extended.Directors.Cut.AMZN.WEB-DL.10bit-GRP",
          "Am\xC3\xA9lie.2001.FRENCH.1080p.sample.mkv", "Ti\"tle\\with\tcontrol\x01.2020", "Bad\xC3.Bytes\xFF.2020",
          ""}) {
        const ParsedRelease r = ReleaseParser::parse(name);
        // The text starts with a bracket to prove that appendJsonText adds to the string and keeps
        // what is already there.
        std::string text = "[";
        appendJsonText(text, r);
        EXPECT_EQ(text, "[" + base::toJsonText(r)) << name;
    }
    for (std::string_view path : {"Show/Season 1/05.mkv", "Film (2020)/Film.2020.1080p.WEB-DL.mkv"}) {
        const ParsedRelease r = ReleaseParser::parseFileName(path);
        std::string text;
        appendJsonText(text, r);
        EXPECT_EQ(text, base::toJsonText(r)) << path;
    }
}

TEST(ReleaseJson, ParsedReleaseForm) {
    const ParsedRelease r = ReleaseParser::parse("Some Film");
    const std::string text = base::toJsonText(r);
    // A year that is not set leaves its key out, while empty lists are still written as [].
    EXPECT_EQ(text.find("\"year\""), std::string::npos);
    EXPECT_NE(text.find(R"("flags":[])"), std::string::npos);
    EXPECT_NE(text.find(R"("seasons":[])"), std::string::npos);
    EXPECT_NE(text.find(R"("version":1)"), std::string::npos);

    // This holds the required keys except flags, so each call below adds flags itself. The local
    // name does not clash with base:: in the lambda, since lookup before :: skips variables.
    const std::string base = R"("input":"x","title":"x","kind":"movie","seasons":[],"episodes":[],)"
                             R"("absoluteEpisodes":[],"isSpecial":false,"hdr":[],"audioCodecs":[],"languages":[],)"
                             R"("version":1,"editions":[],"unparsedTokens":[])";
    // Extra text starts with its own comma. An empty extra still closes to valid JSON, so that
    // error comes from the absent flags and not from bad syntax.
    const auto read = [&](std::string_view extra) {
        return base::fromJsonText<ParsedRelease>("{" + base + std::string(extra) + "}");
    };
    EXPECT_FALSE(read(R"(,"flags":[],"year":null)").year);
    // A repeated flag is accepted and collapses to one, because flags are a set.
    EXPECT_EQ(read(R"(,"flags":["proper","proper"])").flags, ReleaseFlags{ReleaseFlag::proper});
    EXPECT_EQ(read(R"(,"flags":[],"resolution":720,"other":"ignored")").resolution, Resolution::p720);
    EXPECT_THROW(read(""), base::JsonError);  // no flags
    EXPECT_THROW(read(R"(,"flags":[],"resolution":900)"), base::JsonError);
    EXPECT_THROW(read(R"(,"flags":[3])"), base::JsonError);
    EXPECT_THROW(read(R"(,"flags":[],"hdr":["HDR10"])"), base::JsonError);
    EXPECT_THROW(base::fromJsonText<ParsedRelease>(R"({"kind":"Movie"})"), base::JsonError);
    const std::string withoutVersion = R"({"input":"x","title":"x","kind":"movie","seasons":[],"episodes":[],)"
                                       R"("absoluteEpisodes":[],"isSpecial":false,"hdr":[],"audioCodecs":[],)"
                                       R"("languages":[],"editions":[],"unparsedTokens":[],"flags":[]})";
    EXPECT_THROW(base::fromJsonText<ParsedRelease>(withoutVersion), base::JsonError);
}

TEST(ReleaseJson, QualityDefinitionForm) {
    const auto& remux = QualityDefinition::defaultDefinition(QualityTier::remux1080p);
    const std::string text = base::toJsonText(remux);
    // This tier has no upper limit, so the key is left out. Reading treats the absent key and an
    // explicit null alike, as no limit.
    EXPECT_EQ(text.find("maxMBPerMinute"), std::string::npos);
    EXPECT_EQ(base::fromJsonText<QualityDefinition>(text), remux);
    const auto withNull = base::fromJsonText<QualityDefinition>(
        R"({"tier":"sdtv","minMBPerMinute":2,"preferredMBPerMinute":15,"maxMBPerMinute":null})");
    EXPECT_FALSE(withNull.maxMBPerMinute);
    // The maximum may be absent, so what fails here is the tier name. The last check has a good
    // tier but no preferred size, which is required.
    EXPECT_THROW(base::fromJsonText<QualityDefinition>(R"({"tier":"bluRay1080p","minMBPerMinute":2,)"
                                                       R"("preferredMBPerMinute":15})"),
                 base::JsonError);
    EXPECT_THROW(base::fromJsonText<QualityDefinition>(R"({"tier":"sdtv","minMBPerMinute":2})"), base::JsonError);
}

}  // namespace
}  // namespace pellora::core
