// Track names, codec and channel labels, track cycling and the subtitle delay's rounding and label.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "player/TrackLabels.hpp"

namespace pellora::player {
namespace {

using Kind = MediaTrack::Kind;
using std::nullopt;

// Language comes before title here, but MediaTrack takes the title first, so the two swap places
// in the initialiser. The first of its three flags is always false; only forced and external can
// be set.
MediaTrack track(std::int64_t id, Kind kind, std::optional<std::string> language = nullopt,
                 std::optional<std::string> title = nullopt, std::optional<std::string> codec = nullopt,
                 std::optional<std::int64_t> channels = nullopt, bool forced = false, bool external = false) {
    return MediaTrack{id,    kind,   std::move(title), std::move(language), std::move(codec), channels,
                      false, forced, external};
}

std::vector<MediaTrack> tracks(std::initializer_list<std::int64_t> ids, Kind kind) {
    std::vector<MediaTrack> list;
    for (auto id : ids) list.push_back(track(id, kind));
    return list;
}

TEST(TrackLabelsTest, MenuTitlesOfTheExampleTracks) {
    struct Row {
        MediaTrack track;
        std::string displayName;
        std::string menuTitle;
    };
    // A known language wins over the title, which then only adds a marker: "en" with "English SDH"
    // gives "English (SDH)". "und" counts as no language, so "Signs" is used, and without a usable
    // title the id gives "Track 9". SDH takes precedence over commentary, and the audio row gets
    // no commentary marker. Details follow a dash, joined by dots, and the dash disappears when
    // there are none.
    const std::vector<Row> rows = {
        {track(1, Kind::audio, "en", nullopt, "eac3", 6), "English", "English — Dolby Digital Plus · 5.1"},
        {track(2, Kind::audio, nullopt, "Director", "aac", 2), "Director", "Director — AAC · Stereo"},
        {track(3, Kind::subtitle, "en", "English SDH", "subrip"), "English (SDH)", "English (SDH) — SRT"},
        {track(4, Kind::subtitle, "und", "Signs", "ass", nullopt, true), "Signs (Forced)", "Signs (Forced) — ASS"},
        {track(4, Kind::subtitle, nullopt, nullopt, "webvtt", nullopt, false, true), "Track 4",
         "Track 4 — WebVTT · External"},
        {track(5, Kind::subtitle, "fr"), "French", "French"},
        {track(6, Kind::subtitle, "ger", "Commentary SDH"), "German (SDH)", "German (SDH)"},
        {track(7, Kind::subtitle, "eng", "Director's commentary"), "English (Commentary)", "English (Commentary)"},
        {track(8, Kind::audio, "eng", "Commentary", "ac3", 3, false, true), "English",
         "English — Dolby Digital · 3 ch"},
        {track(9, Kind::subtitle, nullopt, ""), "Track 9", "Track 9"},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(displayName(row.track, "en_US"), row.displayName);
        EXPECT_EQ(menuTitle(row.track, "en_US"), row.menuTitle);
    }
}

TEST(TrackLabelsTest, LanguageNames) {
    struct Row {
        std::optional<std::string> code;
        std::string locale;
        std::optional<std::string> expected;
    };
    // Two-letter and three-letter codes are both accepted in either case, and the locale picks the
    // language of the answer, with a capital even where French would write "espagnol". The codes
    // und, zxx, mul and mis name no particular language, so they give nullopt, as do codes without
    // a known name.
    const std::vector<Row> rows = {
        {"en", "en_US", "English"}, {"eng", "en_US", "English"}, {"FRE", "en_US", "French"},
        {"deu", "en_US", "German"}, {"en", "de_DE", "Englisch"}, {"es", "fr_FR", "Espagnol"},
        {"UND", "en_US", nullopt},  {"zxx", "en_US", nullopt},   {"mul", "en_US", nullopt},
        {"mis", "en_US", nullopt},  {"", "en_US", nullopt},      {nullopt, "en_US", nullopt},
        {"qqq", "en_US", nullopt},  {"e1", "en_US", nullopt},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(languageName(track(1, Kind::audio, row.code), row.locale), row.expected)
            << row.code.value_or("(none)") << " in " << row.locale;
    }
}

TEST(TrackLabelsTest, CodecNamesAndChannelLayouts) {
    // Several spellings share one label, such as "subrip" and "srt", and upper case is accepted.
    // An empty codec is treated like a missing one.
    const std::vector<std::pair<std::optional<std::string>, std::optional<std::string>>> codecs = {
        {"ac3", "Dolby Digital"},
        {"EAC3", "Dolby Digital Plus"},
        {"truehd", "Dolby TrueHD"},
        {"mlp", "MLP"},
        {"dts", "DTS"},
        {"dts-hd", "DTS-HD"},
        {"dtshd", "DTS-HD"},
        {"aac", "AAC"},
        {"mp3", "MP3"},
        {"opus", "Opus"},
        {"vorbis", "Vorbis"},
        {"flac", "FLAC"},
        {"alac", "ALAC"},
        {"pcm_s16le", "PCM"},
        {"subrip", "SRT"},
        {"srt", "SRT"},
        {"ass", "ASS"},
        {"ssa", "ASS"},
        {"webvtt", "WebVTT"},
        {"mov_text", "Text"},
        {"hdmv_pgs_subtitle", "PGS"},
        {"pgssub", "PGS"},
        {"dvd_subtitle", "VobSub"},
        {"dvdsub", "VobSub"},
        {"dvb_subtitle", "DVB"},
        {"hevc", "HEVC"},
        {"", nullopt},
        {nullopt, nullopt},
    };
    for (const auto& [codec, expected] : codecs) {
        EXPECT_EQ(codecName(track(1, Kind::audio, nullopt, nullopt, codec)), expected) << codec.value_or("(none)");
    }
    // Six and eight channels get their customary layout names, a count such as 3 is shown as a
    // number, and zero or a negative count means unknown.
    const std::vector<std::pair<std::optional<std::int64_t>, std::optional<std::string>>> layouts = {
        {1, "Mono"}, {2, "Stereo"}, {3, "3 ch"},   {6, "5.1"},
        {8, "7.1"},  {0, nullopt},  {-2, nullopt}, {nullopt, nullopt},
    };
    for (const auto& [count, expected] : layouts) {
        EXPECT_EQ(channelLayout(track(1, Kind::audio, nullopt, nullopt, nullopt, count)), expected);
    }
    // With no codec, channel count or external flag the answer is nullopt, not an empty string.
    EXPECT_EQ(detail(track(1, Kind::audio)), nullopt);
}

TEST(TrackLabelsTest, AudioCyclingWraps) {
    // A single track that is already selected leaves nothing to switch to.
    EXPECT_EQ(TrackCycling::nextAudio(tracks({1}, Kind::audio), 1), nullopt);
    EXPECT_EQ(TrackCycling::nextAudio({}, nullopt), nullopt);
    const auto three = tracks({1, 2, 3}, Kind::audio);
    EXPECT_EQ(TrackCycling::nextAudio(three, 1), 2);
    EXPECT_EQ(TrackCycling::nextAudio(three, 3), 1);
    // An id that is not in the list starts again at the first track, just as no selection does.
    EXPECT_EQ(TrackCycling::nextAudio(three, 7), 1);
    EXPECT_EQ(TrackCycling::nextAudio(three, nullopt), 1);
}

TEST(TrackLabelsTest, SubtitleCyclingGoesThroughOff) {
    using Answer = std::optional<std::optional<std::int64_t>>;
    // The two levels of optional mean different things: an empty outer one says there is nothing
    // to cycle, while an outer one holding an empty inner one says to turn subtitles off.
    // Assigning plain nullopt here would produce the first meaning.
    const Answer off = std::optional<std::int64_t>{};
    EXPECT_EQ(TrackCycling::nextSubtitle({}, nullopt), Answer{});
    const auto two = tracks({5, 6}, Kind::subtitle);
    EXPECT_EQ(TrackCycling::nextSubtitle(two, nullopt), Answer{5});
    EXPECT_EQ(TrackCycling::nextSubtitle(two, 5), Answer{6});
    // Off is a stop in the cycle: 5, 6, off, then 5 again.
    EXPECT_EQ(TrackCycling::nextSubtitle(two, 6), off);
    EXPECT_EQ(TrackCycling::nextSubtitle(two, 9), Answer{5});
    // Unlike audio, a single subtitle track can still be cycled, because off is the other choice.
    EXPECT_EQ(TrackCycling::nextSubtitle(tracks({5}, Kind::subtitle), 5), off);
}

TEST(TrackLabelsTest, SubtitleDelaySnapsToTenthsAndLabelsWithASign) {
    EXPECT_DOUBLE_EQ(SubtitleDelay::adjusted(0.04, SubtitleDelay::step), 0.1);
    // Rounding happens even when the change is zero, so 0.04 becomes 0 and 0.05 becomes 0.1.
    EXPECT_DOUBLE_EQ(SubtitleDelay::adjusted(0.04, 0), 0);
    EXPECT_DOUBLE_EQ(SubtitleDelay::adjusted(0.05, 0), 0.1);
    EXPECT_DOUBLE_EQ(SubtitleDelay::adjusted(-0.1, -SubtitleDelay::step), -0.2);
    EXPECT_EQ(SubtitleDelay::label(0.04), "0.0 s");
    // The sign comes from the rounded value, so a small negative delay does not show as a negative
    // zero.
    EXPECT_EQ(SubtitleDelay::label(-0.04), "0.0 s");
    EXPECT_EQ(SubtitleDelay::label(0.05), "+0.1 s");
    // The label uses the Unicode minus sign, not the ASCII hyphen, so a comparison with "-0.1 s"
    // would fail.
    EXPECT_EQ(SubtitleDelay::label(-0.06), "\u22120.1 s");
    // 1.25 is exact in binary and so a true tie; it must go up to 1.3, where rounding ties to even
    // would give 1.2.
    EXPECT_EQ(SubtitleDelay::label(1.25), "+1.3 s");
    EXPECT_EQ(SubtitleDelay::label(-12.0), "\u221212.0 s");
}

}  // namespace
}  // namespace pellora::player
