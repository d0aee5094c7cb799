/*
 * Covers the way from a template and a context to a relative path. Most tests render a whole
 * template and compare the path, which takes in token values, character and colon rules, tidying,
 * the extension and the length limit together. The token tests skip the template and ask the
 * render state for one value, so that a format or fallback can be checked without tidying changing
 * the result. Both routes start from small contexts made by the helpers, which tests then alter
 * field by field.
 */
#include <gtest/gtest.h>

#include "core/naming/NamingConfig.hpp"
#include "core/naming/NamingContext.hpp"
#include "core/naming/NamingRenderState.hpp"
#include "core/naming/NamingTemplate.hpp"
#include "core/naming/RenderedName.hpp"

namespace pellora::core {
namespace {

// Source and resolution are set because the quality label is derived from them: Blu-ray at 1080p
// gives "Bluray-1080p".
NamingContext movie(std::string title, std::optional<std::int64_t> year = std::nullopt) {
    NamingContext c;
    c.kind = NamingContext::Kind::movie;
    c.title = std::move(title);
    c.year = year;
    c.parsed.source = Source::bluRay;
    c.parsed.resolution = Resolution::p1080;
    c.ext = "mkv";
    return c;
}

// Has no episode title, release group or media, so tests can see what empty tokens leave behind.
NamingContext episode(std::vector<std::int64_t> episodes = {1}) {
    NamingContext c;
    c.kind = NamingContext::Kind::episode;
    c.title = "Series";
    c.season = 1;
    c.episodes = std::move(episodes);
    c.parsed.source = Source::webDL;
    c.parsed.resolution = Resolution::p1080;
    c.ext = "mkv";
    return c;
}

std::string render(std::string_view tmpl, const NamingContext& c, const NamingConfig& config = {}) {
    return NamingTemplate(tmpl).render(c, config).relativePath();
}

// Keys are given in reduced form, lower case without spaces, so {Series Title} is "seriestitle".
// The state gets the effective release and the tier derived from it, which lets a resolution taken
// from the media reach the tokens.
std::string token(std::string_view key, const NamingContext& c, std::optional<std::string> format = std::nullopt,
                  const NamingConfig& config = {}, std::optional<std::int64_t> titleLimit = std::nullopt) {
    const ParsedRelease effective = c.effectiveParsed();
    const NamingRenderState state{c, config, titleLimit, effective, deriveQualityTier(effective)};
    return state.tokenValue(key, format);
}

TEST(NamingRenderer, DefaultTemplates) {
    const NamingConfig config;
    // Without a year the template's "({Year})" leaves empty parentheses, which are removed along
    // with the spare space.
    EXPECT_EQ(config.render(movie("Title")).relativePath(), "Title/Title [Bluray-1080p].mkv");
    EXPECT_EQ(config.render(movie("Title", 2001)).relativePath(), "Title (2001)/Title (2001) [Bluray-1080p].mkv");
    NamingContext e = episode();
    // The missing episode title leaves a single dash before the bracket. Dashes go when they stand
    // at an end or are repeated, and this one does neither.
    EXPECT_EQ(config.render(e).relativePath(), "Series/Season 01/Series - S01E01 - [WEBDL-1080p].mkv");
    e.episodeTitles = {"Pilot"};
    EXPECT_EQ(config.render(e).fileName(), "Series - S01E01 - Pilot [WEBDL-1080p].mkv");
    EXPECT_EQ(config.render(e).folders(), (std::vector<std::string>{"Series", "Season 01"}));
}

TEST(NamingRenderer, ExtensionAndEmptyParts) {
    const NamingContext e = episode();
    EXPECT_EQ(render("{Series Title}.{ext}", e), "Series.mkv");
    // The extension in the template is matched without regard to case, so .MKV is not followed by
    // a second .mkv. Without an extension one is added, and " {ext}" is no extension because the
    // dot is missing.
    EXPECT_EQ(render("{Series Title}.MKV", e), "Series.mkv");
    EXPECT_EQ(render("{Series Title}", e), "Series.mkv");
    EXPECT_EQ(render("{Series Title} {ext}", e), "Series mkv.mkv");
    EXPECT_EQ(render("{Episode Title}.{ext}", e), "Unknown.mkv");
    // The empty part between the slashes disappears. So does the whole bracket group, literal
    // "Season" included, because a movie has no season to put in it. A bracket with only literal
    // text, like [x] below, stays.
    EXPECT_EQ(render("x//[Season {season:00}]/{Series Title}", movie("M")), "x/M.mkv");
    EXPECT_EQ(render("[{Release Group}] {Series Title} [x]", e), "Series [x].mkv");
}

TEST(NamingRenderer, ColonRules) {
    struct Case {
        ColonReplacement colon;
        const char* title;
        const char* expected;
    };
    // Smart looks at what follows the colon: before a space it becomes " - ", otherwise a bare
    // "-", so 12:30 turns into 12-30. Dash writes " - " in both cases, and the doubled space in
    // "Star Trek: Picard" is then collapsed.
    for (const Case& c : std::vector<Case>{{ColonReplacement::smart, "Star Trek: Picard", "Star Trek - Picard"},
                                           {ColonReplacement::dash, "Star Trek: Picard", "Star Trek - Picard"},
                                           {ColonReplacement::deleteColon, "Star Trek: Picard", "Star Trek Picard"},
                                           {ColonReplacement::lookalike, "Star Trek: Picard", "Star Trek\uA789 Picard"},
                                           {ColonReplacement::smart, "12:30", "12-30"},
                                           {ColonReplacement::smart, "a :b", "a -b"},
                                           {ColonReplacement::dash, "12:30", "12 - 30"}}) {
        NamingConfig config;
        config.colon = c.colon;
        EXPECT_EQ(render("{Movie Title}", movie(c.title), config), std::string(c.expected) + ".mkv") << c.title;
    }
}

TEST(NamingRenderer, CharacterRulesAndTidying) {
    NamingConfig portable;
    portable.characters = CharacterPolicy::portable;
    // A slash inside a value becomes a dash, so a title cannot add a folder. In the template a
    // slash separates folders except within brackets, as the next case shows.
    EXPECT_EQ(render("{Movie Title}", movie("AC/DC")), "AC-DC.mkv");
    EXPECT_EQ(render("[a/b] {Movie Title}", movie("X")), "[a-b] X.mkv");
    // Windows device names get an underscore under the portable policy, whatever their case. The
    // title is used as a folder so that no extension is appended to it.
    EXPECT_EQ(render("{Movie Title}/x", movie("con"), portable), "con_/x.mkv");
    EXPECT_EQ(render("{Movie Title}/x", movie("Lpt9"), portable), "Lpt9_/x.mkv");
    EXPECT_EQ(render("{Movie Title}/x", movie("COM0"), portable), "COM0/x.mkv");
    EXPECT_EQ(render("{Movie Title}/x", movie("con"), {}), "con/x.mkv");
    // Order matters here: the question mark is dropped first, which exposes the dots at the end,
    // and those are then trimmed.
    EXPECT_EQ(render("{Movie Title}/x", movie("What If...?"), portable), "What If/x.mkv");
    // Double quotes become single ones, the pipe becomes a dash, and the angle brackets and
    // asterisk are dropped.
    EXPECT_EQ(render("{Movie Title}", movie("Say \"Hi\" <now>|*"), portable), "Say 'Hi' now-.mkv");
    EXPECT_EQ(render("{Movie Title}", movie(".hack")), "hack.mkv");
    // A tab becomes a space and other control characters vanish. The literal is split because a
    // hex escape takes in every hex digit that follows, and the letter c is one.
    EXPECT_EQ(render("{Movie Title}", movie("a\tb\x01\x7F"
                                            "c")),
              "a bc.mkv");
    EXPECT_EQ(render("- {Movie Title} -", movie("A")), "A.mkv");
    EXPECT_EQ(render("{Movie Title} - - - - B", movie("A")), "A - B.mkv");
    EXPECT_EQ(render("A ( ) [] B", movie("A")), "A B.mkv");
    // A decomposed title is stored composed.
    EXPECT_EQ(render("{Movie Title}", movie("Ame\xCC\x81lie")), "Am\xC3\xA9lie.mkv");
    // Replacement covers the template's literal text as well as the values, so " - " comes out as
    // ".-.".
    NamingConfig dots;
    dots.spaces = SpaceReplacement::dot;
    EXPECT_EQ(render("{Series Title} - S{season:00}E{episode:00}", episode(), dots), "Series.-.S01E01.mkv");
}

TEST(NamingRenderer, ComponentsAreAlwaysPlainNames) {
    // The title is the parent folder's name and the extension holds a slash and a control
    // character, so neither can be used as it stands.
    NamingContext hostile = movie("..");
    hostile.ext = "/\x01";
    for (const char* tmpl : {"{Movie Title}/{Movie Title}", "../{ext}/x", "{Movie Title}"}) {
        const RenderedName name = NamingTemplate(tmpl).render(hostile, {});
        // Asserted first because the loop below would pass without checking anything if the list
        // were empty.
        ASSERT_FALSE(name.components.empty());
        for (const auto& component : name.components) {
            EXPECT_FALSE(component.empty()) << tmpl;
            EXPECT_NE(component, ".");
            EXPECT_NE(component, "..");
            EXPECT_EQ(component.find('/'), std::string::npos) << tmpl;
            EXPECT_EQ(component.find('\0'), std::string::npos) << tmpl;
        }
    }
}

TEST(NamingRenderer, LengthLimit) {
    NamingConfig config;
    NamingContext e = episode();
    // A limit below 33 counts as 32.
    config.maxComponentBytes = 10;
    // The extension counts towards the limit: 32 bytes less 4 for ".mkv" leaves 28 letters.
    const RenderedName small = NamingTemplate(std::string(40, 'a')).render(e, config);
    EXPECT_EQ(small.fileName(), std::string(28, 'a') + ".mkv");
    ASSERT_EQ(small.warnings.size(), 1u);
    EXPECT_EQ(small.warnings[0], "\"" + small.fileName() + "\" was shortened to fit the name length limit.");

    // Folders and file names both use the whole limit the settings give.
    config.maxComponentBytes = 255;
    const RenderedName folder = NamingTemplate(std::string(300, 'b') + "/" + std::string(300, 'f')).render(e, config);
    EXPECT_EQ(folder.components[0], std::string(255, 'b'));
    EXPECT_EQ(folder.fileName(), std::string(251, 'f') + ".mkv");
    constexpr std::size_t kLimit = 255;

    // The episode title is shortened first: 20 bytes over with a 60-letter title cuts it to 40.
    e.episodeTitles = {std::string(60, 't')};
    const std::size_t fixed = std::string("Series - ").size() + std::string(".mkv").size();
    // The fixed text takes 9 + 4 = 13 bytes, so the padding is 255 + 20 - 13 - 60 = 202. The full
    // name would then be 275 bytes, and taking 20 from the title brings it to exactly 255.
    const std::string pad(kLimit + 20 - fixed - 60, 'p');
    const RenderedName shortened = NamingTemplate("{Series Title} - " + pad + "{Episode Title}").render(e, config);
    EXPECT_EQ(shortened.fileName(), "Series - " + pad + std::string(40, 't') + ".mkv");
    EXPECT_EQ(shortened.fileName().size(), kLimit);
    EXPECT_EQ(shortened.warnings,
              std::vector<std::string>{"The episode title was shortened to fit the file name length limit."});

    // Still too long once the title is gone: cut at a character boundary, extension kept.
    const std::string longPad(300, 'q');
    // Two steps run here, each with its own warning: the title is shortened away, and then the
    // remaining name is cut in front of the extension.
    const RenderedName cut = NamingTemplate("{Episode Title} " + longPad + " é").render(e, config);
    EXPECT_EQ(cut.warnings.size(), 2u);
    EXPECT_LE(cut.fileName().size(), kLimit);
    EXPECT_TRUE(cut.fileName().ends_with("q.mkv"));

    // Multi-byte characters are never split.
    const std::string wide = [] {
        std::string s;
        for (int i = 0; i < 100; ++i) s += "\xC3\xA9";  // é, two bytes
        return s;
    }();
    config.maxComponentBytes = 33;
    // The limit of 33 falls in the middle of the 17th two-byte character, so 16 characters or 32
    // bytes remain. A folder has no extension to make room for.
    const RenderedName multi = NamingTemplate(wide + "/x").render(e, config);
    EXPECT_EQ(multi.components[0].size(), 32u);

    // A cut never leaves the extension alone, which would be a hidden file: a name of characters
    // that a cut trims keeps them, and one whose first character is over the limit on its own is
    // "Unknown".
    config.maxComponentBytes = 255;
    EXPECT_EQ(NamingTemplate(std::string(300, '_') + ".{ext}").render(e, config).fileName(),
              std::string(251, '_') + ".mkv");
    // A character here means a letter with all its combining marks, not one code point. That is
    // why this name cannot be cut down to a plain "a".
    std::string huge = "a";
    for (int i = 0; i < 150; ++i) huge += "\xCC\x81";  // combining acute accents: one character of 301 bytes
    EXPECT_EQ(NamingTemplate(huge + ".{ext}").render(e, config).fileName(), "Unknown.mkv");
}

TEST(NamingTokens, ValuesAndFormats) {
    NamingContext c = episode();
    c.title = "Dexter";
    c.year = 2006;
    // The meaning of a format depends on the value: words such as upper change text, while zeros
    // set a minimum width for numbers.
    EXPECT_EQ(token("seriestitle", c, "upper"), "DEXTER");
    EXPECT_EQ(token("year", c, "00000"), "02006");
    EXPECT_EQ(token("seriestitleyear", c), "Dexter (2006)");
    c.year.reset();
    EXPECT_EQ(token("seriestitleyear", c), "Dexter");
    // An unknown key gives empty text and no error.
    EXPECT_EQ(token("nosuchkey", c), "");
    c.title = "Marvel's Agents of S.H.I.E.L.D.";
    EXPECT_EQ(token("cleantitle", c), "Marvel s Agents of S H I E L D");

    c.episodeTitles = {"Pilot", "", "Part 2"};
    // Empty titles are skipped before joining, so no " + " is left without a title beside it.
    EXPECT_EQ(token("episodetitle", c), "Pilot + Part 2");
    // The limit applies to the joined text, not to each title, and one above its length changes
    // nothing. The clean title below ignores the limit.
    EXPECT_EQ(token("episodetitle", c, std::nullopt, {}, 3), "Pil");
    EXPECT_EQ(token("episodetitle", c, std::nullopt, {}, 20), "Pilot + Part 2");
    EXPECT_EQ(token("episodecleantitle", c, std::nullopt, {}, 3), "Pilot Part 2");

    const NamingContext film = movie("M");
    EXPECT_EQ(token("season", film), "");
    EXPECT_EQ(token("episode", film), "");
    EXPECT_EQ(token("absolute", film), "");

    NamingContext anime = episode();
    anime.absoluteEpisodes = {5, 9};
    // Absolute numbers are written from first to last even with a gap, unlike season episodes,
    // where a gap rules out a range.
    EXPECT_EQ(token("absolute", anime, "000"), "005-009");
    anime.airDate = AirDate{2024, 3, 7};
    EXPECT_EQ(token("airdate", anime, "upper"), "2024-03-07");
    anime.originalFilename = "My.File.v2.mkv";
    // Only the last extension is removed, so the other dots stay.
    EXPECT_EQ(token("originalfilename", anime), "My.File.v2");
}

TEST(NamingTokens, MultiEpisodeStyles) {
    struct Case {
        MultiEpisodeStyle style;
        std::vector<std::int64_t> episodes;
        const char* expected;
    };
    // The two range styles need consecutive numbers. For 1 and 3 a range would claim episode 2 as
    // well, so they fall back to repeating each number; a duplicate, as in 1, 1, 2, breaks the run
    // too. Extend names each episode and therefore needs no fallback.
    for (const Case& c : std::vector<Case>{{MultiEpisodeStyle::prefixedRange, {1, 2, 3}, "S01E01-E03"},
                                           {MultiEpisodeStyle::range, {1, 2, 3}, "S01E01-03"},
                                           {MultiEpisodeStyle::repeated, {1, 2, 3}, "S01E01E02E03"},
                                           {MultiEpisodeStyle::extend, {1, 2, 3}, "S01E01-02-03"},
                                           {MultiEpisodeStyle::duplicate, {1, 2, 3}, "S01E01.S01E02.S01E03"},
                                           {MultiEpisodeStyle::prefixedRange, {1, 3}, "S01E01E03"},
                                           {MultiEpisodeStyle::range, {1, 3}, "S01E01E03"},
                                           {MultiEpisodeStyle::extend, {1, 3}, "S01E01-03"},
                                           {MultiEpisodeStyle::range, {1, 1, 2}, "S01E01E01E02"}}) {
        NamingConfig config;
        config.multiEpisodeStyle = c.style;
        EXPECT_EQ(render("S{season:00}E{episode:00}", episode(c.episodes), config), std::string(c.expected) + ".mkv")
            << base::rawValue(c.style);
    }
}

TEST(NamingTokens, QualityAndTechnicalLabels) {
    NamingContext c = episode();
    c.parsed.flags.insert(ReleaseFlag::repack);
    EXPECT_EQ(token("qualityfull", c), "WEBDL-1080p Repack");
    EXPECT_EQ(token("proper", c), "Repack");
    c.parsed.flags = {};
    // A version above the first counts as a proper even without a flag. The flags are cleared
    // first so that the repack does not supply the suffix.
    c.parsed.version = 2;
    EXPECT_EQ(token("qualityfull", c), "WEBDL-1080p Proper");
    EXPECT_EQ(token("source", c), "WEBDL");
    // A cam source gives the pre-release label although the resolution is still 1080p.
    c.parsed.source = Source::cam;
    EXPECT_EQ(token("qualitytitle", c), "Pre");

    NamingContext r = episode();
    // The resolution comes from the name, then from the media size, then from the quality tier,
    // where a DVD implies 480p. With none of them the token is empty.
    r.parsed.resolution.reset();
    r.media = MediaInfo{};
    r.media->width = 1920;
    r.media->height = 800;
    EXPECT_EQ(token("resolution", r), "1080p");
    r.media.reset();
    r.parsed.source = Source::dvd;
    EXPECT_EQ(token("resolution", r), "480p");
    r.parsed.source.reset();
    EXPECT_EQ(token("resolution", r), "");

    NamingContext t = episode();
    // English on its own is treated as nothing worth naming, so the token stays empty.
    t.parsed.languages = {Language::english};
    EXPECT_EQ(token("languages", t), "");
    t.parsed.languages = {Language::multi, Language::french};
    EXPECT_EQ(token("languages", t), "MULTi French");
    t.parsed.editions = {Edition::extended, Edition::imax};
    EXPECT_EQ(token("editionplex", t), "{edition-Extended IMAX}");
    EXPECT_EQ(token("edition", t), "Extended IMAX");
    // SDR is left out of the label, as it is not an HDR format.
    t.parsed.hdr = {HDRFormat::sdr, HDRFormat::dolbyVision, HDRFormat::hdr10};
    EXPECT_EQ(token("hdr", t), "DV HDR10");

    t.parsed.videoCodec = VideoCodec::h264;
    EXPECT_EQ(token("videocodec", t), "H264");
    t.media = MediaInfo{};
    // For video the media's codec wins over the one in the name, and an unknown codec is shown in
    // capitals instead of being dropped.
    t.media->videoCodec = "hevc";
    EXPECT_EQ(token("videocodec", t), "H265");
    t.media->videoCodec = "prores";
    EXPECT_EQ(token("videocodec", t), "PRORES");
    t.media->audioTracks = {{"truehd", 6, std::nullopt}};
    EXPECT_EQ(token("audiocodec", t), "TrueHD");
    EXPECT_EQ(token("audiochannels", t), "5.1");
    // Six channels map to 5.1, but a count of four has no label and gives empty text, not a guess.
    t.media->audioTracks[0].channels = 4;
    EXPECT_EQ(token("audiochannels", t), "");
    // For audio the order is the reverse of video: the codec from the name wins over the TrueHD
    // track.
    t.parsed.audioCodecs = {AudioCodec::dtsHDMA};
    EXPECT_EQ(token("audiocodec", t), "DTS-HD MA");
}

}  // namespace
}  // namespace pellora::core
