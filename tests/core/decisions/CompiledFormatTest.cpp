/*
 * Tests how a custom format decides on a release, from the bottom up: token normalisation, single
 * specifications against parsed fields, then the rules that combine them, and last the scorer that
 * sums the formats that match. Most cases set the parsed fields directly through parsedWith, so
 * they do not depend on the title parser; the pattern and scorer tests, and one combination case,
 * start from real release names instead.
 */
#include "core/decisions/CompiledFormat.hpp"

#include <gtest/gtest.h>

#include <functional>

#include "CandidateSupport.hpp"

namespace pellora::core {
namespace {

using T = SpecificationType;
using test::candidate;

// Passes no bounds, so size specifications with limits are built through the constructor instead.
FormatSpecification spec(T type, std::string value, bool negate = false, bool required = false) {
    return FormatSpecification("", type, std::move(value), std::nullopt, std::nullopt, negate, required);
}

CustomFormatConfig format(std::vector<FormatSpecification> specs) {
    return CustomFormatConfig{base::Uuid::random(), "F", std::move(specs)};
}

// The parsed data is replaced before fill runs, so a case sees just the fields it sets and nothing
// read from the title.
ReleaseCandidate parsedWith(const std::function<void(ParsedRelease&)>& fill, test::ReleaseOptions options = {}) {
    ReleaseCandidate c = candidate("Some.Release.2020", std::move(options));
    c.parsed = ParsedRelease{};
    c.parsed.input = "Some.Release.2020";
    fill(c.parsed);
    return c;
}

TEST(NormalizeToken, FoldsSpellingsAndAliases) {
    // Case and most punctuation go first, then aliases apply: "2160p" and "4K" both end as "2160".
    // A plus sign becomes the word "plus", which keeps "DD+" apart from "DD", and accented letters
    // are lowercased but keep their accents.
    const std::pair<const char*, const char*> rows[] = {
        {"HDR10+", "hdr10plus"}, {"H.265", "h265"},   {"DTS-HD MA", "dtshdma"}, {"Director's Cut", "directorscut"},
        {"WEB-DL", "webdl"},     {"2160p", "2160"},   {"4K", "2160"},           {"DV", "dolbyvision"},
        {"DD+", "ddplus"},       {"BDRip", "bluray"}, {"Ünïcode", "ünïcode"},
    };
    for (const auto& [in, out] : rows) EXPECT_EQ(normalizeToken(in), out) << in;
    EXPECT_EQ(casesMatching<Source>("bluray"), std::vector<Source>{Source::bluRay});
    EXPECT_EQ(casesMatching<AudioCodec>("dtshdma"), std::vector<AudioCodec>{AudioCodec::dtsHDMA});
    // No audio codec answers to "ddplus", which is why "DD+" fails in the vocabulary table below
    // while "DDP" finds eac3.
    EXPECT_TRUE(casesMatching<AudioCodec>("ddplus").empty());
}

TEST(CompiledFormat, VocabularyValues) {
    struct Row {
        T type;
        const char* value;
        std::function<void(ParsedRelease&)> fill;
        bool matches;
    };
    // These helpers return the function a row stores, so the inner lambdas capture by value; a
    // reference to the parameter would dangle once the helper returned.
    const auto hdr = [](HDRFormat f) { return [f](ParsedRelease& p) { p.hdr = {f}; }; };
    const auto source = [](Source s) { return [s](ParsedRelease& p) { p.source = s; }; };
    const auto audio = [](AudioCodec a) { return [a](ParsedRelease& p) { p.audioCodecs = {a}; }; };
    const auto lines = [](Resolution r) { return [r](ParsedRelease& p) { p.resolution = r; }; };
    const auto channels = [](const char* c) { return [c](ParsedRelease& p) { p.audioChannels = c; }; };
    const auto none = [](ParsedRelease&) {};
    // Some words are broader than one case: "hdr" accepts HLG, "WEB" accepts both webDL and
    // webRip, and "sdr" means that no HDR format was parsed. Others are narrower than they look:
    // "BD" is not a remux, "FHD" is no alias although "UHD" is, and "3D" does not reach threeD.
    // "51" equals "5.1" because the dot is dropped, and "proper" passes on version 2 with no flag
    // set.
    const Row rows[] = {
        {T::hdr, "sdr", none, true},
        {T::hdr, "sdr", hdr(HDRFormat::hdr10), false},
        {T::hdr, "DV", hdr(HDRFormat::dolbyVision), true},
        {T::hdr, "DoVi", hdr(HDRFormat::dolbyVision), true},
        {T::hdr, "HDR10+", hdr(HDRFormat::hdr10Plus), true},
        {T::hdr, "hdr10p", hdr(HDRFormat::hdr10Plus), true},
        {T::hdr, "hdr", hdr(HDRFormat::hlg), true},
        {T::hdr, "hdr", none, false},
        {T::source, "WEB", source(Source::webDL), true},
        {T::source, "WEB", source(Source::webRip), true},
        {T::source, "Blu-Ray", source(Source::bluRay), true},
        {T::source, "BD", source(Source::bluRay), true},
        {T::source, "BDRip", source(Source::bluRay), true},
        {T::source, "remux", source(Source::bluRay), false},
        {T::source, "remux", source(Source::remux), true},
        {T::source, "webdl", none, false},
        {T::resolution, "4K", lines(Resolution::p2160), true},
        {T::resolution, "UHD", lines(Resolution::p2160), true},
        {T::resolution, "2160p", lines(Resolution::p2160), true},
        {T::resolution, "2160", lines(Resolution::p2160), true},
        {T::resolution, "1080P", lines(Resolution::p1080), true},
        {T::resolution, "FHD", lines(Resolution::p1080), false},
        {T::resolution, "900p", lines(Resolution::p1080), false},
        {T::resolution, "1080", none, false},
        {T::audioCodec, "DDP", audio(AudioCodec::eac3), true},
        {T::audioCodec, "DD", audio(AudioCodec::ac3), true},
        {T::audioCodec, "DD+", audio(AudioCodec::eac3), false},
        {T::audioCodec, "DTS-HD MA", audio(AudioCodec::dtsHDMA), true},
        {T::audioChannels, "5.1", channels("5.1"), true},
        {T::audioChannels, "51", channels("5.1"), true},
        {T::audioChannels, "stereo", channels("5.1"), false},
        {T::audioChannels, "7.1", channels("5.1"), false},
        {T::streamingService, "amzn", [](ParsedRelease& p) { p.streamingService = "AMZN"; }, true},
        {T::streamingService, "amazon", [](ParsedRelease& p) { p.streamingService = "AMZN"; }, false},
        {T::streamingService, "amzn", none, false},
        {T::language, "multi",
         [](ParsedRelease& p) {
             // One language in the list is enough; French beside it does not get in the way.
             p.languages = {Language::french, Language::multi};
         },
         true},
        {T::edition, "Director's Cut", [](ParsedRelease& p) { p.editions = {Edition::directorsCut}; }, true},
        {T::releaseFlag, "proper", [](ParsedRelease& p) { p.version = 2; }, true},
        {T::releaseFlag, "3D", [](ParsedRelease& p) { p.flags = {ReleaseFlag::threeD}; }, false},
        {T::releaseFlag, "threeD", [](ParsedRelease& p) { p.flags = {ReleaseFlag::threeD}; }, true},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(format({spec(row.type, row.value)}).matches(parsedWith(row.fill)), row.matches)
            << base::rawValue(row.type) << " " << row.value;
    }
}

TEST(CompiledFormat, IndexerFlagsAndSizes) {
    // The parsed release stays blank, so the two volume factors alone decide the result.
    const auto flag = [](const char* value, std::optional<double> down, std::optional<double> up) {
        return format({spec(T::indexerFlag, value)})
            .matches(parsedWith([](ParsedRelease&) {}, {.downloadFactor = down, .uploadFactor = up}));
    };
    EXPECT_TRUE(flag("Double Upload", std::nullopt, 2.0));
    EXPECT_FALSE(flag("Double Upload", std::nullopt, 1.5));
    EXPECT_TRUE(flag("FreeLeech", 0.0, std::nullopt));
    EXPECT_FALSE(flag("FreeLeech", 0.5, std::nullopt));
    // Half leech means a factor of 0.5 and not merely a discount: a free release at 0.0 fails it
    // just as a full-price one at 1.0 does.
    EXPECT_TRUE(flag("halfleech", 0.5, std::nullopt));
    EXPECT_FALSE(flag("halfleech", 0.0, std::nullopt));
    EXPECT_FALSE(flag("halfleech", 1.0, std::nullopt));
    // An unknown factor satisfies none of the flags; it is not taken as the normal 1.0 or as 0.0.
    for (const char* value : {"freeleech", "halfleech", "doubleupload"})
        EXPECT_FALSE(flag(value, std::nullopt, std::nullopt));

    const auto sized = [](std::optional<std::int64_t> bytes, bool negate) {
        // The bounds are in units of 1024 to the third power bytes and both are inclusive: 1.0 is
        // 1073741824 and 4.0 is 4294967296, so one byte below the first or above the second fails.
        FormatSpecification s("", T::size, "", 1.0, 4.0, negate);
        return format({s}).matches(parsedWith([](ParsedRelease&) {}, {.size = bytes}));
    };
    EXPECT_TRUE(sized(4294967296, false));
    EXPECT_FALSE(sized(4294967297, false));
    EXPECT_TRUE(sized(1073741824, false));
    EXPECT_FALSE(sized(1073741823, false));
    EXPECT_FALSE(sized(std::nullopt, false));
    // An unknown size fails the plain test, and negation turns that failure into a pass.
    EXPECT_TRUE(sized(std::nullopt, true));
    // With neither bound given, a known size of a single byte passes.
    EXPECT_TRUE(format({FormatSpecification("", T::size, "")}).matches(parsedWith([](ParsedRelease&) {}, {.size = 1})));
}

TEST(CompiledFormat, CombinesTypesWithAndAlternativesWithOr) {
    const auto hdr10 = parsedWith([](ParsedRelease& p) { p.hdr = {HDRFormat::hdr10}; });
    const auto hlg = parsedWith([](ParsedRelease& p) { p.hdr = {HDRFormat::hlg}; });
    const auto sdr = parsedWith([](ParsedRelease&) {});
    // Two specifications of one type are alternatives: HLG fails "hdr10" but passes "hdr", so the
    // format matches.
    const auto hdrFormat = format({spec(T::hdr, "hdr10"), spec(T::hdr, "hdr")});
    EXPECT_TRUE(hdrFormat.matches(hdr10));
    EXPECT_TRUE(hdrFormat.matches(hlg));
    EXPECT_FALSE(hdrFormat.matches(sdr));

    // A format without specifications matches nothing, although "all of none" could be read as
    // true.
    EXPECT_FALSE(format({}).matches(hdr10));

    const auto notCam = format({spec(T::source, "cam", true)});
    EXPECT_TRUE(notCam.matches(sdr));  // no parsed source
    EXPECT_FALSE(notCam.matches(parsedWith([](ParsedRelease& p) { p.source = Source::cam; })));
    EXPECT_TRUE(notCam.matches(parsedWith([](ParsedRelease& p) { p.source = Source::webDL; })));

    // Different types must each hold, so the second title, which lacks MULTi, fails on language
    // although "dual" is found.
    const auto dual = format({spec(T::releaseTitle, "dual"), spec(T::language, "multi")});
    EXPECT_TRUE(dual.matches(candidate("Movie.2020.DUAL.MULTi.1080p.BluRay-GRP")));
    EXPECT_FALSE(dual.matches(candidate("Movie.2020.DUAL.1080p.BluRay-GRP")));

    // The required resolution comes on top of the HDR test. The hdr10 release has no parsed
    // resolution and fails until the copy below is given 2160p.
    const auto withRequired = format({spec(T::hdr, "hdr10"), spec(T::resolution, "2160", false, true)});
    EXPECT_FALSE(withRequired.matches(hdr10));
    auto uhd = hdr10;
    uhd.parsed.resolution = Resolution::p2160;
    EXPECT_TRUE(withRequired.matches(uhd));

    // Negation applies before the requirement, so a release with no source meets "must not be a
    // remux".
    const auto requiredNotRemux = format({spec(T::source, "remux", true, true)});
    EXPECT_TRUE(requiredNotRemux.matches(sdr));
    EXPECT_FALSE(requiredNotRemux.matches(parsedWith([](ParsedRelease& p) { p.source = Source::remux; })));

    // A required specification does not make its type count among the optional ones.
    const auto requiredOnly = format({spec(T::hdr, "hdr10", false, true), spec(T::hdr, "dv")});
    // The required hdr10 passes, but it does not stand in for the optional "dv", which finds
    // nothing, so the whole format fails.
    EXPECT_FALSE(requiredOnly.matches(hdr10));
}

TEST(CompiledFormat, PatternsOnTitleAndGroup) {
    const auto c = candidate("Movie.2020.1080p.BluRay.REMUX.AVC-FraMeSToR");
    // Title patterns ignore case and may match anywhere in the name.
    EXPECT_TRUE(format({spec(T::releaseTitle, "\\bremux\\b")}).matches(c));
    EXPECT_TRUE(format({spec(T::releaseTitle, "bluray\\.remux")}).matches(c));
    EXPECT_TRUE(format({spec(T::releaseGroup, "framestor")}).matches(c));
    // A group pattern has to cover the whole group name: "frame" stops short of FraMeSToR, while
    // "Frame.*" reaches its end.
    EXPECT_FALSE(format({spec(T::releaseGroup, "frame")}).matches(c));
    EXPECT_TRUE(format({spec(T::releaseGroup, "Frame.*")}).matches(c));
    // Without a group the test fails, so its negation passes.
    EXPECT_TRUE(format({spec(T::releaseGroup, "x", true)}).matches(candidate("Movie.2020.1080p")));
    // A lone backslash at the end is not a valid pattern. It counts as a test that fails, not as
    // an error, so the negated form matches.
    EXPECT_FALSE(format({spec(T::releaseTitle, "foo\\")}).matches(c));
    EXPECT_TRUE(format({spec(T::releaseTitle, "foo\\", true)}).matches(c));
}

TEST(FormatScorer, LeavesOutUnscoredFormatsAndSumsInOrder) {
    // The title scored below meets all four formats, but A is scored 0 and D has no score, so
    // neither is listed.
    const auto dv = CustomFormatConfig{base::Uuid::random(), "A", {spec(T::hdr, "dv")}};
    const auto uhd = CustomFormatConfig{base::Uuid::random(), "B", {spec(T::resolution, "2160p")}};
    const auto group = CustomFormatConfig{base::Uuid::random(), "C", {spec(T::releaseGroup, "GRP")}};
    const auto unscored = CustomFormatConfig{base::Uuid::random(), "D", {spec(T::resolution, "2160p")}};
    const FormatScorer scorer({dv, uhd, group, unscored},
                              {{dv.id.upperText(), 0}, {uhd.id.upperText(), 25}, {group.id.upperText(), -10}});
    const auto result = scorer.score(candidate("Movie.2020.2160p.WEB-DL.DV.HEVC-GRP"));
    // Matches follow the order in which the formats were given, whatever their random ids, and the
    // total is 25 - 10 = 15.
    EXPECT_EQ(result.matches, (std::vector<FormatMatch>{{uhd.id, "B", 25}, {group.id, "C", -10}}));
    EXPECT_EQ(result.score, 15);
    // With no scores at all the result equals a default one, even though the title carries DV.
    EXPECT_EQ(FormatScorer({dv}, {}).score(candidate("Movie.2020.2160p.DV-GRP")), FormatScorer::Result{});
}

}  // namespace
}  // namespace pellora::core
