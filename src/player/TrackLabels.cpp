/*
 * Turns a track's metadata into menu text, picks the next track for the keyboard and keeps the
 * subtitle delay on tenths of a second. `menuTitle` joins `displayName`, which prefers a language
 * name found through ICU, with `detail`, which is built from the codec and the channel layout or
 * external mark. A helper that cannot give a useful text returns an absent value, and its caller
 * then falls back or leaves that part out. Nothing is remembered between calls: the cycling
 * functions get the track list and the current id each time.
 */
#include "player/TrackLabels.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include "base/Numbers.hpp"
#include "base/text/Text.hpp"

namespace pellora::player {

namespace {

// ISO 639-2 bibliographic codes, as Matroska files often store them, and their terminology codes,
// which is what the locale data knows.
constexpr std::array<std::pair<std::string_view, std::string_view>, 20> kBibliographicCodes{{
    {"alb", "sqi"}, {"arm", "hye"}, {"baq", "eus"}, {"bur", "mya"}, {"chi", "zho"}, {"cze", "ces"}, {"dut", "nld"},
    {"fre", "fra"}, {"geo", "kat"}, {"ger", "deu"}, {"gre", "ell"}, {"ice", "isl"}, {"mac", "mkd"}, {"mao", "mri"},
    {"may", "msa"}, {"per", "fas"}, {"rum", "ron"}, {"slo", "slk"}, {"tib", "bod"}, {"wel", "cym"},
}};

// Only `text` is lowered, so `word` must be passed in lower case. It matches anywhere, even inside
// a longer word.
bool containsIgnoringCase(std::string_view text, std::string_view word) {
    return base::toAsciiLower(text).find(word) != std::string::npos;
}

std::string capitalizedWords(const icu::UnicodeString& name, const icu::Locale& locale) {
    icu::UnicodeString copy(name);
    // `toTitle` changes the string in place, hence the copy. With a null iterator ICU finds the
    // word starts by its own rules for the locale, so "français" becomes "Français".
    copy.toTitle(nullptr, locale);
    std::string utf8;
    copy.toUTF8String(utf8);
    return utf8;
}

// The two-letter code ICU keys its display names by, for a three-letter code it knows.
std::string shortCode(const std::string& code) {
    if (code.size() != 3) return code;
    std::string terminology = code;
    // First moves a bibliographic code to its terminology form, then looks for the ICU language
    // whose three-letter code equals it: "fre" becomes "fra", which leads to "fr". Without the
    // first step "fre" would match nothing, as ICU reports "fra" for French. A code that matches
    // no language comes back in its terminology form.
    for (const auto& [bibliographic, terminologic] : kBibliographicCodes) {
        if (code == bibliographic) terminology = std::string(terminologic);
    }
    for (const char* const* language = icu::Locale::getISOLanguages(); *language != nullptr; ++language) {
        if (terminology == icu::Locale(*language).getISO3Language()) return *language;
    }
    return terminology;
}

}  // namespace

std::optional<std::string> languageName(const MediaTrack& track, std::string_view localeId) {
    if (!track.language) return std::nullopt;
    const std::string code = base::toLower(*track.language);
    if (code.empty() || code == "und" || code == "zxx" || code == "mis" || code == "mul") return std::nullopt;
    const std::string lookup = shortCode(code);
    // Lets plain letters alone through to ICU. A tag with a region, such as "pt-br", gives no name
    // here, and `displayName` goes on to the title.
    if (lookup.find_first_not_of("abcdefghijklmnopqrstuvwxyz") != std::string::npos) return std::nullopt;
    const icu::Locale locale(std::string(localeId).c_str());
    icu::UnicodeString name;
    icu::Locale(lookup.c_str()).getDisplayLanguage(locale, name);
    // Without a name in the locale data, ICU hands back the code itself.
    std::string utf8;
    name.toUTF8String(utf8);
    // Compared with both forms because `shortCode` may have changed the code, and an echo of
    // either is not a name worth showing.
    if (utf8.empty() || base::toLower(utf8) == lookup || base::toLower(utf8) == code) return std::nullopt;
    return capitalizedWords(name, locale);
}

std::optional<std::string> codecName(const MediaTrack& track) {
    if (!track.codec || track.codec->empty()) return std::nullopt;
    const std::string codec = base::toLower(*track.codec);
    // Keys are compared whole with the lowered codec, so they must be in lower case, and "dts"
    // does not catch "dts-hd". Where a format goes by two spellings, both are listed with the same
    // name.
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 24> kNames{{
        {"ac3", "Dolby Digital"},
        {"eac3", "Dolby Digital Plus"},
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
    }};
    // A prefix test, so that all PCM sample formats share one name: "pcm_s16le" and "pcm_s24le"
    // both give "PCM".
    if (codec.starts_with("pcm")) return "PCM";
    for (const auto& [key, name] : kNames) {
        if (codec == key) return std::string(name);
    }
    return base::toUpper(*track.codec);
}

std::optional<std::string> channelLayout(const MediaTrack& track) {
    if (!track.channelCount || *track.channelCount < 1) return std::nullopt;
    // Only the count is known, not the speaker positions: 6 is shown as "5.1" and 8 as "7.1",
    // while a count without a customary name, such as 3, gives "3 ch".
    switch (*track.channelCount) {
        case 1:
            return "Mono";
        case 2:
            return "Stereo";
        case 6:
            return "5.1";
        case 8:
            return "7.1";
        default:
            return std::to_string(*track.channelCount) + " ch";
    }
}

std::string displayName(const MediaTrack& track, std::string_view locale) {
    std::string name;
    if (auto language = languageName(track, locale)) {
        name = std::move(*language);
    } else if (track.title && !track.title->empty()) {
        name = *track.title;
    } else {
        name = "Track " + std::to_string(track.id);
    }
    // At most one suffix is added. The forced flag wins over words in the title, and "sdh" wins
    // over "commentary"; audio tracks get none.
    if (track.kind == MediaTrack::Kind::subtitle) {
        if (track.isForced) {
            name += " (Forced)";
        } else if (track.title && containsIgnoringCase(*track.title, "sdh")) {
            name += " (SDH)";
        } else if (track.title && containsIgnoringCase(*track.title, "commentary")) {
            name += " (Commentary)";
        }
    }
    return name;
}

// An audio track might give "Dolby Digital Plus · 5.1" and an external subtitle "SRT · External".
// An external audio track is not marked as such.
std::optional<std::string> detail(const MediaTrack& track) {
    std::vector<std::string> parts;
    if (auto codec = codecName(track)) parts.push_back(std::move(*codec));
    if (track.kind == MediaTrack::Kind::audio) {
        if (auto layout = channelLayout(track)) parts.push_back(std::move(*layout));
    } else if (track.isExternal) {
        parts.emplace_back("External");
    }
    std::string text;
    for (const auto& part : parts) {
        if (!text.empty()) text += " \u00B7 ";
        text += part;
    }
    if (text.empty()) return std::nullopt;
    return text;
}

std::string menuTitle(const MediaTrack& track, std::string_view locale) {
    auto title = displayName(track, locale);
    if (auto more = detail(track)) title += " \u2014 " + *more;
    return title;
}

namespace {

// A missing id and an id that is not in the list give the same answer, so both cycling functions
// start from the first track in either case.
std::optional<std::size_t> indexOf(const std::vector<MediaTrack>& tracks, std::optional<std::int64_t> id) {
    if (!id) return std::nullopt;
    const auto it = std::find_if(tracks.begin(), tracks.end(), [&](const MediaTrack& t) { return t.id == *id; });
    if (it == tracks.end()) return std::nullopt;
    return static_cast<std::size_t>(it - tracks.begin());
}

}  // namespace

std::optional<std::int64_t> TrackCycling::nextAudio(const std::vector<MediaTrack>& tracks,
                                                    std::optional<std::int64_t> current) {
    if (tracks.size() < 2) return std::nullopt;
    // With ids 1, 2, 3 and 3 playing, the index is 2 and (2 + 1) % 3 is 0, so the cycle returns to
    // id 1.
    if (const auto index = indexOf(tracks, current)) return tracks[(*index + 1) % tracks.size()].id;
    return tracks.front().id;
}

std::optional<std::optional<std::int64_t>> TrackCycling::nextSubtitle(const std::vector<MediaTrack>& tracks,
                                                                      std::optional<std::int64_t> current) {
    if (tracks.empty()) return std::nullopt;
    if (const auto index = indexOf(tracks, current)) {
        // With ids 4 and 7 the cycle goes from off to 4, to 7 and back to off. The typed empty
        // value fills the outer optional with an absent id, meaning "turn off"; a plain
        // `std::nullopt` here would mean "nothing to do".
        if (*index + 1 == tracks.size()) return std::optional<std::int64_t>{};
        return std::optional<std::int64_t>{tracks[*index + 1].id};
    }
    return std::optional<std::int64_t>{tracks.front().id};
}

// Snapping after each step keeps floating-point error from building up over many key presses. A
// delay of 0.17 raised by 0.1 gives 0.27, which becomes 0.3. The grid is written out here, so
// changing `step` alone would not change the rounding.
double SubtitleDelay::adjusted(double delay, double by) { return std::round((delay + by) / 0.1) * 0.1; }

std::string SubtitleDelay::label(double delay) {
    const double rounded = std::round(delay / 0.1) * 0.1;
    // After rounding, the smallest size other than zero is about 0.1, so this bound picks out zero
    // alone. It also catches a negative zero: −0.04 is shown as "0.0 s", without a sign.
    if (std::abs(rounded) < 0.05) return "0.0 s";
    const char* sign = rounded > 0 ? "+" : "\u2212";
    // The number is formatted without its sign so that the minus is the typographic one chosen
    // above: −0.26 gives "−0.3 s".
    return sign + base::formatFixed(std::abs(rounded), 1) + " s";
}

}  // namespace pellora::player
