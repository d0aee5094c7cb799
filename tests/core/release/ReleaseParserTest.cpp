/*
 * Checks the release parser through tables that pair a name with the fields it must yield.
 * expectRows parses each name, has test::describeAs render only the fields that the expected text
 * mentions, and compares the two strings, so a field left out of a row is not checked. A dash as a
 * value means that the field must be empty. Most tables use ReleaseParser::parse; the path table
 * passes parseFileName instead, and a separate test holds a shared PathParses object to the same
 * results. The last tests call the parser directly for its lenient mode and for broken UTF-8.
 */
#include "core/release/ReleaseParser.hpp"

#include <gtest/gtest.h>

#include "core/release/PathParses.hpp"
#include "core/release/ReleaseDescription.hpp"

namespace pellora::core {
namespace {

// Both views point at string literals in the tables, which live for the whole program, so copying
// a row is cheap and leaves nothing dangling.
struct Row {
    std::string_view name;
    std::string_view expected;  // the fields to check, as describeAs writes them
};

// The parse function is a plain function pointer, so any static function from a view to a
// ParsedRelease fits. EXPECT_EQ rather than ASSERT_EQ lets the remaining rows run after a failure,
// and the message adds the full description, since the compared text shows only the listed fields.
void expectRows(std::initializer_list<Row> rows, ParsedRelease (*parse)(std::string_view) = ReleaseParser::parse) {
    for (const auto& row : rows) {
        const ParsedRelease r = parse(row.name);
        EXPECT_EQ(test::describeAs(r, row.expected), row.expected)
            << "name: " << row.name << "\n  all: " << test::describeAll(r);
    }
}

// When several years appear, the later one is the year and the earlier one stays in the title:
// 2001.A.Space.Odyssey.1968 gives 1968, and 2012.2009 gives title 2012 with year 2009. A name that
// starts with its sole year keeps it as the title, so 2012.1080p has no year.
TEST(ReleaseParserTitleYear, TitleEndsAtYearQualityOrNumbering) {
    // The kind needs evidence. A year or a quality token is enough for movie, as in the rows with
    // only one of them, while a bare name such as Some Film stays unknown.
    expectRows({
        {"2001.A.Space.Odyssey.1968.1080p", "title=2001 A Space Odyssey year=1968 res=1080 kind=movie"},
        {"2012.2009.720p", "title=2012 year=2009 res=720"},
        {"2012.1080p", "title=2012 year=- kind=movie"},
        {"The.Matrix.1999.1080p.BluRay.x264-GRP",
         "title=The Matrix year=1999 res=1080 src=bluRay codec=h264 group=GRP kind=movie rest=-"},
        {"Blade Runner 2049 (2017) 2160p UHD BluRay x265 10bit HDR DTS-HD MA 7.1-GRP",
         "title=Blade Runner 2049 year=2017 res=2160 src=bluRay codec=h265 bits=10 hdr=hdr audio=dtsHDMA ch=7.1 "
         "group=GRP"},
        {"Movie Title (2019)", "title=Movie Title year=2019 kind=movie"},
        {"Some Film", "title=Some Film year=- kind=unknown"},
        {"", "title=- kind=unknown"},
        {"Movie.German.DL.1080p.BluRay", "title=Movie lang=german,multi src=bluRay"},
        {"Film.2020.MULTi.1080p.WEB.H264-GRP", "title=Film year=2020 lang=multi src=webDL codec=h264 group=GRP"},
        {"The.Complete.Series.720p", "title=The kind=completeSeries res=720"},
    });
}

// A dash between episodes or seasons fills the gap, so 1x02-1x04 yields 2, 3 and 4, while adjacent
// marks such as E02E03 are simply listed. Padding decides an unclear case: Season 1 - 3 is a range
// of seasons, but Season 1 - 03 is episode 3 of season 1.
TEST(ReleaseParserNumbering, SeasonAndEpisodeForms) {
    // A bare three-digit number splits into season and episode, so 102 becomes season 1, episode
    // 2. That reading is dropped when a year follows, and for 720, which would otherwise become
    // season 7, episode 20. The word Series needs a title before it and a plausible number after
    // it: Series.3 remains a title, and Series.45 sets no season.
    expectRows({
        {"Show.S01E02E03.720p", "title=Show s=1 e=2,3 res=720 kind=episode"},
        {"Show.S01E01-E03.720p", "s=1 e=1,2,3"},
        {"Show.S01E01-03.720p", "s=1 e=1,2,3"},
        {"Show.S01E01-S01E03.720p", "s=1 e=1,2,3"},
        {"Show.1x02-1x04.HDTV", "s=1 e=2,3,4"},
        {"Show.S01-S03.1080p", "s=1,2,3 e=- kind=multiSeason"},
        {"Show.S01-03.1080p", "s=1,2,3 kind=multiSeason"},
        {"Show.S01.S02.1080p", "s=1,2"},
        {"Show.S01.S02E01.1080p", "s=1 e=- kind=seasonPack"},
        {"Show.Season 2 Episode 5", "title=Show s=2 e=5"},
        {"Show Season 1 - 3", "s=1,2,3 e=-"},
        {"Show Season 1 - 03", "s=1 e=3"},
        {"Show.Series.3.720p", "title=Show s=3"},
        {"Series.3.720p", "title=Series 3 s=-"},
        {"Show.Series.45.720p", "s=-"},
        {"Show.E05.720p", "title=Show s=- e=5 kind=episode"},
        {"Show.ep05e06.720p", "e=5,6"},
        {"Show.e05ep06.720p", "e=-"},
        {"Show 102 HDTV", "title=Show s=1 e=2"},
        {"Show 102 2019 HDTV", "s=- e=-"},
        {"Show 720 HDTV", "s=- e=-"},
        {"Show.S00E05.Christmas.Special.720p.HDTV", "s=0 e=5 special=yes"},
        {"Show.S02E05.The.Episode.Name.720p.WEB-DL.AAC2.0.H.264-GRP",
         "title=Show s=2 e=5 eptitle=The Episode Name src=webDL audio=aac ch=2.0 codec=h264 group=GRP "
         "rest=The,Episode,Name"},
    });
}

TEST(ReleaseParserNumbering, DailyAndAnimeForms) {
    // A number after a dash counts as an absolute episode when a bracket or the end of the name
    // follows, but Title - 05 Something Else keeps it in the title, and 1080 is left alone as a
    // resolution. The word OVA moves the number from the absolute list to season 0, as in the last
    // row, where 05 becomes episode 5 of the specials.
    expectRows({
        {"Show.2019.03.14.720p.HDTV", "title=Show date=2019-03-14 kind=daily year=-"},
        {"Show.20190314.720p", "date=2019-03-14"},
        {"Show.Mar.14.2019.720p", "date=2019-03-14"},
        {"Show.14th.Mar.2019.720p", "date=2019-03-14"},
        {"Show.2019.Mar.14th.720p", "date=2019-03-14"},
        {"Show.14.03.2019.720p", "date=2019-03-14"},
        {"Show.03.04.2019.720p", "date=2019-03-04"},
        {"Show.2019.13.01.720p", "date=-"},
        {"Show.20191399.720p", "date=-"},
        {"Show.S01E02.2019.03.14.720p", "s=1 e=2 date=- kind=episode"},
        {"[Group] Title - 05v2 [1080p]", "title=Title abs=5 v=2 group=Group res=1080 kind=animeAbsolute"},
        {"[Group] Title - 01-12 [BD]", "abs=1,2,3,4,5,6,7,8,9,10,11,12"},
        {"[Group] Title (01-12)", "title=Title abs=1,2,3,4,5,6,7,8,9,10,11,12"},
        {"[SubGroup] Title - 01 [1080p]", "title=Title group=SubGroup abs=1 res=1080"},
        {"Title - 1080", "abs=- e=-"},
        {"Title - 05 Something Else", "title=Title - 05 Something Else abs=-"},
        {"[Group] Show - 13 [ABCD1234]", "abs=13 crc=ABCD1234"},
        {"[Group] Show - 05 OVA [720p]", "title=Show s=0 e=5 abs=- special=yes kind=episode"},
    });
}

// Endings are judged by what they hold. In Name.x264 the last part is a codec and no file
// extension, while r05 and rar mark an archive. A small number in brackets after a year is
// dropped, as in Movie 2019 (1).mkv, but 123 stays among the unparsed tokens, and Movie(1) keeps
// its number in the title.
TEST(ReleaseParserCleaning, SuffixesPrefixesAndSiteTags) {
    // Site tags must not win over the real group: GRP[rarbg] still gives GRP, and a leading
    // [rarbg] gives no group. An ending of -xpost or -sample is cut off before the group is read,
    // so neither word shows up as a group or a flag.
    expectRows({
        {"Movie.Title.1080p-xpost", "title=Movie Title group=- rest=-"},
        {"movie-sample.mkv", "title=movie ext=mkv flags=-"},
        {"Movie.2019.1080p.x264-GRP[rarbg]", "title=Movie group=GRP"},
        {"Movie.2019.1080p.WEBRip.x264-[YTS.MX]", "group=YTS title=Movie"},
        {"Movie (2019) [1080p] [YTS.AM]", "title=Movie year=2019 group=YTS"},
        {"Movie 2019 (1).mkv", "title=Movie year=2019 rest=-"},
        {"Movie(1)", "title=Movie(1)"},
        {"Movie 2019 (123)", "rest=123"},
        {"Name.part01.rar", "title=Name ext=rar flags=archive"},
        {"Name.r05", "title=Name ext=r05 flags=archive"},
        {"Name.x264", "title=Name ext=- codec=h264"},
        {"NAME.MKV", "title=NAME ext=mkv"},
        {"Show.S01E01.srt", "ext=srt flags=subtitleFile"},
        {"www.Torrenting.com - Movie.2019.1080p", "title=Movie year=2019"},
        {"www.example.org Movie 2019", "title=www example org Movie year=2019"},
        {"[1080p] Title", "title=Title res=1080 group=- rest=-"},
        {"(Group) Title", "title=Group) Title group=-"},
        {"[GrpA][GrpB] Title - 01", "group=GrpA title=GrpB] Title"},
        {"[rarbg] Movie.2019.1080p", "title=Movie group=-"},
    });
}

// Names as indexers and other parsers' suites carry them.
TEST(ReleaseParserRealNames, CompleteSeasonsNameTheirSeasons) {
    // Complete followed by season numbers means those seasons: one makes a season pack, several
    // make a multi-season release. Without a number, the same words mean the complete series. The
    // forms 1: 11, 1 to 5 and 1-10 are ranges that get filled in. In Show Complete S05 the word
    // stays in the title, because no word for season follows it.
    expectRows({
        {"Game of Thrones - The Complete Season 3 [HDTV]", "title=Game of Thrones s=3 kind=seasonPack src=hdtv"},
        {"The Expanse Complete Seasons 01 & 02 1080p", "title=The Expanse s=1,2 kind=multiSeason res=1080"},
        {"South Park Complete Seasons 1: 11", "title=South Park s=1,2,3,4,5,6,7,8,9,10,11 kind=multiSeason"},
        {"Show Name The Complete Seasons 1 to 5", "title=Show Name s=1,2,3,4,5 kind=multiSeason"},
        {"Breaking.Bad.Complete.Season.2.720p.BluRay.x264-GRP",
         "title=Breaking Bad s=2 kind=seasonPack res=720 src=bluRay group=GRP"},
        {"Friends.Complete.Seasons.1-10.1080p.BluRay", "title=Friends s=1,2,3,4,5,6,7,8,9,10 kind=multiSeason"},
        {"Sherlock Complete Series 1 and 2 720p", "title=Sherlock s=1,2 kind=multiSeason"},
        {"Show.Season.5.Complete.1080p", "title=Show s=5 kind=seasonPack"},
        {"Show Complete S05 1080p", "title=Show Complete s=5 kind=seasonPack"},
        {"The.Wire.The.Complete.Series.720p.BluRay", "title=The Wire s=- kind=completeSeries"},
        {"Seinfeld Complete Season 720p", "title=Seinfeld s=- kind=completeSeries"},
    });
}

// A group after a dash wins over a bracket that follows it, so x264-0SEC [GloDLS] gives 0SEC. The
// bracket supplies the group only when no dash names one, as in x264 (BonsaiHD), and it may then
// hold several words.
TEST(ReleaseParserRealNames, GroupsNeverEndInsideAnOpenBracket) {
    expectRows({
        {"Movie.2019.1080p.AMZN.WEB-DL.DDP5.1.H.264-W4F[PRiME]", "title=Movie group=W4F"},
        {"The.Movie.2018.720p.BluRay.x264-0SEC [GloDLS]", "group=0SEC"},
        {"Film 2016 1080p BluRay x264 DTS-Shadow (BonsaiHD)", "group=Shadow"},
        {"Film.2016.1080p.BluRay.x264.[Some Group]", "group=Some Group"},
        {"Film.2016.1080p.BluRay.x264 (BonsaiHD)", "group=BonsaiHD"},
        {"Movie.2019.1080p.x264-GRP[rarbg]", "group=GRP"},
    });
}

// A leading bracket with quality words is read for its values and then skipped, so that the title
// starts after it. One with other text becomes the group. The two may come in either order:
// [SubsPlease] [1080p] and [1080p][SubsPlease] give the same result. When nothing follows the
// bracket, the title is empty and the resolution still counts.
TEST(ReleaseParserRealNames, LeadingTechnicalBracketsPrecedeTheTitle) {
    expectRows({
        {"[720p] The God of Highschool Season 1", "title=The God of Highschool s=1 res=720 kind=seasonPack"},
        {"[DVDRip-ITA]The Fast and the Furious 2001", "title=The Fast and the Furious year=2001 src=dvd lang=italian"},
        {"[1080p][HEVC] Some Show S01E02", "title=Some Show s=1 e=2 res=1080 codec=h265"},
        {"[SubsPlease] Title - 05 (1080p) [ABCD1234]", "title=Title group=SubsPlease abs=5 res=1080"},
        {"[SubsPlease] [1080p] Title - 05", "title=Title group=SubsPlease abs=5 res=1080"},
        {"[1080p][SubsPlease] Title - 05", "title=Title group=SubsPlease abs=5 res=1080"},
        {"[01] Title", "title=01] Title kind=unknown"},
        {"[1080p]", "title=- res=1080"},
    });
}

// A language word ends the title when release words follow it, as in GERMAN.DL.AC3. The DL after a
// language adds multi to the list, and it may stand a few tokens later, as in German.DTS.DL.
TEST(ReleaseParserRealNames, LanguageAndDubWordsEndTheTitle) {
    // Change these rules with both halves of the table in view. A language word right before the
    // year ends the title in Noah.German.2014 but stays part of it in
    // Johnny.English.2003.1080p.BluRay. It also stays when ordinary words follow, as in
    // The.French.Connection, or when nothing does, as in The.Good.German.
    expectRows({
        {"Nights.In.Rodanthe.TRUEFRENCH.DVDRip", "title=Nights In Rodanthe lang=french src=dvd kind=movie"},
        {"22.Jump.Street.GERMAN.DL.AC3.Dubbed.1080p",
         "title=22 Jump Street lang=german,multi audio=ac3 res=1080 flags=dubbed"},
        {"Orange.Mecanique.MULTI.DVDRIP", "title=Orange Mecanique lang=multi src=dvd"},
        {"Noah.German.2014", "title=Noah year=2014 lang=german kind=movie"},
        {"Der.Hobbit.German.DTS.DL.720p.BluRay.x264", "title=Der Hobbit lang=german,multi audio=dts res=720"},
        {"Le.Fabuleux.Destin.VFF.1080p.BluRay", "title=Le Fabuleux Destin lang=french"},
        // Titles that hold such a word keep it where the words after it or the year say so.
        {"The.French.Connection.1971.1080p.BluRay.x264", "title=The French Connection year=1971 lang=-"},
        {"German.Shepherd.2019.1080p.WEB", "title=German Shepherd year=2019 lang=-"},
        {"The.English.Patient.1996.720p.BluRay", "title=The English Patient lang=-"},
        {"Johnny.English.2003.1080p.BluRay", "title=Johnny English year=2003 lang=-"},
        {"My.Big.Fat.Greek.Wedding.2002.DVDRip", "title=My Big Fat Greek Wedding lang=-"},
        {"The.Good.German", "title=The Good German lang=-"},
        {"Movie.2019.German.DL.1080p", "title=Movie lang=german,multi"},
    });
}

// Eight hex digits in brackets are a checksum, and the number before them stays in the title, so
// Eve no Jikan 2 has no episode. Numeric titles such as 24, 1883 and 9-1-1 survive because clear
// season numbering follows them. In 05 - Pilot there is none, so the number is the episode and the
// title is left empty.
TEST(ReleaseParserRealNames, CrcVersionAndNumericTitles) {
    expectRows({
        {"Eve no Jikan 2 [88F4F7F0].mkv", "title=Eve no Jikan 2 crc=88F4F7F0 ext=mkv e=- abs=-"},
        {"[Grp] Movie Title [ABCD1234].mkv", "title=Movie Title group=Grp crc=ABCD1234"},
        {"[Judas] Vinland Saga - S01E06v2.mkv", "title=Vinland Saga group=Judas s=1 e=6 v=2 kind=episode"},
        {"Show.S01E06v2.720p.HDTV", "title=Show s=1 e=6 v=2 res=720"},
        {"24 - S01E04 - x264 - dilpill.mkv", "title=24 s=1 e=4 codec=h264 kind=episode"},
        {"1883 - Season 1 (S01)", "title=1883 s=1 e=- kind=seasonPack"},
        {"24.S01E01.720p", "title=24 s=1 e=1"},
        {"9-1-1.S01E01.720p", "title=9-1-1 s=1 e=1"},
        {"05 - Pilot", "title=- e=5"},
    });
}

// Splitting AAC2.0x3 at its dot leaves 0x3, which has the shape of season 0, episode 3. The audio
// token before it must stop that reading, while the plain 0x03 in the last row is still numbering.
// In the same way, S56 after DD5.1- is a group and not a season, yet a separate S02E03 after the
// audio still counts.
TEST(ReleaseParserRealNames, AudioTokensAreNotNumbering) {
    expectRows({
        {"Movie.2014.1080p.BluRay.x264.DD5.1-S56", "s=- e=- kind=movie audio=ac3 ch=5.1 group=S56"},
        {"Film (2010) [1080p BluRay E-AC3-S78]", "s=- e=- kind=movie audio=eac3"},
        {"Movie.2012.720p.BluRay.AAC2.0x3.x264", "s=- e=- kind=movie audio=aac"},
        {"Movie.2012.720p.BluRay.DTS.2.0x3.x264", "s=- e=- kind=movie audio=dts"},
        {"Show.S01E01.720p.DD5.1.x264", "s=1 e=1 ch=5.1"},
        {"Show.1080p.DD5.1.S02E03.x264", "s=2 e=3"},
        {"Show.0x03.720p", "s=0 e=3"},
    });
}

// Dots become spaces except between single letters and inside decimals, so 2.0 and S.H.I.E.L.D.
// keep theirs. An acronym at the very end of the title loses its last dot. A bracket that the
// numbering leaves open is closed again: Title (Part.S01E01 gives Title (Part).
TEST(ReleaseParserText, SpanTextKeepsAcronymsAndDecimals) {
    expectRows({
        {"S.H.I.E.L.D.Agents.S01E01", "title=S.H.I.E.L.D. Agents"},
        {"Marvels.Agents.of.S.H.I.E.L.D.S05E01.720p", "title=Marvels Agents of S.H.I.E.L.D"},
        {"The.Show.2.0.S01E01", "title=The Show 2.0"},
        {"Title (Part.S01E01", "title=Title (Part)"},
        {"Title - S01E01", "title=Title"},
        {"Mr. Robot S01E01", "title=Mr Robot"},
    });
}

// Sample marks a file only where it ends the name. Inside a longer title, as in
// The.Sample.Of.Life, it sets no flag. A word that sets a flag can remain in the title too, as in
// Movie Sample.
TEST(ReleaseParserFlags, SamplesAndExtras) {
    expectRows({
        {"Featurette.mkv", "flags=extra title=Featurette"},
        {"Sample.mkv", "flags=sample"},
        {"Movie.Sample.mkv", "flags=sample title=Movie Sample"},
        {"The.Sample.Of.Life.2019.1080p", "flags=-"},
        {"Movie.2019.1080p.Trailer", "flags=extra"},
        {"Show.S01.NCOP.1080p", "flags=extra"},
        {"Movie.2019.1080p.Behind.The.Scenes", "flags=extra"},
    });
}

// Order does not decide between sources: BluRay wins over WEB both before and after it, and REMUX
// wins over BluRay. UHD implies 2160 lines only while no explicit resolution is given, so
// UHD.Blu.Ray.1080p stays at 1080.
TEST(ReleaseParserVocabulary, SourcesResolutionsAndCodecs) {
    // Plain HDR is dropped once HDR10 is present, so HDR10.HDR.DV leaves two formats. A size must
    // match a known height, which is why 1920x1081 gives nothing. TS counts as a source after the
    // year but not within a title.
    expectRows({
        {"Movie.2019.WEB-DL.1080p", "src=webDL res=1080"},
        {"Movie.2019.WEB.1080p.BluRay", "src=bluRay"},
        {"Movie.2019.1080p.BluRay.WEB-DL", "src=bluRay"},
        {"Movie.2019.1080p.BluRay.REMUX", "src=remux"},
        {"Movie.2019.1080p.Blu-Ray", "src=bluRay"},
        {"Movie.2019.UHD.BluRay", "src=bluRay res=2160"},
        {"Movie.2019.UHD.Blu.Ray", "src=bluRay res=2160"},
        {"Movie.2019.UHD.Blu.Ray.1080p", "res=1080"},
        {"Movie.2019.1920x1080.HDTV", "res=1080 src=hdtv"},
        {"Movie.2019.1920x1081.HDTV", "res=-"},
        {"Movie.2019.1080p.H.264", "codec=h264"},
        {"Movie.2019.1080p.H 265", "codec=h265"},
        {"Movie.2019.1080p.HEVC.x264", "codec=h265"},
        {"Movie.2019.DVDRip.XviD", "src=dvd codec=xvid"},
        {"Movie.2019.HDTV.MPEG-2", "codec=mpeg2"},
        {"Movie.2019.1080p.HDR10.HDR.DV", "hdr=hdr10,dolbyVision"},
        {"Movie.2019.2160p.HDR10+.WEB-DL", "hdr=hdr10Plus"},
        {"Movie.2019.1080p.10.bit", "bits=10"},
        {"Movie.2019.TS.x264", "src=telesync"},
        {"The.TS.Show.2019", "src=- title=The TS Show"},
    });
}

// Channel counts map to layouts, 6CH to 5.1 and 8CH to 7.1; a count without a mapping, such as
// 4CH, stays unparsed. A bare 5.1 with no audio word near it is left as two tokens. In
// TrueHD.7.1.4 only 7.1 is taken and the 4 is left over.
TEST(ReleaseParserVocabulary, AudioChannelsCrcAndVersion) {
    // A checksum needs its brackets: 12345678 counts inside them and is ignored outside. It is
    // stored in upper case, so abcd1234 reads back as ABCD1234. PROPER and REPACK raise the
    // version to 2 even when no number is written.
    expectRows({
        {"Movie.2019.1080p.DTS-HD.MA.5.1", "audio=dtsHDMA ch=5.1"},
        {"Movie.2019.1080p.DTS.X", "audio=dtsX"},
        {"Movie.2019.1080p.DD5.1", "audio=ac3 ch=5.1"},
        {"Movie.2019.1080p.DDP5.1", "audio=eac3 ch=5.1"},
        {"Movie.2019.1080p.AAC2.0", "audio=aac ch=2.0"},
        {"Movie.2019.1080p.DDP51", "audio=eac3 ch=5.1"},
        {"Movie.2019.1080p.TrueHD.7.1.4.Atmos", "audio=trueHD,atmos ch=7.1 rest=4"},
        {"Movie.2019.1080p.6CH", "ch=5.1"},
        {"Movie.2019.1080p.8CH", "ch=7.1"},
        {"Movie.2019.1080p.2CH", "ch=2.0"},
        {"Movie.2019.1080p.4CH", "ch=- rest=4CH"},
        {"Movie.2019.5.1", "ch=- rest=5,1"},
        {"Movie.2019.1080p.E-AC-3", "audio=eac3"},
        {"Movie.2019.1080p.Dolby.Digital.Plus", "audio=eac3"},
        {"[Grp] Show - 01 [abcd1234]", "crc=ABCD1234"},
        {"[Grp] Show - 01 [12345678]", "crc=12345678"},
        {"Show.S01E01.12345678.720p", "crc=-"},
        {"Show.S01E01.720p.abcd123g", "crc=-"},
        {"[Grp] Show - 01 [v2]", "v=2"},
        {"Show.S01E01.720p.v3", "v=3"},
        {"Movie.2019.PROPER.1080p", "v=2 flags=proper"},
        {"Movie.2019.1080p.REPACK", "v=2 flags=repack"},
        {"Movie.2019.1080p.REAL.PROPER", "flags=proper,real"},
    });
}

// The same word can be a value or part of a title, depending on its neighbours. After an episode
// number, English.Lesson is the episode title, while English directly before 1080p is the
// language. MAX is a service before WEB-DL but not in Max.Payne, and Extended.Cut right after
// S01E01 names the episode instead of an edition.
TEST(ReleaseParserVocabulary, LanguagesEditionsServicesAndFlags) {
    // A language in front of Subs or Dub describes those, so it sets the flag and leaves the
    // language list empty; VOSTFR sets both. Complete means a whole series only when no year makes
    // the name a movie, as Show.2019.Complete shows.
    expectRows({
        {"Movie.2019.ENG.1080p", "lang=english"},
        {"Movie.ENG.2019", "lang=-"},
        {"Show.S01E01.English.Lesson.1080p.WEB-DL", "lang=- eptitle=English Lesson"},
        {"Show.S01E01.English.1080p.WEB-DL", "lang=english"},
        {"Movie.2019.English.1080p", "lang=english"},
        {"Movie.English.2019.1080p", "title=Movie English lang=-"},
        {"Movie.2019.German.DL.1080p", "lang=german,multi"},
        {"Movie.2019.DL.1080p", "lang=multi"},
        {"Movie.2019.English.Subs.1080p", "lang=- flags=subbed"},
        {"Movie.2019.French.Dub.1080p", "lang=- flags=dubbed"},
        {"Movie.2019.VOSTFR.1080p", "lang=french flags=subbed"},
        {"Movie.2019.TRUEFRENCH.1080p", "lang=french flags=-"},
        {"Movie.2019.Dual.Audio.1080p", "lang=multi"},
        {"Movie.2019.Directors.Cut.1080p", "ed=directorsCut"},
        {"Movie.2019.Director's.Cut.1080p", "ed=directorsCut rest=-"},
        {"Movie.2019.Extended.Edition.1080p", "ed=extended rest=-"},
        {"Movie.2019.IMAX.1080p", "ed=imax"},
        {"Show.S01E01.Extended.Cut.720p", "ed=- eptitle=Extended Cut"},
        {"Movie.2019.1080p.AMZN.WEB-DL", "svc=AMZN"},
        {"Show.S01E01.Max.Payne.720p", "svc=-"},
        {"Show.S01E01.720p.MAX.WEB-DL", "svc=MAX"},
        {"Show.S01E01.720p.NF.WEB-DL.DDP5.1.H.264-GRP", "svc=NF src=webDL audio=eac3 ch=5.1 codec=h264 group=GRP"},
        {"Movie.2019.1080p.3D.HSBS", "flags=threeD"},
        {"Movie.2019.1080p.HC.WEBRip", "flags=hardcodedSubs"},
        {"Movie.2019.iNTERNAL.1080p", "flags=internalRelease"},
        {"Show.Complete.Series.720p", "kind=completeSeries title=Show"},
        {"Show.720p.Complete", "kind=completeSeries"},
        {"Show.2019.Complete.720p", "kind=movie"},
        {"[Grp] Show [Batch][1080p]", "title=Show kind=seasonPack flags=batch"},
    });
}

// The file name speaks first and its folders fill the gaps. In
// Show.S02.1080p.WEB-DL-GRP/Show.S02E03.mkv the episode comes from the file, and the resolution,
// source and group come from the folder.
TEST(ReleaseParserPaths, FoldersFillWhatTheFileNameLacks) {
    // A season folder lets a bare file name such as 05.mkv count as episode 5. An Extras folder
    // between them stops that, so the file is flagged as an extra with no episode. The same folder
    // turns the absolute number 05 into episode 5 of season 1 while keeping it in the absolute
    // list.
    expectRows(
        {
            {"Movie (2019)/movie.mkv", "title=Movie year=2019 kind=movie eptitle=movie ext=mkv"},
            {"Show Name/Season 2/Show.Name.E05.mkv", "title=Show Name s=2 e=5 kind=episode"},
            {"Show/Season 1/05.mkv", "title=Show s=1 e=5 kind=episode"},
            {"Show/Specials/Show.E01.mkv", "s=0 e=1 special=yes"},
            {"Movie/Extras/Interview.mkv", "flags=extra"},
            {"Movie/Subs/x.srt", "title=Movie eptitle=x flags=subtitleFile"},
            {"Movie.2019.1080p.BluRay.x264-GRP/grp-movie.mkv",
             "title=Movie year=2019 res=1080 src=bluRay codec=h264 group=GRP kind=movie"},
            {"Show.S02.1080p.WEB-DL-GRP/Show.S02E03.mkv", "title=Show s=2 e=3 res=1080 src=webDL group=GRP"},
            {"Show.S02.PROPER.720p/05.mkv", "s=2 e=5 flags=proper"},
            {"Show/Season 1/Extras/05.mkv", "e=- flags=extra"},
            {"Anime/Season 1/[Grp] Anime - 05 [1080p].mkv", "s=1 e=5 abs=5"},
            {"Show\\Season 1\\05.mkv", "title=Show s=1 e=5"},
            {"Show.mkv", "title=Show ext=mkv"},
            {"///", "title=- kind=unknown"},
        },
        ReleaseParser::parseFileName);
    // The input field keeps the whole path, not just the last part.
    EXPECT_EQ(ReleaseParser::parseFileName("Show/Season 1/05.mkv").input, "Show/Season 1/05.mkv");
    EXPECT_EQ(ReleaseParser::parse("Show/Season 1/05.mkv").seasons, std::vector<std::int64_t>{1});
    // parse does not split at backslashes: it finds no episode here and reports a season pack,
    // where parseFileName reads episode 5 from the same text.
    const ParsedRelease backslash = ReleaseParser::parse("Show\\Season 1\\05.mkv");
    EXPECT_TRUE(backslash.episodes.empty());
    EXPECT_EQ(backslash.kind, MediaKind::seasonPack);
    // Without a folder the two entry points must agree on the whole result.
    EXPECT_EQ(ReleaseParser::parseFileName("Show.S01E02.mkv"), ReleaseParser::parse("Show.S01E02.mkv"));
}

TEST(ReleaseParserPaths, SharedFolderParsesEqualSingleParses) {
    // One cache across paths that share folders, in an order that reuses and extends them.
    ReleaseParser::PathParses shared;
    // The list includes a folder that is used first as a parent and then as the last part of a
    // path, so a stored folder result must not be returned for the name itself. It also mixes
    // separators, doubles a slash and ends with empty paths.
    for (const char* path :
         {"Show Name/Season 2/Show.Name.E05.mkv", "Show Name/Season 2/06.mkv", "Show Name/Season 2",
          "Show Name/Season 2/Extras/Interview.mkv", "Show Name/Specials/Show.E01.mkv", "Show Name/Season 1/05.mkv",
          "Show Name/Season 1/Sample/05.mkv", "Movie (2019)/Some Folder/movie.mkv", "Movie (2019)/movie.mkv",
          "Show\\Season 1\\05.mkv", "Show//Season 1/05.mkv", "Show.S02.PROPER.720p/05.mkv", "Show.mkv", "///", ""}) {
        // Comparing whole releases makes anything carried over from an earlier path show up as a
        // difference.
        EXPECT_EQ(shared.parseFileName(path), ReleaseParser::parseFileName(path)) << path;
    }
}

TEST(ReleaseParserPaths, LaterPlainFoldersDoNotReplaceTheBase) {
    // Some Folder is nearer to the file but has no year or numbering, so the title and year must
    // still come from the folder above it.
    const ParsedRelease r = ReleaseParser::parseFileName("Movie (2019)/Some Folder/movie.mkv");
    EXPECT_EQ(r.title, "Movie");
    EXPECT_EQ(r.year, 2019);
}

TEST(ReleaseParser, LenientReadingOfBareNumbers) {
    // The second argument allows a bare number to be read as an episode. With true, 05 becomes
    // episode 5 and leaves no title; with false, the same 05 is the title and no episode is set.
    EXPECT_EQ(ReleaseParser::parseName("05.mkv", true).episodes, std::vector<std::int64_t>{5});
    EXPECT_EQ(ReleaseParser::parseName("05.mkv", true).title, "");
    EXPECT_TRUE(ReleaseParser::parseName("05.mkv", false).episodes.empty());
    EXPECT_EQ(ReleaseParser::parseName("05.mkv", false).title, "05");
}

TEST(ReleaseParser, InvalidUtf8IsRepairedInTexts) {
    // The byte E9 opens a three-byte UTF-8 sequence that never continues, and FF can't occur in
    // UTF-8 at all. Each is replaced by U+FFFD, which is EF BF BD in bytes, and the text around it
    // survives, so the year is still found.
    const ParsedRelease r = ReleaseParser::parse("Caf\xE9.2019.1080p-Gr\xFFp");
    EXPECT_EQ(r.title, "Caf\xEF\xBF\xBD");
    EXPECT_EQ(r.releaseGroup, "Gr\xEF\xBF\xBDp");
    EXPECT_EQ(r.year, 2019);
}

}  // namespace
}  // namespace pellora::core
